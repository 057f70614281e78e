/*
 * Renders a decoded bytecode file as indented text: header, section table, the string, dialect,
 * operation name, attribute and type tables, the IR tree, resources and, from version 5,
 * properties. Two entry points share that frame and differ in how the tree is walked: one follows
 * the index lists held by the file object with an explicit stack, the other has visitIR hand the
 * records to the same printer. Dense parts collect their text in a buffer, the others insert into
 * the stream directly. A buffer must therefore be flushed before anything else goes to the same
 * stream, or the output comes out of order.
 */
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

/// Text built in one buffer that goes to the stream in large pieces: a
/// dense file makes millions of short lines, and a stream insertion for
/// every piece of them took longer than decoding the file.
class BufferedText {
public:
  explicit BufferedText(std::ostream &os) : os(os) {}

  // Callers append here directly and call flushWhenFull() between lines or records. Destruction
  // writes nothing, so the last piece needs an explicit flush().
  std::string out;

  /// Writes out what is buffered once it is a large piece.
  void flushWhenFull() {
    // The test comes after the append, so the buffer can pass 64 KiB by the length of the last
    // record: the size is a threshold, not a cap.
    if (out.size() >= kBufferSize)
      flush();
  }
  void flush() {
    os.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  }

private:
  static constexpr size_t kBufferSize = 64 << 10;

  std::ostream &os;
};

/// "N bytes", "1 byte".
void appendByteCount(std::string &out, uint64_t count) {
  // Only a count of one takes the singular, so zero reads "0 bytes".
  appendNumber(out, count);
  out += count == 1 ? " byte" : " bytes";
}

void printStrings(const BytecodeFile &file, std::ostream &os) {
  // The heading bypasses the buffer, which is still empty here, so it lands before the entries.
  os << "strings (" << file.strings.size() << "):\n";
  BufferedText text(os);
  for (size_t i = 0; i < file.strings.size(); ++i) {
    text.out += "  ";
    appendNumber(text.out, i);
    text.out += ": ";
    appendQuoted(text.out, file.string(i));
    text.out += '\n';
    text.flushWhenFull();
  }
  text.flush();
}

// Prints the attribute table or the type table, as `kind` selects; the sigil before the index
// tells them apart, `#0` for an attribute and `!0` for a type.
void printEntries(const BytecodeFile &file, EntryKind kind, std::ostream &os) {
  const std::vector<AttrTypeEntry> &entries = file.entries(kind);
  os << (kind == EntryKind::Attribute ? "attributes (" : "types (") << entries.size() << "):\n";
  BufferedText text(os);
  std::string &out = text.out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const AttrTypeEntry &entry = entries[i];
    out += kind == EntryKind::Attribute ? "  #" : "  !";
    appendNumber(out, i);
    out += ": dialect ";
    appendClipped(out, file.dialectName(entry.dialect));
    out += ", ";
    appendByteCount(out, entry.bytes.size);
    out += ", ";
    if (entry.custom) {
      out += "custom";
      // A custom entry without bytes ends at "custom", with no colon that announces hex.
      if (entry.bytes.size) {
        out += ": ";
        appendHexBytes(out, file.slice(entry.bytes));
      }
      // Decoded text does not depend on the byte count: it follows the hex when there are bytes
      // and comes right after "custom" when there are none.
      if (entry.decodedText) {
        out += " = ";
        appendPrintable(out, *entry.decodedText);
      }
    } else {
      out += "printed: ";
      // The dereference relies on entryText giving a text for an entry that is not custom.
      appendPrintable(out, *file.entryText(kind, i));
    }
    out += '\n';
    text.flushWhenFull();
  }
  text.flush();
}

void printTables(const BytecodeFile &file, std::ostream &os) {
  // printStrings flushes its own buffer before it returns, so the direct insertions below follow
  // its lines.
  printStrings(file, os);

  os << "dialects (" << file.dialects.size() << "):\n";
  for (size_t i = 0; i < file.dialects.size(); ++i) {
    const DialectEntry &dialect = file.dialects[i];
    os << "  " << i << ": " << clipped(file.dialectName(i)) << " (string " << dialect.nameIndex
       << ")";
    // The version record is optional: without one nothing is added, an empty one gets no colon
    // after its count, and a longer one is followed by its bytes in hex.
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
    // Three states are told apart: an absent flag prints nothing, a present one prints
    // "registered" or "unregistered".
    if (name.registered)
      os << (*name.registered ? ", registered" : ", unregistered");
    os << ")\n";
  }

  printEntries(file, EntryKind::Attribute, os);
  printEntries(file, EntryKind::Type, os);
}

