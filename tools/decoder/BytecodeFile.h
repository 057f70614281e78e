#ifndef QUOR_TOOLS_DECODER_BYTECODEFILE_H
#define QUOR_TOOLS_DECODER_BYTECODEFILE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::tool {

/// Section identifiers. DialectVersionData only appears inside the dialect
/// section; IRBody also frames the regions of isolated operations.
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

/// "StringTable" for 0 and so on; "unknown" past the last identifier.
std::string_view sectionName(unsigned id);
/// "section 1 (DialectTable)", the form messages use.
std::string sectionLabel(unsigned id);

/// Bytes of the file, by absolute offset.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

/// A run of entries of one of the file's pools (`numbers`, `children`, ...).
struct IndexRange {
  uint64_t begin = 0;
  uint64_t size = 0;
};

struct SectionInfo {
  unsigned id = 0;
  /// Offset of the section's ID byte.
  uint64_t headerOffset = 0;
  ByteRange content;
  /// 1 when the section has no alignment field.
  uint64_t alignment = 1;
  bool hasAlignmentField = false;
};

struct DialectEntry {
  uint64_t nameIndex = 0;
  /// The content of the dialect's version section, when it has one.
  std::optional<ByteRange> versionRecord;
};

struct OperationNameEntry {
  uint64_t dialect = 0;
  uint64_t shortNameIndex = 0;
  /// Recorded from version 5 on.
  std::optional<bool> registered;
};

enum class EntryKind : uint8_t { Attribute, Type };

struct AttrTypeEntry {
  uint64_t dialect = 0;
  /// Encoded by a dialect or callback; otherwise printed text and a 0x00.
  bool custom = false;
  ByteRange bytes;
  /// Text that a custom-entry decoder produced from the bytes.
  std::optional<std::string> decodedText;
};

/// The recorded order of the uses of one value. The full form lists the use
/// position of every use in the default order; the pair form lists only
/// the moved positions, as pairs (use position, default-order index).
struct UseListOrder {
  uint64_t offset = 0;
  /// Position of the value in its range (result or argument number).
  uint64_t valueIndex = 0;
  bool pairForm = false;
  /// Into `BytecodeFile::numbers`.
  IndexRange indices;
};

struct BlockArgument {
  uint64_t value = 0;
  uint64_t type = 0;
  /// Absent when the file leaves the location unknown (version 4 and later).
  std::optional<uint64_t> location;
};

struct OperationRecord {
  uint64_t offset = 0;
  uint64_t name = 0;
  uint8_t fieldMask = 0;
  uint64_t location = 0;
  std::optional<uint64_t> attributes;
  std::optional<uint64_t> properties;
  /// Value number of result 0; results take consecutive numbers.
  uint64_t firstResultValue = 0;
  // Into `numbers`: type numbers, value numbers, block indexes.
  IndexRange resultTypes;
  IndexRange operands;
  IndexRange successors;
  /// Into `useListOrders`, for the results.
  IndexRange useListOrders;
  /// Into `children`: region indexes.
  IndexRange regions;
  bool isolated = false;
  /// The regions are framed as a nested IR section.
  bool regionsInSection = false;
};

struct RegionRecord {
  uint64_t offset = 0;
  /// Value number of the region's first value.
  uint64_t firstValue = 0;
  uint64_t valueCount = 0;
  /// Into `children`: block indexes.
  IndexRange blocks;
};

struct BlockRecord {
  uint64_t offset = 0;
  /// Into `arguments`.
  IndexRange arguments;
  /// Into `useListOrders`, for the arguments.
  IndexRange useListOrders;
  /// Into `children`: operation indexes.
  IndexRange operations;
};

enum class ResourceKind : uint8_t { Blob = 0, Bool = 1, String = 2 };

struct ResourceEntry {
  uint64_t keyIndex = 0;
  ResourceKind kind = ResourceKind::Blob;
  /// The entry's bytes in the resource data section; empty when the data was
  /// left out or the entry only declares the resource.
  ByteRange data;
  // The decoded data, meaningful when `data` is not empty.
  uint64_t alignment = 0;
  ByteRange blob;
  bool boolValue = false;
  uint64_t stringIndex = 0;
};

struct ResourceGroup {
  /// External groups are keyed by a name (string index), dialect groups by a
  /// dialect number.
  bool external = false;
  uint64_t key = 0;
  std::vector<ResourceEntry> entries;
};

/// Everything a bytecode file holds, decoded and checked. Tables are in file
/// order, so an entry's position is the number that refers to it. The IR is
/// flat: operations in pre-order (0 is the root), with child lists in the
/// `children` pool.
struct BytecodeFile {
  std::vector<uint8_t> bytes;
  uint64_t version = 0;
  ByteRange producer;
  /// Top-level sections in file order.
  std::vector<SectionInfo> sections;
  /// Without their terminating 0x00.
  std::vector<ByteRange> strings;
  std::vector<DialectEntry> dialects;
  std::vector<OperationNameEntry> operationNames;
  std::vector<AttrTypeEntry> attributes;
  std::vector<AttrTypeEntry> types;
  std::vector<OperationRecord> operations;
  std::vector<RegionRecord> regions;
  std::vector<BlockRecord> blocks;
  std::vector<BlockArgument> arguments;
  std::vector<UseListOrder> useListOrders;
  std::vector<uint64_t> numbers;
  std::vector<uint64_t> children;
  std::vector<ResourceGroup> resourceGroups;
  /// The encoded properties, without their length prefix.
  std::vector<ByteRange> properties;

  std::span<const uint8_t> slice(ByteRange range) const {
    return std::span(bytes).subspan(range.offset, range.size);
  }
  std::string_view text(ByteRange range) const {
    return {reinterpret_cast<const char *>(bytes.data() + range.offset), range.size};
  }
  std::string_view string(uint64_t index) const { return text(strings[index]); }
  std::string_view dialectName(uint64_t dialect) const {
    return string(dialects[dialect].nameIndex);
  }
  /// "dialect.name", or the dialect name alone when the short name is empty.
  std::string operationName(uint64_t index) const;

  std::span<const uint64_t> numbersIn(IndexRange range) const { return pool(numbers, range); }
  std::span<const uint64_t> childrenIn(IndexRange range) const { return pool(children, range); }
  std::span<const BlockArgument> argumentsIn(IndexRange range) const {
    return pool(arguments, range);
  }
  std::span<const UseListOrder> useListOrdersIn(IndexRange range) const {
    return pool(useListOrders, range);
  }

  const std::vector<AttrTypeEntry> &entries(EntryKind kind) const {
    return kind == EntryKind::Attribute ? attributes : types;
  }
  /// The printed text of an entry, or the text decoded from its custom bytes.
  std::optional<std::string_view> entryText(EntryKind kind, uint64_t index) const;

private:
  template <typename T>
  static std::span<const T> pool(const std::vector<T> &items, IndexRange range) {
    return std::span(items).subspan(range.begin, range.size);
  }
};

} // namespace quor::tool

#endif
