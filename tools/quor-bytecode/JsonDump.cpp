/*
 * Writes a decoded bytecode file, or just its framing, as one JSON object. Small functions turn
 * single records into JSON values, and a writer prints these one after another, so the document as
 * a whole is never held in memory. Records name each other by their position in the arrays, so
 * elements must be printed in table order with none left out. The closing brace comes from the
 * writer's destructor, so the document is complete only once the writer goes out of scope.
 */
#include "DumpFormatting.h"
#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace quor::tool {

namespace {

using Json = nlohmann::ordered_json;

/// The version of the document's structure (docs/json.md): raised when a
/// member changes or goes away, not when one is added.
constexpr int kSchemaVersion = 1;

/// Writes one JSON object whose array members are streamed an element at a
/// time, one element per line, so that memory stays proportional to the
/// largest element rather than to the whole document. Entries refer to
/// other tables by index, which keeps the output linear in the file size.
class JsonWriter {
public:
  explicit JsonWriter(std::ostream &os) : os(os) { os << '{'; }
  ~JsonWriter() { os << "\n}\n"; }

  void member(std::string_view key, const Json &value) {
    startMember(key);
    os << text(value);
  }

  /// An array member of `count` elements, the i-th given by `element(i)`.
  template <typename Element>
  void arrayMember(std::string_view key, size_t count, Element element) {
    // `element` is called once per index, in rising order, and its result is dropped as soon as it
    // is written. An empty array is printed as [] on the line of its key.
    startMember(key);
    os << '[';
    for (size_t i = 0; i < count; ++i)
      os << (i ? ",\n    " : "\n    ") << text(element(i));
    os << (count ? "\n  ]" : "]");
  }

private:
  // The separator goes before a member, since the writer cannot know whether another will follow.
  // Passing the key through Json gives it its quotes and escapes.
  void startMember(std::string_view key) {
    os << (first ? "\n  " : ",\n  ") << text(Json(key)) << ": ";
    first = false;
  }
  /// Text from the file reaches the document through fileText, so every
  /// string is valid UTF-8.
  static std::string text(const Json &value) { return value.dump(); }

