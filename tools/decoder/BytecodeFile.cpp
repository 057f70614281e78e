/*
 * Names sections for messages and resolves operation names and entry text through the tables of a
 * decoded file. The lookups don't check their index, so callers must pass one within the table.
 */
#include "BytecodeFile.h"

namespace quor::tool {

std::string_view sectionName(unsigned id) {
  static constexpr std::string_view names[kNumSectionIds] = {
      "StringTable",  "DialectTable",    "AttrTypeData",       "AttrTypeOffsets", "IRBody",
      "ResourceData", "ResourceOffsets", "DialectVersionData", "PropertiesTable"};
  return id < kNumSectionIds ? names[id] : "unknown";
}

std::string sectionLabel(unsigned id) {
  return "section " + std::to_string(id) + " (" + std::string(sectionName(id)) + ")";
}

std::string BytecodeFile::operationName(uint64_t index) const {
  const OperationNameEntry &entry = operationNames[index];
  std::string name(dialectName(entry.dialect));
  std::string_view shortName = string(entry.shortNameIndex);
  if (!shortName.empty())
    name.append(".").append(shortName);
  return name;
}

std::optional<std::string_view> BytecodeFile::entryText(EntryKind kind, uint64_t index) const {
  const AttrTypeEntry &entry = entries(kind)[index];
  if (entry.custom) {
    // Stays empty until a custom decoder has succeeded on this entry.
    if (entry.decodedText)
      return std::string_view(*entry.decodedText);
    return std::nullopt;
  }
  // Drops the closing 0x00: an entry of 6 bytes gives 5 characters. The size must be at least 1,
  // or the subtraction wraps.
  return text({entry.bytes.offset, entry.bytes.size - 1});
}

} // namespace quor::tool
