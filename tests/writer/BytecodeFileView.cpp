/*
 * Takes a bytecode file apart at the framing level, so tests can look at section IDs, offsets,
 * padding and raw contents. parse walks the bytes once with a single cursor, which readVarInt
 * moves along, and returns no view at the first framing error. The lookups work on the sections
 * parse collected, and the hex helpers convert between byte vectors and text.
 */
#include "BytecodeFileView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

using namespace quor::test;

std::optional<uint64_t> quor::test::readVarInt(const std::vector<uint8_t> &bytes, size_t &pos) {
  if (pos >= bytes.size())
    return std::nullopt;
  uint8_t first = bytes[pos];
  // A zero first byte has no length bit; the full 64-bit value follows in eight little-endian
  // bytes.
  if (first == 0) {
    if (bytes.size() - pos < 9)
      return std::nullopt;
    uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i)
      value |= uint64_t(bytes[pos + 1 + i]) << (8 * i);
    pos += 9;
    return value;
  }
  unsigned numBytes = 1;
  // The lowest set bit gives the length. For B2 04, bit 1 of 0xB2 is the lowest set, so two bytes
  // form 0x04B2, and shifting out two bits leaves 300. The loop ends because first is not zero
  // here.
  while (!(first & (1u << (numBytes - 1))))
    ++numBytes;
  if (bytes.size() - pos < numBytes)
    return std::nullopt;
  uint64_t encoded = 0;
  for (unsigned i = 0; i < numBytes; ++i)
    encoded |= uint64_t(bytes[pos + i]) << (8 * i);
  pos += numBytes;
  return encoded >> numBytes;
}

std::optional<BytecodeFileView> BytecodeFileView::parse(const std::vector<uint8_t> &bytes) {
  static const uint8_t magic[] = {0x51, 0x55, 0xEF, 0x52};
  if (bytes.size() < 4 || !std::equal(magic, magic + 4, bytes.begin()))
    return std::nullopt;
  BytecodeFileView view;
  size_t pos = 4;
  std::optional<uint64_t> version = readVarInt(bytes, pos);
  if (!version)
    return std::nullopt;
  view.version = *version;
  while (pos < bytes.size() && bytes[pos] != 0)
    view.producer.push_back(static_cast<char>(bytes[pos++]));
  if (pos == bytes.size())
    return std::nullopt;
  ++pos;

  while (pos < bytes.size()) {
    SectionView section;
    section.offset = pos;
    uint8_t idByte = bytes[pos++];
    section.id = idByte & 0x7F;
    std::optional<uint64_t> length = readVarInt(bytes, pos);
    if (!length)
      return std::nullopt;
    section.alignment = 1;
    // The high bit of the ID byte announces an alignment field. Padding of 0xCB then runs to the
    // next multiple of it, counted from the start of the file and not included in length.
    if (idByte & 0x80) {
      std::optional<uint64_t> alignment = readVarInt(bytes, pos);
      if (!alignment || *alignment == 0)
        return std::nullopt;
      section.alignment = *alignment;
      while (pos % *alignment) {
        if (pos >= bytes.size() || bytes[pos] != 0xCB)
          return std::nullopt;
        ++pos;
      }
    }
    // Comparing with the bytes left avoids the overflow that pos + *length could have.
    if (bytes.size() - pos < *length)
      return std::nullopt;
    section.contentOffset = pos;
    section.content.assign(bytes.begin() + pos, bytes.begin() + pos + *length);
    pos += *length;
    view.sections.push_back(std::move(section));
  }
  return view;
}

std::vector<uint8_t> BytecodeFileView::getSectionIDs() const {
  std::vector<uint8_t> ids;
  for (const SectionView &section : sections)
    ids.push_back(section.id);
  return ids;
}

const SectionView *BytecodeFileView::find(uint8_t id) const {
  for (const SectionView &section : sections)
    if (section.id == id)
      return &section;
  return nullptr;
}

std::vector<uint8_t> BytecodeFileView::contentOf(uint8_t id) const {
  const SectionView *section = find(id);
  // EXPECT_NE does not stop the test, so null is still handled below.
  EXPECT_NE(section, nullptr) << "no section " << int(id);
  return section ? section->content : std::vector<uint8_t>();
}

std::vector<uint8_t> quor::test::hexBytes(const std::string &hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      digits.push_back(c);
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  EXPECT_TRUE(digits.empty()) << "odd number of hex digits in '" << hex << "'";
  return bytes;
}

std::string quor::test::toHex(const std::vector<uint8_t> &bytes) {
  std::string hex;
  // Room for a space, two digits and the terminating null.
  char buffer[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof(buffer), i ? " %02X" : "%02X", bytes[i]);
    hex += buffer;
  }
  return hex;
}
