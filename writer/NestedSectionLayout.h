#ifndef QUOR_WRITER_NESTEDSECTIONLAYOUT_H
#define QUOR_WRITER_NESTEDSECTIONLAYOUT_H

#include "writer/InternalHeader.h"

#include "writer/Section.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::bytecode::detail {

class EncodingEmitter;

/// The nested sections of a body written flat: the content goes into one
/// emitter without any section header, while this records where each nested
/// section starts and how long it becomes. `splice` then produces the framed
/// body. Framing each nested section as an emitter of its own would splice the
/// content of every deeper section once per enclosing one, which is quadratic
/// in the depth of nesting; this is linear and copies no content.
///
/// Nested sections never need alignment (their content has none), so each is
/// framed as its ID byte and its length.
class NestedSectionLayout {
public:
  explicit NestedSectionLayout(Section::ID id) : id(id) {}

  /// Opens a section whose content starts at `offset` of the flat content.
  /// Sections open in the order of their offsets and nest properly.
  void open(uint64_t offset);
  /// Closes the innermost open section; its content ends at `offset`.
  void close(uint64_t offset);

  /// Appends the content of `flat` to `out` with every section header in
  /// place. `out` takes over the buffers of `flat` and refers to them by
  /// span, so no content byte is copied; the headers share one buffer,
  /// allocated once.
  void splice(EncodingEmitter &&flat, EncodingEmitter &out) const;

private:
  struct NestedSection {
    /// Offset of the content in the flat content.
    uint64_t start;
    /// Framed length: flat content plus the headers of sections inside it.
    uint64_t length = 0;
  };
  struct OpenSection {
    size_t index;
    /// Header bytes of all closed sections when this one opened.
    uint64_t headerBytesAtOpen;
  };

  Section::ID id;
  /// In order of their start offsets.
  std::vector<NestedSection> sections;
  std::vector<OpenSection> openSections;
  /// Header bytes of all sections closed so far.
  uint64_t headerBytes = 0;
};

} // namespace quor::bytecode::detail

#endif