  std::ostream &os;
  bool first = true;
};

// Starting from Json::array() matters for an empty span: a default-constructed value would be
// printed as null instead of [].
Json numberList(std::span<const uint32_t> numbers) {
  Json list = Json::array();
  for (uint64_t number : numbers)
    list.push_back(number);
  return list;
}

Json sectionJson(const SectionInfo &section) {
  return {{"id", section.id},
          {"name", sectionName(section.id)},
          {"offset", section.content.offset},
          {"length", section.content.size},
          {"alignment", section.alignment}};
}

Json entryJson(const BytecodeFile &file, EntryKind kind, size_t index) {
  const AttrTypeEntry &entry = file.entries(kind)[index];
  Json item = {{"dialect", entry.dialect},
               {"offset", entry.bytes.offset},
               {"size", entry.bytes.size},
               {"custom", static_cast<bool>(entry.custom)}};
  // These two tests are independent: the raw bytes depend on the entry being custom, the text on
  // whether entryText has one. A reader of the document should check for each member by itself.
  if (entry.custom)
    item["bytes"] = hexBytes(file.slice(entry.bytes));
  // dump() throws on a string that is not valid UTF-8, so text from the file has to pass through
  // fileText before it is stored in a value.
  if (std::optional<std::string_view> text = file.entryText(kind, index))
    item["text"] = fileText(*text);
  return item;
}

Json useListOrdersJson(const BytecodeFile &file, IndexRange orders) {
  Json list = Json::array();
  for (const UseListOrder &order : file.useListOrdersIn(orders)) {
    std::span<const uint32_t> indices = file.numbersIn(order.indices);
    Json item = {{"offset", order.offset}, {"valueIndex", order.valueIndex}};
    // In pair form the numbers lie flat, position and index in turn, so their count must be even.
    // For example, 0 2 1 0 becomes the pairs (0, 2) and (1, 0). Otherwise the whole list is the
    // permutation.
    if (order.pairForm) {
      Json pairs = Json::array();
      for (size_t i = 0; i < indices.size(); i += 2)
        pairs.push_back({{"usePosition", indices[i]}, {"index", indices[i + 1]}});
      item["pairs"] = std::move(pairs);
    } else {
      item["permutation"] = numberList(indices);
    }
    list.push_back(std::move(item));
  }
  return list;
}

Json operationJson(const BytecodeFile &file, const OperationRecord &op) {
  // Attributes and properties are left out when the operation has none, rather than written as
  // null, because 0 is a valid index and cannot stand for absence. Regions are given as indices
  // into the document's own array, not nested, so deep IR does not make one element large.
  Json item = {{"offset", op.offset}, {"name", op.name}, {"location", op.location}};
  if (op.attributes)
    item["attributes"] = *op.attributes;
  if (op.properties)
    item["properties"] = *op.properties;
  item["firstResult"] = op.firstResultValue;
  item["resultTypes"] = numberList(file.numbersIn(op.resultTypes));
  item["operands"] = numberList(file.numbersIn(op.operands));
  item["successors"] = numberList(file.numbersIn(op.successors));
  item["useListOrders"] = useListOrdersJson(file, op.useListOrders);
  item["isolated"] = op.isolated;
  item["regionsInSection"] = op.regionsInSection;
  item["regions"] = numberList(file.childrenIn(op.regions));
  return item;
}

Json blockJson(const BytecodeFile &file, const BlockRecord &block) {
  Json arguments = Json::array();
  for (const BlockArgument &argument : file.argumentsIn(block.arguments)) {
    Json item = {{"value", argument.value}, {"type", argument.type}};
    if (argument.location)
      item["location"] = *argument.location;
    arguments.push_back(std::move(item));
  }
  return {{"offset", block.offset},
          {"arguments", std::move(arguments)},
          {"useListOrders", useListOrdersJson(file, block.useListOrders)},
          {"operations", numberList(file.childrenIn(block.operations))}};
}

/// Resource entries in file order, each naming its group.
struct ResourceRef {
  // `group` is the position in the file's list of groups. `entry` points into that list, so the
  // file must stay alive and unchanged while the reference is in use.
  uint64_t group;
  const ResourceEntry *entry;
};

Json resourceJson(const ResourceRef &ref) {
  const ResourceEntry &entry = *ref.entry;
  Json item = {{"group", ref.group},
               {"keyIndex", entry.keyIndex},
               {"kind", resourceKindName(entry.kind)},
               {"offset", entry.data.offset},
               {"size", entry.data.size}};
  // Without data there is no value to show, so the members that depend on the kind are left out
  // and a size of 0 tells the reader why.
  if (entry.data.size == 0)
    return item;
  switch (entry.kind) {
  case ResourceKind::Blob:
    item["alignment"] = entry.alignment;
    item["blobOffset"] = entry.blob.offset;
    item["length"] = entry.blob.size;
    break;
  case ResourceKind::Bool:
    item["value"] = entry.boolValue;
    break;
  case ResourceKind::String:
    item["valueIndex"] = entry.stringIndex;
    break;
  }
  return item;
}

/// The members that every document starts with: the schema version, the
/// file's name, its header and its section table.
void printFraming(JsonWriter &json, std::string_view name, std::span<const uint8_t> bytes,
                  uint64_t version, ByteRange producer, const std::vector<SectionInfo> &sections) {
  // Ranges count from the start of the file, so `bytes` must be the whole file and not a section
  // of it.
  auto text = [&](ByteRange range) {
    return std::string_view(reinterpret_cast<const char *>(bytes.data()) + range.offset,
                            range.size);
  };
  json.member("schemaVersion", kSchemaVersion);
  json.member("file", fileText(name));
  // Slicing off the magic needs at least four bytes, which holds for input whose framing has been
  // decoded.
  json.member("header", {{"magic", hexBytes(bytes.subspan(0, 4))},
                         {"version", version},
                         {"producer", fileText(text(producer))}});
  json.arrayMember("sections", sections.size(), [&](size_t i) { return sectionJson(sections[i]); });
}

} // namespace

