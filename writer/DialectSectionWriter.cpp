#include "quor/IR/BytecodeDialectInterface.h"
#include "writer/BytecodeWriter.h"
#include "writer/DialectWriter.h"
#include "yolt/DenseMap.h"

#include <utility>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// The operation name without its dialect prefix: everything after the first
/// '.', or the empty string when there is none.
StringRef getShortName(OperationName name) {
  StringRef fullName = name.getStringRef();
  size_t dot = fullName.find('.');
  return dot == StringRef::npos ? StringRef() : fullName.substr(dot + 1);
}
} // namespace

void BytecodeWriter::writeDialectSection(EncodingEmitter &emitter) {
  EncodingEmitter dialectEmitter;
  int64_t version = config.desiredVersion;

  const IRNumberingState::DialectList &dialects = numberingState.getDialects();
  dialectEmitter.emitVarInt(dialects.size());
  for (const auto &[name, dialect] : dialects) {
    // The name goes in before the version hook runs, so the strings the hook
    // writes follow it in the string table.
    uint64_t nameIndex = stringSection.insert(dialect->name);
    if (version == 0) {
      dialectEmitter.emitVarInt(nameIndex);
      continue;
    }

    EncodingEmitter versionEmitter;
    if (dialect->bytecodeInterface) {
      DialectWriter versionWriter(version, versionEmitter, numberingState, stringSection,
                                  config.dialectVersionMap, encodingFailure);
      dialect->bytecodeInterface->writeVersion(versionWriter);
    }
    bool hasVersion = versionEmitter.size() != 0;
    dialectEmitter.emitVarIntWithFlag(nameIndex, hasVersion);
    if (hasVersion)
      dialectEmitter.emitSection(Section::DialectVersionData, std::move(versionEmitter));
  }

  ArrayRef<OpNameNumbering *> opNames = numberingState.getOpNames();
  if (version >= 4)
    dialectEmitter.emitVarInt(opNames.size());
  // A name is stored as its dialect and the text after the first '.', so
  // names such as "x" and "x." would read back alike; such a file is refused.
  yolt::DenseMap<std::pair<DialectNumbering *, uint64_t>, const OpNameNumbering *> storedNames;
  // Names of one dialect that are adjacent in the table form one run.
  for (size_t runStart = 0; runStart != opNames.size();) {
    DialectNumbering *dialect = opNames[runStart]->dialect;
    size_t runEnd = runStart + 1;
    while (runEnd != opNames.size() && opNames[runEnd]->dialect == dialect)
      ++runEnd;

    dialectEmitter.emitVarInt(dialect->number);
    dialectEmitter.emitVarInt(runEnd - runStart);
    for (const OpNameNumbering *opName : opNames.slice(runStart, runEnd - runStart)) {
      uint64_t nameIndex = stringSection.insert(getShortName(opName->name));
      auto [stored, isNew] = storedNames.try_emplace({dialect, nameIndex}, opName);
      if (!isNew)
        encodingFailure.record("operation names '" + stored->second->name.getStringRef().str() +
                               "' and '" + opName->name.getStringRef().str() +
                               "' would be stored alike");
      if (version >= 5) {
        bool isRegistered = opName->name.getTypeID() != TypeID::get<void>();
        dialectEmitter.emitVarIntWithFlag(nameIndex, isRegistered);
      } else {
        dialectEmitter.emitVarInt(nameIndex);
      }
    }
    runStart = runEnd;
  }

  emitter.emitSection(Section::DialectTable, std::move(dialectEmitter));
}
