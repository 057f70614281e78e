#include "writer/NestedSectionLayout.h"

#include "writer/EncodingEmitter.h"

#include <cassert>

using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// The byte count of emitVarInt(value).
uint64_t getVarIntSize(uint64_t value) {
  for (unsigned numBytes = 1; numBytes <= 8; ++numBytes)
    if (value < (uint64_t(1) << (7 * numBytes)))
      return numBytes;
  return 9;
}
} // namespace

void NestedSectionLayout::open(uint64_t offset) {
  assert((sections.empty() || sections.back().start <= offset) && "sections out of order");
  openSections.push_back({sections.size(), headerBytes});
  sections.push_back({offset});
}

void NestedSectionLayout::close(uint64_t offset) {
  assert(!openSections.empty() && "no section to close");
  OpenSection open = openSections.back();
  openSections.pop_back();
  NestedSection &section = sections[open.index];
  section.length = (offset - section.start) + (headerBytes - open.headerBytesAtOpen);
  headerBytes += 1 + getVarIntSize(section.length);
}

void NestedSectionLayout::splice(EncodingEmitter &&flat, EncodingEmitter &out) const {
  assert(openSections.empty() && "a nested section is still open");
  // Every header goes into one buffer of their known total size; the output
  // then refers alternately to the content and to a header.
  EncodingEmitter headerEmitter;
  headerEmitter.reserve(headerBytes);
  for (const NestedSection &section : sections) {
    headerEmitter.emitByte(id);
    headerEmitter.emitVarInt(section.length);
  }
  assert(headerEmitter.size() == headerBytes && "headers differ from their recorded size");
  // A span for the content before each header, for each header, and for
  // the content after the last one; plus the open buffer that `out` closes.
  out.reserveSpans(2 * sections.size() + 2);
  yolt::ArrayRef<uint8_t> content = out.adoptBuffer(std::move(flat));
  yolt::ArrayRef<uint8_t> headers = out.adoptBuffer(std::move(headerEmitter));

  uint64_t position = 0;
  uint64_t headerPosition = 0;
  for (const NestedSection &section : sections) {
    out.emitOwnedBlob(content.slice(position, section.start - position));
    uint64_t headerSize = 1 + getVarIntSize(section.length);
    out.emitOwnedBlob(headers.slice(headerPosition, headerSize));
    headerPosition += headerSize;
    position = section.start;
  }
  out.emitOwnedBlob(content.slice(position));
}
