#ifndef QUOR_READER_SECTIONID_H
#define QUOR_READER_SECTIONID_H

#include "reader/InternalHeader.h"

#include <cstdint>
#include <string>

namespace quor::bytecode::reader {

/// The identifiers of the sections of a file. DialectVersionData only
/// appears inside the dialect section; IRBody also frames the regions of an
/// isolated operation.
enum class SectionId : uint8_t {
  StringTable = 0,
  DialectTable = 1,
  AttrTypeData = 2,
  AttrTypeOffsets = 3,
  IRBody = 4,
  ResourceData = 5,
  ResourceOffsets = 6,
  DialectVersionData = 7,
  PropertiesTable = 8,
};
inline constexpr unsigned kNumSectionIds = 9;

/// "section 1 (DialectTable)", the form that messages use.
std::string sectionLabel(unsigned id);
inline std::string sectionLabel(SectionId id) { return sectionLabel(static_cast<unsigned>(id)); }

} // namespace quor::bytecode::reader

#endif