/// Formats the lines of the IR tree as the decoder hands the records over.
class IRPrinter final : public IRVisitor {
public:
  IRPrinter(const TextDumpStyle &style, std::ostream &os) : style(style), text(os) {}

  // Prints the record's own line and its location, then a field line for each other part that the
  // operation has. Regions are only counted here; their contents follow through region() and
  // block().
  void operation(const BytecodeFile &file, uint64_t index, const OperationRecord &op,
                 size_t depth) override {
    indent(depth);
    out += "operation ";
    appendNumber(out, index);
    out += ": ";
    // The key is the index of the operation name, so in a run of operations with one name the
    // lookups and the clipping below happen once.
    out += lastName.get(op.name, [&](std::string &text) {
      const OperationNameEntry &name = file.operationNames[op.name];
      std::string_view dialect = file.dialectName(name.dialect);
      std::string_view shortName = file.string(name.shortNameIndex);
      // Without a short name the dialect stands alone, with no trailing dot; otherwise "arith" and
      // "addi" give "arith.addi".
      if (shortName.empty())
        return appendClipped(text, dialect);
      // The two parts are joined first, so that clipping applies to the whole name and not to each
      // half.
      appendClipped(text, std::string(dialect) + "." + std::string(shortName));
    });
    out += " (offset ";
    appendOffset(out, op.offset, style.hexOffsets);
    out += ")\n";
    field(depth, "location: ");
    // Locations have a cache of their own because their keys index the attribute table, not the
    // operation names: equal numbers mean different things in the two.
    out += lastLocation.get(op.location, [&](std::string &text) {
      appendEntryReference(text, file, EntryKind::Attribute, op.location);
    });
    out += '\n';
    if (op.attributes) {
      field(depth, "attributes: ");
      appendEntryReference(out, file, EntryKind::Attribute, *op.attributes);
      out += '\n';
    }
    if (op.properties) {
      field(depth, "properties: ");
      appendNumber(out, *op.properties);
      out += '\n';
    }
    if (op.resultTypes.size) {
      field(depth, "results:");
      std::span<const uint32_t> types = file.numbersIn(op.resultTypes);
      // Results are numbered without gaps from firstResultValue, so the record needs to list only
      // their types: with a first value of 7 and two types the line names %7 and %8.
      for (size_t i = 0; i < types.size(); ++i) {
        out += i ? ", %" : " %";
        appendNumber(out, op.firstResultValue + i);
        out += ": ";
        appendEntryReference(out, file, EntryKind::Type, types[i]);
      }
      out += '\n';
    }
    if (op.operands.size) {
      field(depth, "operands: ");
      values(file.numbersIn(op.operands), "%");
      out += '\n';
    }
    if (op.successors.size) {
      field(depth, "successors: ");
      // Successors carry the sigil that block() puts before a block's position in its region.
      values(file.numbersIn(op.successors), "^");
      out += '\n';
    }
    useListOrders(file, op.useListOrders, "result", depth);
    // Both notes qualify the region count, so an operation without regions prints neither,
    // whatever its flags say.
    if (op.regions.size) {
      field(depth, "regions: ");
      appendNumber(out, op.regions.size);
      if (op.isolated)
        out += ", isolated";
      if (op.regionsInSection)
        out += ", in a nested section";
      out += '\n';
    }
    flushWhenFull();
  }

  void region(const BytecodeFile &, uint64_t index, const RegionRecord &region,
              size_t depth) override {
    indent(depth);
    out += "region ";
    appendNumber(out, index);
    out += ": ";
    // An empty region has neither a block count nor values to show. Otherwise two blocks with five
    // values from number 3 read "2 blocks, 5 values from %3".
    if (region.blocks.size == 0) {
      out += "empty\n";
    } else {
      appendNumber(out, region.blocks.size);
      out += region.blocks.size == 1 ? " block, " : " blocks, ";
      appendNumber(out, region.valueCount);
      out += region.valueCount == 1 ? " value" : " values";
      // Without values, firstValue would name a value that the region does not have.
      if (region.valueCount) {
        out += " from %";
        appendNumber(out, region.firstValue);
      }
      out += '\n';
    }
    flushWhenFull();
  }

