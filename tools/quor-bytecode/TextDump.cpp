#include "DumpFormatting.h"

#include "ByteReader.h"
#include "BytecodeDecoder.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <ostream>
#include <vector>

namespace quor::tool {

namespace {

/// Blob bytes shown in a resource line.
constexpr size_t kBlobPreviewBytes = 16;
/// Deeper nesting is printed at this indentation, so that output stays
/// proportional to the file.
constexpr size_t kMaxIndentLevel = 40;

void printTables(const BytecodeFile &file, std::ostream &os) {
  os << "strings (" << file.strings.size() << "):\n";
  for (size_t i = 0; i < file.strings.size(); ++i)
    os << "  " << i << ": " << quoted(file.string(i)) << '\n';

  os << "dialects (" << file.dialects.size() << "):\n";
  for (size_t i = 0; i < file.dialects.size(); ++i) {
    const DialectEntry &dialect = file.dialects[i];
    os << "  " << i << ": " << clipped(file.dialectName(i)) << " (string " << dialect.nameIndex
       << ")";
    if (dialect.versionRecord)
      os << ", version: " << countOf(dialect.versionRecord->size, "byte")
         << (dialect.versionRecord->size ? ": " : "")
         << hexBytes(file.slice(*dialect.versionRecord));
    os << '\n';
  }

  os << "operation names (" << file.operationNames.size() << "):\n";
  for (size_t i = 0; i < file.operationNames.size(); ++i) {
    const OperationNameEntry &name = file.operationNames[i];
    os << "  " << i << ": " << clipped(file.operationName(i)) << " (dialect " << name.dialect
       << ", string " << name.shortNameIndex;
    if (name.registered)
      os << (*name.registered ? ", registered" : ", unregistered");
    os << ")\n";
  }

  for (EntryKind kind : {EntryKind::Attribute, EntryKind::Type}) {
    const std::vector<AttrTypeEntry> &entries = file.entries(kind);
    os << (kind == EntryKind::Attribute ? "attributes (" : "types (") << entries.size() << "):\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      const AttrTypeEntry &entry = entries[i];
      os << "  " << (kind == EntryKind::Attribute ? "#" : "!") << i << ": dialect "
         << clipped(file.dialectName(entry.dialect)) << ", " << countOf(entry.bytes.size, "byte")
         << ", ";
      if (entry.custom) {
        os << "custom";
        if (entry.bytes.size)
          os << ": " << hexBytes(file.slice(entry.bytes));
        if (entry.decodedText)
          os << " = " << printable(*entry.decodedText);
      } else {
        os << "printed: " << printable(*file.entryText(kind, i));
      }
      os << '\n';
    }
  }
}

std::string valueList(std::span<const uint32_t> values, std::string_view sigil) {
  std::string text;
  for (uint64_t value : values) {
    if (!text.empty())
      text += ", ";
    text.append(sigil).append(std::to_string(value));
  }
  return text;
}

void printUseListOrders(const BytecodeFile &file, IndexRange orders, std::string_view valueKind,
                        const std::string &indent, std::ostream &os) {
  if (orders.size == 0)
    return;
  os << indent << "use-list orders:";
  bool first = true;
  for (const UseListOrder &order : file.useListOrdersIn(orders)) {
    os << (first ? " " : "; ") << valueKind << ' ' << order.valueIndex;
    first = false;
    std::span<const uint32_t> indices = file.numbersIn(order.indices);
    if (!order.pairForm) {
      os << " [" << valueList(indices, "") << ']';
      continue;
    }
    os << " pairs";
    for (size_t i = 0; i < indices.size(); i += 2)
      os << (i ? ", " : " ") << '(' << indices[i] << ", " << indices[i + 1] << ')';
  }
  os << '\n';
}

void printOperation(const BytecodeFile &file, uint64_t index, const OperationRecord &op,
                    const std::string &indent, const TextDumpStyle &style, std::ostream &os) {
  std::string field = indent + "  ";
  os << indent << "operation " << index << ": " << clipped(file.operationName(op.name))
     << " (offset " << formatOffset(op.offset, style.hexOffsets) << ")\n";
  os << field << "location: " << entryReference(file, EntryKind::Attribute, op.location) << '\n';
  if (op.attributes)
    os << field << "attributes: " << entryReference(file, EntryKind::Attribute, *op.attributes)
       << '\n';
  if (op.properties)
    os << field << "properties: " << *op.properties << '\n';
  if (op.resultTypes.size) {
    os << field << "results:";
    std::span<const uint32_t> types = file.numbersIn(op.resultTypes);
    for (size_t i = 0; i < types.size(); ++i)
      os << (i ? ", %" : " %") << op.firstResultValue + i << ": "
         << entryReference(file, EntryKind::Type, types[i]);
    os << '\n';
  }
  if (op.operands.size)
    os << field << "operands: " << valueList(file.numbersIn(op.operands), "%") << '\n';
  if (op.successors.size)
    os << field << "successors: " << valueList(file.numbersIn(op.successors), "^") << '\n';
  printUseListOrders(file, op.useListOrders, "result", field, os);
  if (op.regions.size)
    os << field << "regions: " << op.regions.size << (op.isolated ? ", isolated" : "")
       << (op.regionsInSection ? ", in a nested section" : "") << '\n';
}

void printRegion(uint64_t index, const RegionRecord &region, const std::string &indent,
                 std::ostream &os) {
  os << indent << "region " << index << ": ";
  if (region.blocks.size == 0) {
    os << "empty\n";
    return;
  }
  os << region.blocks.size << (region.blocks.size == 1 ? " block, " : " blocks, ")
     << region.valueCount << (region.valueCount == 1 ? " value" : " values");
  if (region.valueCount)
    os << " from %" << region.firstValue;
  os << '\n';
}

void printBlock(const BytecodeFile &file, uint64_t index, uint64_t position,
                const BlockRecord &block, const std::string &indent, std::ostream &os) {
  os << indent << "block " << index << " (^" << position << "): " << block.operations.size
     << (block.operations.size == 1 ? " operation\n" : " operations\n");
  std::string field = indent + "  ";
  for (const BlockArgument &argument : file.argumentsIn(block.arguments)) {
    os << field << "argument %" << argument.value << ": "
       << entryReference(file, EntryKind::Type, argument.type);
    if (argument.location)
      os << ", location " << entryReference(file, EntryKind::Attribute, *argument.location);
    os << '\n';
  }
  printUseListOrders(file, block.useListOrders, "argument", field, os);
}

/// The indentation of a line of the IR tree for something `depth` levels
/// down; deeper nesting stays at the deepest indentation.
std::string indentAt(size_t depth) {
  return std::string(2 * std::min(depth + 1, kMaxIndentLevel), ' ');
}

/// Prints the IR records as the decoder hands them over.
class IRPrinter final : public IRVisitor {
public:
  IRPrinter(const TextDumpStyle &style, std::ostream &os) : style(style), os(os) {}

