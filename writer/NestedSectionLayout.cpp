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
  yolt::ArrayRef<uint8_t> content = out.adoptBuffer(std::move(flat));

  uint64_t position = 0;
  for (const NestedSection &section : sections) {
    out.emitOwnedBlob(content.slice(position, section.start - position));
    out.emitByte(id);
    out.emitVarInt(section.length);
    position = section.start;
  }
  out.emitOwnedBlob(content.slice(position));
}
