// Arbitrary bytes into the decoder of `quor-bytecode dump`, then into both
// of its printers. Malformed input must end in a clean error; the heap the
// decoder and the printers use, and the text they print, must stay within a
// fixed multiple of the input size.

#include "FuzzCheck.h"

#include "BytecodeDecoder.h"
#include "CustomEntryDecoder.h"
#include "DumpFormatting.h"
#include "SectionTable.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>
#include <variant>

using namespace quor;
using quor::fuzz::check;

namespace {

/// Heap bytes in use and their peak, kept by the allocator hooks.
size_t heapInUse = 0;
size_t heapPeak = 0;

void onMalloc(const volatile void *, size_t size) {
  heapInUse += size;
  if (heapInUse > heapPeak)
    heapPeak = heapInUse;
}

void onFree(const volatile void *ptr) {
  heapInUse -= __sanitizer_get_allocated_size(const_cast<const void *>(ptr));
}

/// Counts the characters printed and keeps none of them.
class CountingBuffer final : public std::streambuf {
public:
  size_t count = 0;

protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

// Bounds on what a file of n bytes may cost: every decoded record stands for
// at least one byte of input, and the printers show each byte a bounded
// number of times.
constexpr size_t kHeapPerInputByte = 512;
constexpr size_t kHeapBase = size_t(1) << 20;
constexpr size_t kTextPerInputByte = 4096;
constexpr size_t kTextBase = size_t(1) << 16;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const tool::CustomEntryDecoderRegistry decoders = tool::defaultCustomEntryDecoders();
  size_t heapBefore = heapInUse;
  heapPeak = heapInUse;
  size_t printed = 0;
  {
    std::span<const uint8_t> bytes(data, size);
    // The section table comes from the frames alone, so it prints even for
    // files whose content is malformed.
    std::variant<tool::SectionTable, tool::DecodeError> framing = tool::decodeSectionTable(bytes);
    if (const auto *table = std::get_if<tool::SectionTable>(&framing)) {
      for (bool hexOffsets : {false, true}) {
        CountingBuffer text, json;
        std::ostream textOut(&text), jsonOut(&json);
        tool::printSectionTable(table->sections, {hexOffsets}, textOut);
        tool::printJsonSectionTable(*table, bytes, "fuzz", jsonOut);
        printed = std::max({printed, text.count, json.count});
      }
    }
    tool::DecodeResult result = tool::decodeBytecode(bytes, {&decoders});
    if (result) {
      for (bool hexOffsets : {false, true}) {
        CountingBuffer text, json;
        std::ostream textOut(&text), jsonOut(&json);
        tool::printTextDump(*result, {hexOffsets}, textOut);
        tool::printJsonDump(*result, "fuzz", jsonOut);
        printed = std::max({printed, text.count, json.count});
      }
    } else {
      check(!result.error().message.empty(), "an error without a message");
      check(result.error().offset <= size, "an error offset past the end of the input");
    }
  }
  size_t heapUsed = heapPeak - heapBefore;
  check(heapUsed <= kHeapBase + kHeapPerInputByte * size,
        std::to_string(size) + " input bytes took " + std::to_string(heapUsed) + " heap bytes");
  check(printed <= kTextBase + kTextPerInputByte * size,
        std::to_string(size) + " input bytes printed " + std::to_string(printed) + " characters");
  return 0;
}
