#ifndef QUOR_WRITER_SECTION_H
#define QUOR_WRITER_SECTION_H

#include "writer/InternalHeader.h"

#include <cstdint>

namespace quor::bytecode {

/// The identifiers of the framed sections of a bytecode file. An ID takes the
/// low 7 bits of a section's first byte; bit 7 flags a following alignment.
struct Section {
  enum ID : uint8_t {
    StringTable = 0,
    DialectTable = 1,
    AttrTypeData = 2,
    AttrTypeOffsets = 3,
    IRBody = 4,
    ResourceData = 5,
    ResourceOffsets = 6,
    DialectVersionData = 7,
    PropertiesTable = 8,
    NumSections = 9,
  };
};

} // namespace quor::bytecode

#endif
