#ifndef QUOR_WRITER_SECTION_H
#define QUOR_WRITER_SECTION_H

#include "yolt/StringRef.h"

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

/// The name of a section ID, or "Unknown" for a value that names no section.
constexpr yolt::StringRef toString(Section::ID id) {
  switch (id) {
  case Section::StringTable:
    return "StringTable";
  case Section::DialectTable:
    return "DialectTable";
  case Section::AttrTypeData:
    return "AttrTypeData";
  case Section::AttrTypeOffsets:
    return "AttrTypeOffsets";
  case Section::IRBody:
    return "IRBody";
  case Section::ResourceData:
    return "ResourceData";
  case Section::ResourceOffsets:
    return "ResourceOffsets";
  case Section::DialectVersionData:
    return "DialectVersionData";
  case Section::PropertiesTable:
    return "PropertiesTable";
  case Section::NumSections:
    break;
  }
  return "Unknown";
}

} // namespace quor::bytecode

#endif
