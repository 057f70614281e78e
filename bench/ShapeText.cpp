// Writes the text of a generated IR shape, sized to about the given number
// of megabytes, for timing the command-line tool end to end, and prints the
// size (operations, or blob bytes) it generated.
//
//   quor_shape_text SHAPE MEGABYTES OUTPUT
#include "generators/IRGenerators.h"

#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

using namespace quor;

namespace {

/// The operations (bytes, for the blob) of the first IR to print here.
constexpr uint64_t kProbeSize = 10'000;

std::optional<std::string> printShape(gen::Shape shape, uint64_t n) {
  QuorContext context;
  OwningOpRef<> root = gen::generate(shape, n, context);
  if (!root)
    return std::nullopt;
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os);
  return text;
}

int fail(const std::string &message) {
  std::fprintf(stderr, "quor_shape_text: error: %s\n", message.c_str());
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4)
    return fail("usage: quor_shape_text SHAPE MEGABYTES OUTPUT");
  std::optional<gen::Shape> shape = gen::parseShape(argv[1]);
  if (!shape)
    return fail(std::string("unknown shape '") + argv[1] + "'");
  // Digits only, and at most a terabyte: std::stoull would take a sign and
  // wrap it around.
  std::string_view size(argv[2]);
  uint64_t megabytes = 0;
  bool valid = !size.empty() && size.size() <= 6;
  for (char c : size)
    valid = valid && c >= '0' && c <= '9';
  if (valid)
    for (char c : size)
      megabytes = megabytes * 10 + static_cast<uint64_t>(c - '0');
  if (!valid || megabytes == 0)
    return fail("the size must be a positive number of megabytes, at most 999999, not '" +
                std::string(size) + "'");

  // Text grows in proportion to the size, so one small print gives the
  // size that reaches the target.
  std::optional<std::string> probe = printShape(*shape, kProbeSize);
  if (!probe || probe->empty())
    return fail("the IR could not be generated");
  double bytesPerUnit = static_cast<double>(probe->size()) / kProbeSize;
  auto n = static_cast<uint64_t>(static_cast<double>(megabytes) * 1e6 / bytesPerUnit);
  std::optional<std::string> text = printShape(*shape, n < 1 ? 1 : n);
  if (!text)
    return fail("the IR could not be generated");

  // Written beside the output and renamed over it, so that a failed write
  // leaves an existing file as it was.
  std::filesystem::path output(argv[3]);
  std::filesystem::path partial = output;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(text->data(), static_cast<std::streamsize>(text->size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return fail("cannot write '" + partial.string() + "'");
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, output, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return fail("cannot rename '" + partial.string() + "' to '" + output.string() + "'");
  }
  std::printf("%llu\n", static_cast<unsigned long long>(n));
  return 0;
}
