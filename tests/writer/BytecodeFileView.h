#ifndef QUOR_TESTS_WRITER_BYTECODEFILEVIEW_H
#define QUOR_TESTS_WRITER_BYTECODEFILEVIEW_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

/// One framed section of a file.
struct SectionView {
  uint8_t id;
  /// Offset of the ID byte in the file.
  size_t offset;
  /// The alignment field, or 1 when there is none.
  uint64_t alignment;
  /// Offset of the first content byte in the file.
  size_t contentOffset;
  std::vector<uint8_t> content;
};

/// The header and the top-level sections of a bytecode file, as far as the
/// framing goes; the contents are left undecoded.
struct BytecodeFileView {
  uint64_t version;
  std::string producer;
  std::vector<SectionView> sections;

  /// Parses `bytes`; nothing when the framing is malformed.
  static std::optional<BytecodeFileView> parse(const std::vector<uint8_t> &bytes);

  /// The IDs of the sections in file order.
  std::vector<uint8_t> getSectionIDs() const;
  /// The first section with this ID, or null.
  const SectionView *find(uint8_t id) const;
  /// The content of the section with this ID; fails the test when absent.
  std::vector<uint8_t> contentOf(uint8_t id) const;
};

/// Reads one varint at `pos`, advancing it; nothing when it runs past the end.
std::optional<uint64_t> readVarInt(const std::vector<uint8_t> &bytes, size_t &pos);

/// Bytes from a string of hex digit pairs, white space ignored: "03 0F".
std::vector<uint8_t> hexBytes(const std::string &hex);
/// The bytes as upper-case hex pairs separated by spaces.
std::string toHex(const std::vector<uint8_t> &bytes);

} // namespace quor::test

#endif