  // `index` is the block's place in the table of the whole file and `position` its place among the
  // blocks of its region: block 12 that comes first in its region prints as "block 12 (^0)".
  void block(const BytecodeFile &file, uint64_t index, uint64_t position, const BlockRecord &block,
             size_t depth) override {
    indent(depth);
    out += "block ";
    appendNumber(out, index);
    out += " (^";
    appendNumber(out, position);
    out += "): ";
    appendNumber(out, block.operations.size);
    out += block.operations.size == 1 ? " operation\n" : " operations\n";
    // Each argument carries its own value number, unlike operation results, which are counted up
    // from a first one.
    for (const BlockArgument &argument : file.argumentsIn(block.arguments)) {
      field(depth, "argument %");
      appendNumber(out, argument.value);
      out += ": ";
      appendEntryReference(out, file, EntryKind::Type, argument.type);
      if (argument.location) {
        out += ", location ";
        appendEntryReference(out, file, EntryKind::Attribute, *argument.location);
      }
      out += '\n';
    }
    useListOrders(file, block.useListOrders, "argument", depth);
    flushWhenFull();
  }

  /// Writes out what is buffered.
  void flush() { text.flush(); }

private:
  void flushWhenFull() { text.flushWhenFull(); }
  /// The indentation of a line of the IR tree for something `depth` levels
  /// down; deeper nesting stays at the deepest indentation.
  void indent(size_t depth) { out.append(2 * std::min(depth + 1, kMaxIndentLevel), ' '); }
  /// A field line of the record at `depth`, two spaces further in.
  void field(size_t depth, std::string_view label) {
    // At depth 0 a record starts after 2 spaces and its fields after 4. From depth 39 on, records
    // stay at 80 spaces and fields at 82.
    indent(depth);
    out += "  ";
    out += label;
  }
  // Joins the numbers with commas and puts `sigil` before each: 3 and 5 with "%" give "%3, %5". An
  // empty list appends nothing.
  void values(std::span<const uint32_t> numbers, std::string_view sigil) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (i)
        out += ", ";
      out += sigil;
      appendNumber(out, numbers[i]);
    }
  }
  // Puts the orders of one record on a single line, separated by semicolons, such as "result 0 [1,
  // 0]; result 2 pairs (0, 3)". `valueKind` says what valueIndex counts, results of an operation
  // or arguments of a block.
  void useListOrders(const BytecodeFile &file, IndexRange orders, std::string_view valueKind,
                     size_t depth) {
    if (orders.size == 0)
      return;
    field(depth, "use-list orders:");
    bool first = true;
    for (const UseListOrder &order : file.useListOrdersIn(orders)) {
      out += first ? " " : "; ";
      first = false;
      out += valueKind;
      out += ' ';
      appendNumber(out, order.valueIndex);
      std::span<const uint32_t> indices = file.numbersIn(order.indices);
      // An order is either a plain list of indices, in brackets, or a flat list read two at a
      // time.
      if (!order.pairForm) {
        out += " [";
        values(indices, "");
        out += ']';
        continue;
      }
      out += " pairs";
      // Each step reads two numbers, so a list in pair form must have an even length: 0, 3, 2, 1
      // prints as "(0, 3), (2, 1)".
      for (size_t i = 0; i < indices.size(); i += 2) {
        out += i ? ", (" : " (";
        appendNumber(out, indices[i]);
        out += ", ";
        appendNumber(out, indices[i + 1]);
        out += ')';
      }
    }
    out += '\n';
  }

  /// The text of the last entry shown in one place of a record, which the
  /// next record often shows again: operations come in runs of one name,
  /// and may share a location.
  class LastText {
  public:
    template <class Format> const std::string &get(uint64_t index, Format format) {
      // `format` appends, so the old text is cleared before it runs. The reference returned stays
      // good until the next call with another index, so callers copy the text out at once.
      if (index != key) {
        text.clear();
        format(text);
        key = index;
      }
      return text;
    }

  private:
    // The initial key means that nothing is cached yet, so no real index may have this value: it
    // would match and return the empty text.
    uint64_t key = UINT64_MAX;
    std::string text;
  };

  const TextDumpStyle &style;
  BufferedText text;
  // Members are initialised in the order of their declaration, so `text` has to stay above this
  // alias into it.
  std::string &out = text.out;
  LastText lastName, lastLocation;
};

