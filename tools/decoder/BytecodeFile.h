#ifndef QUOR_TOOLS_DECODER_BYTECODEFILE_H
#define QUOR_TOOLS_DECODER_BYTECODEFILE_H

#include "RecordList.h"
#include "TextPool.h"

#include <cstdint>
#include <memory>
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
/// Pools, like every table, hold fewer than 2^32 entries: the decoder
/// refuses sections of 4 GiB or more but the resource data, and each entry
/// takes a byte. The IR also ends within the first 4 GiB of the file, so
/// that the offsets of its records take 32 bits too.
struct IndexRange {
  uint32_t begin = 0;
  uint32_t size = 0;
};

/// An index into a table that may be absent, used as an optional integer
/// would be but in four bytes, for the per-operation records.
class OptionalIndex {
public:
  OptionalIndex() = default;
  OptionalIndex(std::nullopt_t) {}
  OptionalIndex(uint32_t index) : stored(index) {}

  explicit operator bool() const { return stored != kAbsent; }
  bool has_value() const { return stored != kAbsent; }
  uint32_t operator*() const { return stored; }
  void reset() { stored = kAbsent; }

  friend bool operator==(OptionalIndex, OptionalIndex) = default;
  friend bool operator==(OptionalIndex index, uint64_t value) { return index && *index == value; }

private:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  uint32_t stored = kAbsent;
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

/// Bytes that lie before the end of the IR, within the first 4 GiB of the
/// file, in half the room of a ByteRange.
struct NearByteRange {
  uint32_t offset = 0;
  uint32_t size = 0;

  operator ByteRange() const { return {offset, size}; }
};

/// One entry of the attribute or type table, in 24 bytes: a file may hold
/// one for every two of its bytes.
struct AttrTypeEntry {
  NearByteRange bytes;
  /// Text that a custom-entry decoder produced from the bytes.
  PooledText decodedText;
  uint32_t dialect : 31 = 0;
  /// Encoded by a dialect or callback; otherwise printed text and a 0x00.
  uint32_t custom : 1 = 0;
};

/// The recorded order of the uses of one value. The full form lists the use
/// position of every use in the default order; the pair form lists only
/// the moved positions, as pairs (use position, default-order index).
struct UseListOrder {
  uint32_t offset = 0;
  /// Position of the value in its range (result or argument number).
  uint32_t valueIndex = 0;
  bool pairForm = false;
  /// Into `BytecodeFile::numbers`.
  IndexRange indices;
};

struct BlockArgument {
  uint32_t value = 0;
  uint32_t type = 0;
  /// Absent when the file leaves the location unknown (version 4 and later).
  OptionalIndex location;
};

/// One operation, in 68 bytes.
struct OperationRecord {
  uint32_t offset = 0;
  uint32_t name = 0;
  uint32_t location = 0;
  OptionalIndex attributes;
  OptionalIndex properties;
  /// Value number of result 0; results take consecutive numbers.
  uint32_t firstResultValue = 0;
  // Into `numbers`: type numbers, value numbers, block indexes.
  IndexRange resultTypes;
  IndexRange operands;
  IndexRange successors;
  /// Into `useListOrders`, for the results.
  IndexRange useListOrders;
  /// Into `children`: region indexes.
  IndexRange regions;
  uint8_t fieldMask = 0;
  bool isolated = false;
  /// The regions are framed as a nested IR section.
  bool regionsInSection = false;
};

struct RegionRecord {
  uint32_t offset = 0;
  /// Value number of the region's first value.
  uint32_t firstValue = 0;
  uint32_t valueCount = 0;
  /// Into `children`: block indexes.
  IndexRange blocks;
};

struct BlockRecord {
  uint32_t offset = 0;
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
/// `children` pool. Copies of a file share its bytes and decoded text.
struct BytecodeFile {
  /// The file's bytes: a copy that `storage` owns, or the caller's.
  std::span<const uint8_t> bytes;
  std::shared_ptr<const std::vector<uint8_t>> storage;
  std::shared_ptr<TextPool> texts = std::make_shared<TextPool>();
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
  RecordList<OperationRecord> operations;
  RecordList<RegionRecord> regions;
  RecordList<BlockRecord> blocks;
  std::vector<BlockArgument> arguments;
  std::vector<UseListOrder> useListOrders;
  /// Type numbers, value numbers, block indexes and use positions.
  std::vector<uint32_t> numbers;
  /// Region, block and operation indexes.
  std::vector<uint32_t> children;
  std::vector<ResourceGroup> resourceGroups;
  /// The encoded properties, without their length prefix.
  std::vector<ByteRange> properties;

  std::span<const uint8_t> slice(ByteRange range) const {
    return bytes.subspan(range.offset, range.size);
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

  std::span<const uint32_t> numbersIn(IndexRange range) const { return pool(numbers, range); }
  std::span<const uint32_t> childrenIn(IndexRange range) const { return pool(children, range); }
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
