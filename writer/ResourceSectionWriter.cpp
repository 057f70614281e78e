#include "writer/ResourceSectionWriter.h"

#include "quor/IR/OpAsmDialectInterface.h"
#include "writer/BytecodeWriter.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"

#include <string>
#include <vector>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

ResourceBuilder::~ResourceBuilder() = default;

void ResourceBuilder::buildBool(StringRef key, bool value) {
  if (!elideData)
    emitter.emitByte(value ? 1 : 0);
  recordEntry(key, AsmResourceEntryKind::Bool);
}

void ResourceBuilder::buildString(StringRef key, StringRef value) {
  if (!elideData)
    emitter.emitVarInt(stringSection.insert(value));
  recordEntry(key, AsmResourceEntryKind::String);
}

void ResourceBuilder::buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) {
  if (!elideData) {
    // The framing tests alignment with a bit mask, so any other value would
    // place the data where a reader does not expect it.
    if (alignment & (alignment - 1))
      encodingFailure.record("resource '" + key.str() + "' has alignment " +
                             std::to_string(alignment) + ", which is not a power of two");
    emitter.emitOwnedBlobAndAlignment(
        ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(data.data()), data.size()), alignment);
  }
  recordEntry(key, AsmResourceEntryKind::Blob);
}

namespace {
/// One resource entry as the offset section lists it.
struct ResourceEntry {
  StringRef key;
  AsmResourceEntryKind kind;
  uint64_t dataSize;
};
} // namespace

void BytecodeWriter::writeResourceSection(Operation *op, EncodingEmitter &emitter) {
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
                          encodingFailure);

  // External groups: one per printer, also when it has no entries.
  resourceOffsetEmitter.emitVarInt(config.resourcePrinters.size());
  for (const std::unique_ptr<AsmResourcePrinter> &printer : config.resourcePrinters) {
    groupEntries.clear();
    printer->buildResources(op, builder);
    emitGroup(stringSection.insert(printer->getName()));
  }

  // Dialect groups, in the order in which the numbering gave the dialect
  // resources their numbers, so that an entry's position is its number.
  for (const auto &[name, dialect] : numberingState.getDialects()) {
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
