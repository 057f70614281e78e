#include "writer/ResourceSectionWriter.h"

#include "numbering/IRNumberingState.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "writer/EncodingEmitter.h"
#include "writer/ResourceBuilder.h"
#include "writer/StringSectionBuilder.h"
#include "writer/WriteContext.h"

#include <vector>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// One resource entry as the offset section lists it.
struct ResourceEntry {
  StringRef key;
  AsmResourceEntryKind kind;
  uint64_t dataSize;
};
} // namespace

void quor::bytecode::detail::writeResourceSection(const WriteContext &context, Operation *op,
                                                  EncodingEmitter &emitter) {
  const BytecodeWriterConfig::Impl &config = context.config;
  StringSectionBuilder &stringSection = context.strings;
  EncodingEmitter resourceEmitter;
  EncodingEmitter resourceOffsetEmitter;
  std::vector<ResourceEntry> groupEntries;
  // Carried across groups, so that every entry's size covers only its own data.
  uint64_t previousEntryEnd = 0;

  auto recordEntry = [&](StringRef key, AsmResourceEntryKind kind) {
    uint64_t currentEnd = resourceEmitter.size();
    groupEntries.push_back({key, kind, currentEnd - previousEntryEnd});
    previousEntryEnd = currentEnd;
  };
  auto emitGroup = [&](uint64_t groupKey) {
    resourceOffsetEmitter.emitVarInt(groupKey);
    resourceOffsetEmitter.emitVarInt(groupEntries.size());
    for (const ResourceEntry &entry : groupEntries) {
      resourceOffsetEmitter.emitVarInt(stringSection.insert(entry.key));
      resourceOffsetEmitter.emitVarInt(entry.dataSize);
      resourceOffsetEmitter.emitByte(static_cast<uint8_t>(entry.kind));
    }
  };

  ResourceBuilder builder(resourceEmitter, stringSection, recordEntry, config.elideResourceData,
                          context.failure);

  // External groups: one per printer, also when it has no entries.
  resourceOffsetEmitter.emitVarInt(config.resourcePrinters.size());
  const auto &printers = config.resourcePrinters;
  stringSection.reserve(printers.size());
  constexpr size_t kLookAhead = 8;
  for (size_t i = 0, e = printers.size(); i != e; ++i) {
    if (i + kLookAhead < e)
      stringSection.prefetch(printers[i + kLookAhead]->getName());
    groupEntries.clear();
    printers[i]->buildResources(op, builder);
    emitGroup(stringSection.insert(printers[i]->getName()));
  }

  // Dialect groups, in the order in which the numbering gave the dialect
  // resources their numbers, so that an entry's position is its number.
  for (const auto &[name, dialect] : context.numbering.getDialects()) {
    if (!dialect->asmInterface)
      continue;
    groupEntries.clear();
    dialect->asmInterface->buildResources(op, dialect->referencedResources, builder);
    for (const auto &[key, resource] : dialect->resourcesByKey) {
      if (resource->declarationOnly)
        recordEntry(resource->key, AsmResourceEntryKind::Blob);
    }
    if (!groupEntries.empty())
      emitGroup(dialect->number);
  }

  emitter.emitSection(Section::ResourceOffsets, std::move(resourceOffsetEmitter));
  emitter.emitSection(Section::ResourceData, std::move(resourceEmitter));
}