  void operation(const BytecodeFile &file, uint64_t index, const OperationRecord &op,
                 size_t depth) override {
    printOperation(file, index, op, indentAt(depth), style, os);
  }
  void region(const BytecodeFile &, uint64_t index, const RegionRecord &region,
              size_t depth) override {
    printRegion(index, region, indentAt(depth), os);
  }
  void block(const BytecodeFile &file, uint64_t index, uint64_t position, const BlockRecord &block,
             size_t depth) override {
    printBlock(file, index, position, block, indentAt(depth), os);
  }

private:
  const TextDumpStyle &style;
  std::ostream &os;
};

/// Prints the tree without recursion: the file decides how deep it goes.
void printIR(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  enum class Kind { Operation, Region, Block };
  // One entry per level of nesting, with the children still to print, so
  // that memory follows the depth of the IR, not the width of a block.
  struct Level {
    Kind kind;
    std::span<const uint32_t> children;
    size_t next;
  };
  IRPrinter printer(style, os);
  static constexpr uint32_t kRoot[] = {0};
  std::vector<Level> stack{{Kind::Operation, kRoot, 0}};
  while (!stack.empty()) {
    Level &level = stack.back();
    if (level.next == level.children.size()) {
      stack.pop_back();
      continue;
    }
    const Kind kind = level.kind;
    const uint64_t position = level.next++;
    const uint64_t index = level.children[position];
    const size_t depth = stack.size() - 1;
    std::span<const uint32_t> children;
    switch (kind) {
    case Kind::Operation:
      printer.operation(file, index, file.operations[index], depth);
      children = file.childrenIn(file.operations[index].regions);
      break;
    case Kind::Region:
      printer.region(file, index, file.regions[index], depth);
      children = file.childrenIn(file.regions[index].blocks);
      break;
    case Kind::Block:
      printer.block(file, index, position, file.blocks[index], depth);
      children = file.childrenIn(file.blocks[index].operations);
      break;
    }
    Kind childKind = kind == Kind::Operation ? Kind::Region
                     : kind == Kind::Region  ? Kind::Block
                                             : Kind::Operation;
    stack.push_back({childKind, children, 0});
  }
}

void printResources(const BytecodeFile &file, std::ostream &os) {
  os << "resources (" << file.resourceGroups.size() << " groups):\n";
  for (const ResourceGroup &group : file.resourceGroups) {
    if (group.external)
      os << "  external " << clippedQuoted(file.string(group.key)) << " (string " << group.key
         << ")";
    else
      os << "  dialect " << clipped(file.dialectName(group.key)) << " (dialect " << group.key
         << ")";
    os << ": " << group.entries.size() << (group.entries.size() == 1 ? " entry\n" : " entries\n");
    for (const ResourceEntry &entry : group.entries) {
      os << "    " << clippedQuoted(file.string(entry.keyIndex)) << ": "
         << resourceKindName(entry.kind) << ", " << countOf(entry.data.size, "byte") << " of data";
      if (entry.data.size == 0) {
        os << '\n';
        continue;
      }
      switch (entry.kind) {
      case ResourceKind::Blob:
        os << ", alignment " << entry.alignment << ", length " << entry.blob.size;
        if (entry.blob.size)
          os << ": " << hexBytes(file.slice(entry.blob), kBlobPreviewBytes);
        break;
      case ResourceKind::Bool:
        os << ": " << (entry.boolValue ? "true" : "false");
        break;
      case ResourceKind::String:
        os << ": " << clippedQuoted(file.string(entry.stringIndex));
        break;
      }
      os << '\n';
    }
  }
}

void printProperties(const BytecodeFile &file, std::ostream &os) {
  os << "properties (" << file.properties.size() << "):\n";
  for (size_t i = 0; i < file.properties.size(); ++i) {
    os << "  " << i << ": " << countOf(file.properties[i].size, "byte");
    if (file.properties[i].size)
      os << ": " << hexBytes(file.slice(file.properties[i]));
    os << '\n';
  }
}

} // namespace

