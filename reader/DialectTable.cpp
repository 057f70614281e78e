/*
 * Decodes the file's dialects and operation names into two vectors, and makes the context's
 * operation names from them on demand. The dialects come first because each name group refers to
 * one by index, and both parts take their text from the string table, which must already be
 * filled. The file version decides which flags and counts are present. A read that fails leaves
 * the entries decoded so far in place, so its result has to be checked before the table is used.
 */
#include "reader/DialectTable.h"

#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/QuorContext.h"
#include "reader/FileState.h"
#include "reader/SectionFrame.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::numbered;

bool DialectTable::read(bytes::ByteReader &content, int64_t version, const StringTable &strings,
                        QuorContext *context) {
  uint64_t count;
  if (!content.readCount(count, 1, "the dialect count"))
    return false;
  dialects.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    DialectEntry &dialect = dialects[i];
    uint64_t start = content.offset();
    uint64_t nameIndex;
    bool hasVersion = false;
    // In older files the varint is the index alone and hasVersion stays false; in newer ones the
    // same varint also carries the flag.
    if (version < FileState::kDialectVersionsVersion
            ? !content.readVarInt(nameIndex, "the name of a dialect")
            : !content.readVarIntWithFlag(nameIndex, hasVersion, "the name of a dialect"))
      return false;
    if (!content.checkIndex(start, nameIndex, strings.size(), "the name of a dialect", "string"))
      return false;
    dialect.name = strings[nameIndex];
    if (hasVersion) {
      std::optional<bytes::ByteReader> record = readSectionFrame(
          content, SectionId::DialectVersionData, [i] { return "of " + numbered("dialect", i); });
      if (!record)
        return false;
      // The record is only kept as a span here; nothing in it is decoded yet.
      dialect.versionRecord = FileSpan::restOf(*record);
    }
    // A dialect that is not loaded is no error here: its entry keeps the name, with both pointers
    // null.
    dialect.dialect = context->getLoadedDialect(dialect.name);
    if (dialect.dialect)
      dialect.bytecodeInterface =
          dialect.dialect->getRegisteredInterface<BytecodeDialectInterface>();
  }

  // From version 4 the names are counted; before, the groups run to the end.
  std::optional<uint64_t> total;
  if (version >= FileState::kOperationCountVersion) {
    uint64_t numNames;
    if (!content.readCount(numNames, 1, "the operation name count"))
      return false;
    total = numNames;
    opNames.reserve(numNames);
  }
  // With a count, the loop stops once that many names are read; without one, only the end of the
  // content stops it.
  while (total ? opNames.size() < *total : !content.atEnd()) {
    uint64_t dialect;
    if (!content.readIndex(dialect, dialects.size(), "the dialect of an operation name group",
                           "dialect"))
      return false;
    uint64_t start = content.offset();
    uint64_t length;
    if (!content.readCount(length, 1, "the length of an operation name group"))
      return false;
    if (length == 0)
      return content.fail(start, "empty operation name group");
    // The loop condition keeps opNames.size() below the total, so the subtraction cannot wrap.
    // With a total of 5 and 3 names read, a group of 3 exceeds the 2 left and is refused.
    if (total && length > *total - opNames.size())
      return content.fail(
          start, "operation name group of " + std::to_string(length) + " names exceeds the " +
                     std::to_string(*total - opNames.size()) + " names left of the count");
    for (uint64_t i = 0; i < length; ++i) {
      // The entry is added before its fields are checked, which is why the messages below number
      // it opNames.size() - 1.
      OperationNameEntry &name = opNames.emplace_back();
      name.dialect = static_cast<uint32_t>(dialect);
      uint64_t nameStart = content.offset();
      uint64_t nameIndex;
      // For older files writtenRegistered keeps its default of false, which there says nothing
      // about the writer.
      if (version >= FileState::kRegisteredFlagVersion) {
        if (!content.readVarIntWithFlag(nameIndex, name.writtenRegistered,
                                        "the name of an operation"))
          return false;
      } else if (!content.readVarInt(nameIndex, "the name of an operation")) {
        return false;
      }
      if (!content.checkIndex(nameStart, nameIndex, strings.size(), "the name of an operation",
                              "string"))
        return false;
      name.shortName = strings[nameIndex];
      // The text, like the context, has no operation named by nothing.
      StringRef dialectName = dialects[dialect].name;
      if (name.shortName.empty() && dialectName.empty())
        return content.fail(nameStart, numbered("operation name", opNames.size() - 1) +
                                           " is empty: its dialect and its name are both empty");
      // A full name splits at its first '.', so a dialect name holding one
      // makes a name that would be written back as another.
      if (dialectName.contains('.'))
        return content.fail(nameStart, numbered("operation name", opNames.size() - 1) +
                                           " belongs to dialect '" + dialectName.str() +
                                           "', whose name holds a '.'");
    }
  }
  // Matters for counted files, where bytes left after the last name are an error; the uncounted
  // loop has already reached the end.
  return content.expectEnd();
}

// Stores the name in the entry, so getOperationName builds it once and returns the stored one from
// then on, whatever context is passed later. Dialect "arith" with short name "addi" reserves 5 + 1
// + 4 characters and gives "arith.addi".
OperationName DialectTable::makeOperationName(OperationNameEntry &entry, QuorContext *context) {
  StringRef dialectName = dialects[entry.dialect].name;
  if (entry.shortName.empty()) {
    entry.name.emplace(dialectName, context);
  } else {
    std::string fullName;
    fullName.reserve(dialectName.size() + 1 + entry.shortName.size());
    fullName.append(dialectName.data(), dialectName.size())
        .append(1, '.')
        .append(entry.shortName.data(), entry.shortName.size());
    entry.name.emplace(fullName, context);
  }
  return *entry.name;
}