// Needs only the section table, so it can run before the contents of the sections are decoded and
// still give a whole document if that decoding fails later.
void printJsonSectionTable(const SectionTable &table, std::span<const uint8_t> bytes,
                           std::string_view name, std::ostream &os) {
  JsonWriter json(os);
  printFraming(json, name, bytes, table.version, table.producer, table.sections);
}

// The file must have been decoded with its IR kept, since operations, regions and blocks are read
// from its tables here.
void printJsonDump(const BytecodeFile &file, std::string_view name, std::ostream &os) {
  JsonWriter json(os);
  printFraming(json, name, file.bytes, file.version, file.producer, file.sections);
  json.arrayMember("strings", file.strings.size(),
                   [&](size_t i) { return fileText(file.string(i)); });
  json.arrayMember("dialects", file.dialects.size(), [&](size_t i) {
    const DialectEntry &dialect = file.dialects[i];
    Json item = {{"nameIndex", dialect.nameIndex}};
    if (dialect.versionRecord)
      item["version"] = hexBytes(file.slice(*dialect.versionRecord));
    return item;
  });
  json.arrayMember("operationNames", file.operationNames.size(), [&](size_t i) {
    const OperationNameEntry &name = file.operationNames[i];
    Json item = {{"dialect", name.dialect}, {"shortNameIndex", name.shortNameIndex}};
    if (name.registered)
      item["registered"] = *name.registered;
    return item;
  });
  json.arrayMember("attributes", file.attributes.size(),
                   [&](size_t i) { return entryJson(file, EntryKind::Attribute, i); });
  json.arrayMember("types", file.types.size(),
                   [&](size_t i) { return entryJson(file, EntryKind::Type, i); });
  json.arrayMember("operations", file.operations.size(),
                   [&](size_t i) { return operationJson(file, file.operations[i]); });
  json.arrayMember("regions", file.regions.size(), [&](size_t i) {
    const RegionRecord &region = file.regions[i];
    // The type is spelled out because a lambda cannot deduce its return type from a braced list.
    return Json{{"offset", region.offset},
                {"firstValue", region.firstValue},
                {"valueCount", region.valueCount},
                {"blocks", numberList(file.childrenIn(region.blocks))}};
  });
  json.arrayMember("blocks", file.blocks.size(),
                   [&](size_t i) { return blockJson(file, file.blocks[i]); });
  json.arrayMember("resourceGroups", file.resourceGroups.size(), [&](size_t i) {
    const ResourceGroup &group = file.resourceGroups[i];
    // The key is an index in both cases, but into different tables, so the member's name changes
    // with the kind of group.
    return Json{{"external", group.external},
                {group.external ? "nameIndex" : "dialect", group.key},
                {"entries", group.entries.size()}};
  });
  // Flattens the groups into one list, since the array needs its count and access by index up
  // front. With groups of 2 and 3 entries, the second group's first entry lands at index 2. Only
  // references are gathered; the JSON for an entry is built when its turn comes.
  std::vector<ResourceRef> resources;
  for (size_t g = 0; g < file.resourceGroups.size(); ++g)
    for (const ResourceEntry &entry : file.resourceGroups[g].entries)
      resources.push_back({g, &entry});
  json.arrayMember("resources", resources.size(),
                   [&](size_t i) { return resourceJson(resources[i]); });
  // For versions below 5 the member is absent altogether, which differs from the empty array of a
  // later file that has no properties.
  if (file.version >= 5)
    json.arrayMember("properties", file.properties.size(), [&](size_t i) {
      ByteRange blob = file.properties[i];
      return Json{
          {"offset", blob.offset}, {"size", blob.size}, {"bytes", hexBytes(file.slice(blob))}};
    });
}

} // namespace quor::tool
