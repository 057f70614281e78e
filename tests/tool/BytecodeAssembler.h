#ifndef QUOR_TESTS_TOOL_BYTECODEASSEMBLER_H
#define QUOR_TESTS_TOOL_BYTECODEASSEMBLER_H

// Builds bytecode files byte by byte for the decoder tests, independently of
// the writer library.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace quor::tool::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes lhs, const Bytes &rhs) {
  lhs.insert(lhs.end(), rhs.begin(), rhs.end());
  return lhs;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// Prefix-length varint: the trailing zero bits of the first byte, plus one,
/// give the length; 0x00 starts a full 64-bit value.
inline Bytes varint(uint64_t value) {
  Bytes out;
  if (value >= (uint64_t(1) << 56)) {
    out.push_back(0);
    for (int i = 0; i < 8; ++i)
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
  }
  unsigned length = 1;
  while (value >= (uint64_t(1) << (7 * length)))
    ++length;
  uint64_t encoded = (value << length) | (uint64_t(1) << (length - 1));
  for (unsigned i = 0; i < length; ++i)
    out.push_back(static_cast<uint8_t>(encoded >> (8 * i)));
  return out;
}

inline Bytes varint(uint64_t value, bool flag) { return varint((value << 1) | (flag ? 1 : 0)); }

/// A section framed without alignment.
inline Bytes section(unsigned id, const Bytes &content) {
  return Bytes{static_cast<uint8_t>(id)} + varint(content.size()) + content;
}

inline Bytes stringTable(const std::vector<std::string> &strings) {
  Bytes out = varint(strings.size());
  for (auto it = strings.rbegin(); it != strings.rend(); ++it)
    out = out + varint(it->size() + 1);
  for (const std::string &text : strings)
    out = out + bytesOf(text) + Bytes{0};
  return out;
}

/// A printed attribute or type entry: its text and a 0x00.
inline Bytes printed(std::string_view text) { return bytesOf(text) + Bytes{0}; }

/// The section contents of a file, preset to an empty module at version 6
/// with the strings "builtin" and "module", one printed location
/// "loc(unknown)", no types, no resources and no properties.
struct FileParts {
  uint64_t version = 6;
  std::string producer = "test";
  Bytes dialects = {0x03, 0x01, 0x03, 0x01, 0x03, 0x07};
  Bytes attrTypeOffsets = {0x03, 0x01, 0x01, 0x03, 0x35};
  Bytes attrTypeData = printed("loc(unknown)");
  /// The root: an isolated builtin.module whose one region has an empty block.
  Bytes ir = {0x05, 0x01, 0x10, 0x01, 0x07, 0x04, 0x07, 0x03, 0x01, 0x01};
  Bytes resourceOffsets = {0x01};
  Bytes resourceData;
  /// Alignment that the resource data needs, counted from the file start.
  uint64_t resourceDataAlignment = 1;
  Bytes strings = stringTable({"builtin", "module"});
  Bytes properties = {0x01};
};

struct AssembledFile {
  Bytes bytes;
  /// Absolute offset of each section's content.
  std::map<unsigned, uint64_t> contentOffset;
};

/// Frames the sections in file order, the properties section from version 5;
/// aligns the resource data the way the writer does.
inline AssembledFile assemble(const FileParts &parts) {
  AssembledFile file;
  file.bytes =
      Bytes{0x51, 0x55, 0xEF, 0x52} + varint(parts.version) + bytesOf(parts.producer) + Bytes{0};
  auto frame = [&](unsigned id, const Bytes &content, uint64_t alignment) {
    size_t idOffset = file.bytes.size();
    file.bytes = file.bytes + Bytes{static_cast<uint8_t>(id)} + varint(content.size());
    if (alignment > 1 && file.bytes.size() % alignment != 0) {
      file.bytes[idOffset] |= 0x80;
      file.bytes = file.bytes + varint(alignment);
      while (file.bytes.size() % alignment != 0)
        file.bytes.push_back(0xCB);
    }
    file.contentOffset[id] = file.bytes.size();
    file.bytes = file.bytes + content;
  };
  frame(1, parts.dialects, 1);
  frame(3, parts.attrTypeOffsets, 1);
  frame(2, parts.attrTypeData, 1);
  frame(4, parts.ir, 1);
  frame(6, parts.resourceOffsets, 1);
  frame(5, parts.resourceData, parts.resourceDataAlignment);
  frame(0, parts.strings, 1);
  if (parts.version >= 5)
    frame(8, parts.properties, 1);
  return file;
}

} // namespace quor::tool::testing

#endif
