#ifndef QUOR_TESTS_WRITER_GOLDENANNOTATION_H
#define QUOR_TESTS_WRITER_GOLDENANNOTATION_H

#include <cstdint>
#include <string>
#include <vector>

namespace quor::test {

/// One field of a file as the decoder read it: where it lies and what it
/// holds ("the dialect count: 2").
struct AnnotatedField {
  uint64_t offset;
  uint64_t size;
  std::string label;
};

/// The fields of `bytes` in file order, as the decoder reads them. Where the
/// decoder refuses the file, the fields it read come first and the last
/// entry, of size 0, names the error.
std::vector<AnnotatedField> listFields(const std::vector<uint8_t> &bytes);

/// The comment that marks a golden file as generated, which the update
/// switch may rewrite when its annotation changes.
inline constexpr const char *kGeneratedMarker = "# Generated with QUOR_UPDATE_GOLDEN=1";

/// The golden-file text of `bytes`: `title` as a comment, then one line per
/// field with its bytes in hex and its label as a comment, under a heading
/// for each section. Bytes that no field covers are kept in rows marked as
/// not read, so that the text always holds every byte.
std::string annotateBytecode(const std::vector<uint8_t> &bytes, const std::string &title);

} // namespace quor::test

#endif