void printSectionTable(const std::vector<SectionInfo> &sections, const TextDumpStyle &style,
                       std::ostream &os) {
  os << "sections:\n";
  os << "  id  name                offset      length  alignment\n";
  for (const SectionInfo &section : sections)
    os << "  " << std::setw(2) << section.id << "  " << std::left << std::setw(18)
       << sectionName(section.id) << std::right << std::setw(8)
       << formatOffset(section.content.offset, style.hexOffsets) << std::setw(12)
       << section.content.size << std::setw(11) << section.alignment << '\n';
}

namespace {
/// Everything but the IR, with `printIRTree` printing the tree in its place.
void printDump(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os,
               const std::function<void()> &printIRTree) {
  os << "header:\n";
  os << "  magic: " << hexBytes(file.slice({0, 4})) << '\n';
  os << "  version: " << file.version << '\n';
  os << "  producer: " << quoted(file.text(file.producer)) << '\n';
  printSectionTable(file.sections, style, os);
  printTables(file, os);
  os << "IR:\n";
  printIRTree();
  printResources(file, os);
  if (file.version >= 5)
    printProperties(file, os);
}
} // namespace

void printTextDump(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  printDump(file, style, os, [&] { printIR(file, style, os); });
}

void printTextDumpVisitingIR(BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  printDump(file, style, os, [&] {
    IRPrinter printer(style, os);
    visitIR(file, printer);
  });
}

} // namespace quor::tool
