#include "writer/NestedSectionLayout.h"

#include "writer/EncodingEmitter.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <vector>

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
  // A varint needs room for the longest form before it is emitted.
  headerEmitter.reserve(headerBytes + EncodingEmitter::kMaxVarIntSize);
  for (const NestedSection &section : sections) {
    headerEmitter.emitByte(id);
    headerEmitter.emitVarInt(section.length);
  }
  assert(headerEmitter.size() == headerBytes && "headers differ from their recorded size");
  std::vector<yolt::ArrayRef<uint8_t>> content = out.adoptContent(std::move(flat));
  std::vector<yolt::ArrayRef<uint8_t>> headerContent = out.adoptContent(std::move(headerEmitter));
  assert(headerContent.size() <= 1 && "headers span more than one buffer");
  yolt::ArrayRef<uint8_t> headers =
      headerContent.empty() ? yolt::ArrayRef<uint8_t>() : headerContent[0];
  // A span for the content before each header, for each header, and for
  // each piece of content that a header or a buffer boundary ends.
  out.reserveSpans(2 * sections.size() + content.size() + 1);

  // Copies the content spans up to `offset` of the flat content.
  auto piece = content.begin();
  uint64_t pieceStart = 0, position = 0;
  auto emitContentUpTo = [&](uint64_t offset) {
    while (position < offset && piece != content.end()) {
      uint64_t pieceEnd = pieceStart + piece->size();
      uint64_t stop = std::min(offset, pieceEnd);
      out.emitOwnedBlob(piece->slice(position - pieceStart, stop - position));
      position = stop;
      if (position == pieceEnd) {
        pieceStart = pieceEnd;
        ++piece;
      }
    }
  };

  uint64_t headerPosition = 0;
  for (const NestedSection &section : sections) {
    emitContentUpTo(section.start);
    uint64_t headerSize = 1 + getVarIntSize(section.length);
    out.emitOwnedBlob(headers.slice(headerPosition, headerSize));
    headerPosition += headerSize;
  }
  emitContentUpTo(std::numeric_limits<uint64_t>::max());
}