/// Prints the tree without recursion: the file decides how deep it goes.
void printIR(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  enum class Kind { Operation, Region, Block };
  // One entry per level of nesting, with the children still to print, so
  // that memory follows the depth of the IR, not the width of a block.
  struct Level {
    Kind kind;
    // A view and not a copy: the indices must stay alive and in place until the level is popped.
    std::span<const uint32_t> children;
    size_t next;
  };
  IRPrinter printer(style, os);
  // The root enters through a child list that holds only operation 0, so it takes the same path as
  // any other operation. The file must have at least one operation. The array is static, so the
  // span on the stack stays valid.
  static constexpr uint32_t kRoot[] = {0};
  std::vector<Level> stack{{Kind::Operation, kRoot, 0}};
  while (!stack.empty()) {
    Level &level = stack.back();
    // The parent's `next` was advanced before this level was pushed, so after the pop the walk
    // goes on with the next sibling.
    if (level.next == level.children.size()) {
      stack.pop_back();
      continue;
    }
    // What is needed from `level` is copied out here, because the push_back at the end of the loop
    // may move the stack's storage and leave the reference dangling.
    const Kind kind = level.kind;
    const uint64_t position = level.next++;
    const uint64_t index = level.children[position];
    // The root is printed with one level on the stack and has depth 0; its regions have depth 1,
    // their blocks 2 and the operations in those 3.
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
    // The record is already printed, so parents come before their children. A level without
    // children is pushed as well and popped on the next pass.
    stack.push_back({childKind, children, 0});
  }
  // The resources go to the same stream next, so the rest of the tree has to be out by then.
  printer.flush();
}

void printResources(const BytecodeFile &file, std::ostream &os) {
  os << "resources (" << file.resourceGroups.size() << " groups):\n";
  for (const ResourceGroup &group : file.resourceGroups) {
    // The key of a group has two meanings: an index into the strings for an external group, an
    // index into the dialects for the others.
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
      // An entry without data has no value to show, so the fields read in the switch below are
      // left alone.
      if (entry.data.size == 0) {
        os << '\n';
        continue;
      }
      switch (entry.kind) {
      case ResourceKind::Blob:
        // The length is given in full even where the hex that follows is cut to the preview.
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
    // An entry of no bytes ends after its count.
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
  // The column widths repeat those of the heading. setw holds for one insertion only, while left
  // and right stay in force, so the name column sets left and the offset column must set right
  // again.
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
  // The first four bytes of the file are shown as they are, so the file must be at least that
  // long.
  os << "  magic: " << hexBytes(file.slice({0, 4})) << '\n';
  os << "  version: " << file.version << '\n';
  os << "  producer: " << quoted(file.text(file.producer)) << '\n';
  printSectionTable(file.sections, style, os);
  printTables(file, os);
  os << "IR:\n";
  // The callback must have written all its text to `os` when it returns, since the resources
  // follow directly.
  printIRTree();
  printResources(file, os);
  // For older versions the heading is left out too, rather than shown with a count of zero.
  if (file.version >= 5)
    printProperties(file, os);
}
} // namespace

// Looks up each operation, region and block in `file` by index, so the tables must already hold
// the whole tree.
void printTextDump(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  printDump(file, style, os, [&] { printIR(file, style, os); });
}

// The tree is visited in the middle of the dump, so the header, sections and tables must be
// decoded before this call. The records go through IRPrinter as in printTextDump, so the lines
// have the same form.
void printTextDumpVisitingIR(BytecodeFile &file, const TextDumpStyle &style, std::ostream &os) {
  printDump(file, style, os, [&] {
    IRPrinter printer(style, os);
    visitIR(file, printer);
    printer.flush();
  });
}

} // namespace quor::tool
