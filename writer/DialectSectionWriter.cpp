#include "writer/DialectSectionWriter.h"

#include "numbering/IRNumberingState.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "writer/DialectRuns.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"
#include "writer/WriteContext.h"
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

void quor::bytecode::detail::writeDialectSection(const WriteContext &context,
                                                 EncodingEmitter &emitter) {
  EncodingEmitter dialectEmitter;
  StringSectionBuilder &stringSection = context.strings;

  const IRNumberingState::DialectList &dialects = context.numbering.getDialects();
  dialectEmitter.emitVarInt(dialects.size());
  for (const auto &[name, dialect] : dialects) {
    // The name goes in before the version hook runs, so the strings the hook
    // writes follow it in the string table.
    uint64_t nameIndex = stringSection.insert(dialect->name);
    if (!context.has(VersionGate::DialectVersions)) {
      dialectEmitter.emitVarInt(nameIndex);
      continue;
    }

    EncodingEmitter versionEmitter;
    if (dialect->bytecodeInterface) {
      DialectWriter versionWriter = context.makeDialectWriter(versionEmitter);
      dialect->bytecodeInterface->writeVersion(versionWriter);
    }
    bool hasVersion = versionEmitter.size() != 0;
    dialectEmitter.emitVarIntWithFlag(nameIndex, hasVersion);
    if (hasVersion)
      dialectEmitter.emitSection(Section::DialectVersionData, std::move(versionEmitter));
  }

  ArrayRef<OpNameNumbering *> opNames = context.numbering.getOpNames();
  if (context.has(VersionGate::OperationNameCount))
    dialectEmitter.emitVarInt(opNames.size());
  // A name is stored as its dialect and the text after the first '.', so a
  // name such as "x." reads back as "x"; such a file is refused, and so is
  // one whose names would read back alike.
  yolt::DenseMap<std::pair<DialectNumbering *, uint64_t>, const OpNameNumbering *> storedNames;
  bool hasRegisteredFlag = context.has(VersionGate::RegisteredFlag);
  forEachDialectRun(opNames, [&](DialectNumbering *dialect, ArrayRef<OpNameNumbering *> run) {
    dialectEmitter.emitVarInt(dialect->number);
    dialectEmitter.emitVarInt(run.size());
    for (const OpNameNumbering *opName : run) {
      StringRef shortName = getShortName(opName->name);
      StringRef fullName = opName->name.getStringRef();
      if (shortName.empty() && fullName.ends_with("."))
        context.failure.record("operation name '" + fullName.str() + "' would read back as '" +
                               fullName.drop_back().str() + "'");
      uint64_t nameIndex = stringSection.insert(shortName);
      auto [stored, isNew] = storedNames.try_emplace({dialect, nameIndex}, opName);
      if (!isNew)
        context.failure.record("operation names '" + stored->second->name.getStringRef().str() +
                               "' and '" + opName->name.getStringRef().str() +
                               "' would be stored alike");
      if (hasRegisteredFlag) {
        bool isRegistered = opName->name.getTypeID() != TypeID::get<void>();
        dialectEmitter.emitVarIntWithFlag(nameIndex, isRegistered);
      } else {
        dialectEmitter.emitVarInt(nameIndex);
      }
    }
  });

  emitter.emitSection(Section::DialectTable, std::move(dialectEmitter));
}
