#include "writer/AttrTypeSectionWriter.h"

#include "numbering/EncoderDispatch.h"
#include "numbering/IRNumberingState.h"
#include "writer/DialectRuns.h"
#include "writer/DialectWriter.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/RawEmitterOstream.h"
#include "writer/StringSectionBuilder.h"
#include "writer/WriteContext.h"
#include "yolt/Prefetch.h"

#include <optional>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// How many entries ahead of the one being encoded what it reads is loaded.
constexpr size_t kPrefetchDistance = 8;

/// Encodes the entries of the attribute and type tables into the data
/// emitter and lists their sizes, in dialect runs, in the offset emitter.
class AttrTypeTableWriter {
public:
  AttrTypeTableWriter(const IRNumberingState &numbering, EncodingEmitter &offsetEmitter,
                      EncodingEmitter &dataEmitter, DialectWriter &writer,
                      const StringSectionBuilder &strings, QuorContext *irContext,
                      EncodingFailure &encodingFailure)
      : numbering(numbering), offsetEmitter(offsetEmitter), dataEmitter(dataEmitter),
        writer(writer), strings(strings), printState(irContext), encodingFailure(encodingFailure) {}

  /// Writes one table; `Record` is AttributeNumbering or TypeNumbering.
  template <class Record, class T>
  void writeTable(ArrayRef<Record *> records, EntryCallbacks<T> callbacks) {
    forEachDialectRun(records, [&](DialectNumbering *dialect, ArrayRef<Record *> run) {
      offsetEmitter.emitVarInt(dialect->number);
      offsetEmitter.emitVarInt(run.size());
      size_t runStart = static_cast<size_t>(run.data() - records.data());
      for (size_t index = runStart, runEnd = runStart + run.size(); index != runEnd; ++index) {
        // Entries lie wherever their context stored them; loading one a few
        // entries ahead overlaps the waits for a large table. A string
        // entry's slot in the string table is loaded later, from its loaded
        // storage, as the table is larger than the cache too.
        if (index + 2 * kPrefetchDistance < records.size())
          yolt::prefetch(records[index + 2 * kPrefetchDistance]->value.getAsOpaquePointer());
        if (index + kPrefetchDistance < records.size())
          prefetchString(records[index + kPrefetchDistance]->value);
        writeEntry(*records[index], *dialect, callbacks);
      }
    });
  }

private:
  void prefetchString(Attribute attr) const {
    if (auto str = attr.dyn_cast<StringAttr>())
      strings.prefetch(str.getValue());
  }
  void prefetchString(Type) const {}

  /// Writes one entry with the first encoder that takes it, or else in its
  /// printed form, and lists its size.
  template <class T>
  void writeEntry(const AttrTypeNumbering<T> &entry, const DialectNumbering &dialect,
                  EntryCallbacks<T> callbacks) {
    T entity = entry.value;
    bool isCustom =
        isOfferedToEncoders(entity) && succeeded(writeCustomEncoding(entry, dialect, callbacks));
    if (!isCustom) {
      {
        RawEmitterOstream os(dataEmitter);
        printEntry(entity, os, printState);
      }
      // Mutable storage may have changed since the numbering printed it.
      if (printState.hadError())
        encodingFailure.record(printState.getError().str());
      dataEmitter.emitByte(0);
    }
    // Sizes are deltas of the running size, so no entry is measured apart.
    uint64_t entryEnd = dataEmitter.size();
    offsetEmitter.emitVarIntWithFlag(entryEnd - previousEntryEnd, isCustom);
    previousEntryEnd = entryEnd;
  }

  /// The bytes of an attempt that fails are discarded, so every entry's size
  /// covers exactly its own encoding.
  template <class T>
  LogicalResult writeCustomEncoding(const AttrTypeNumbering<T> &entry,
                                    const DialectNumbering &dialect, EntryCallbacks<T> callbacks) {
    uint64_t entryStart = dataEmitter.size();
    std::optional<StringRef> dialectGroupName;
    writer.expectReferences(numbering.getNestedReferences(entry));
    return runEntryEncoders(entry.value, callbacks, dialect.bytecodeInterface, writer,
                            dialectGroupName, [&] { dataEmitter.truncate(entryStart); });
  }

  const IRNumberingState &numbering;
  EncodingEmitter &offsetEmitter;
  EncodingEmitter &dataEmitter;
  DialectWriter &writer;
  const StringSectionBuilder &strings;
  /// Tells whether a printed entry came out whole.
  AsmState printState;
  EncodingFailure &encodingFailure;
  /// Not reset between the tables: the types follow the attributes.
  uint64_t previousEntryEnd = 0;
};
} // namespace

void quor::bytecode::detail::writeAttrTypeSection(const WriteContext &context,
                                                  QuorContext *irContext,
                                                  EncodingEmitter &emitter) {
  const IRNumberingState &numbering = context.numbering;
  EncodingEmitter offsetEmitter;
  EncodingEmitter dataEmitter;
  offsetEmitter.emitVarInt(numbering.getAttributes().size());
  offsetEmitter.emitVarInt(numbering.getTypes().size());

  DialectWriter writer = context.makeDialectWriter(dataEmitter);
  AttrTypeTableWriter tableWriter(numbering, offsetEmitter, dataEmitter, writer, context.strings,
                                  irContext, context.failure);
  tableWriter.writeTable<AttributeNumbering, Attribute>(numbering.getAttributes(),
                                                        context.config.attributeWriterCallbacks);
  tableWriter.writeTable<TypeNumbering, Type>(numbering.getTypes(),
                                              context.config.typeWriterCallbacks);

  emitter.emitSection(Section::AttrTypeOffsets, std::move(offsetEmitter));
  emitter.emitSection(Section::AttrTypeData, std::move(dataEmitter));
}
