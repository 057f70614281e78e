#include "quor/IR/AsmState.h"
#include "quor/IR/AttrTypeBytecodeWriter.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/Operation.h"
#include "writer/BytecodeWriter.h"
#include "writer/DialectWriter.h"
#include "writer/RawEmitterOstream.h"
#include "yolt/Prefetch.h"

#include <memory>
#include <optional>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// How many entries ahead of the one being encoded its storage is loaded.
constexpr size_t kPrefetchDistance = 8;

LogicalResult writeWithDialect(const BytecodeDialectInterface &interface, Attribute attr,
                               DialectBytecodeWriter &writer) {
  return interface.writeAttribute(attr, writer);
}
LogicalResult writeWithDialect(const BytecodeDialectInterface &interface, Type type,
                               DialectBytecodeWriter &writer) {
  return interface.writeType(type, writer);
}

void printEntry(Attribute attr, raw_ostream &os, AsmState &state) {
  attr.print(os, state, /*elideType=*/false);
}
void printEntry(Type type, raw_ostream &os, AsmState &state) { type.print(os, state); }

/// Encodes the entries of the attribute and type tables into the data
/// emitter and lists their sizes, in dialect runs, in the offset emitter.
class AttrTypeTableWriter {
public:
  AttrTypeTableWriter(EncodingEmitter &offsetEmitter, EncodingEmitter &dataEmitter,
                      DialectWriter &writer, QuorContext *context, EncodingFailure &encodingFailure)
      : offsetEmitter(offsetEmitter), dataEmitter(dataEmitter), writer(writer), printState(context),
        encodingFailure(encodingFailure) {}

  /// Writes one table; `Record` is AttributeNumbering or TypeNumbering.
  template <class Record, class T>
  void writeTable(ArrayRef<Record *> records,
                  ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<T>>> callbacks) {
    for (size_t runStart = 0; runStart != records.size();) {
      DialectNumbering *dialect = records[runStart]->dialect;
      size_t runEnd = runStart + 1;
      while (runEnd != records.size() && records[runEnd]->dialect == dialect)
        ++runEnd;

      offsetEmitter.emitVarInt(dialect->number);
      offsetEmitter.emitVarInt(runEnd - runStart);
      for (size_t index = runStart; index != runEnd; ++index) {
        // Entries lie wherever their context stored them; loading one a few
        // entries ahead overlaps the waits for a large table.
        if (index + kPrefetchDistance < records.size())
          yolt::prefetch(records[index + kPrefetchDistance]->value.getAsOpaquePointer());
        const Record *record = records[index];
        bool isCustom = writeCustomEncoding(record->value, *dialect, callbacks);
        if (!isCustom) {
          {
            RawEmitterOstream os(dataEmitter);
            printEntry(record->value, os, printState);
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
      runStart = runEnd;
    }
  }

private:
  /// Tries the callbacks, then the dialect's encoder; returns whether one of
  /// them encoded the entry. The bytes of an attempt that fails are
  /// discarded, so every entry's size covers exactly its own encoding.
  template <class T>
  bool writeCustomEncoding(T entity, const DialectNumbering &dialect,
                           ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<T>>> callbacks) {
    // Attribute and type kinds share the one mutable-storage trait.
    if (entity.template hasTrait<AttributeTrait::IsMutable>())
      return false;

    for (const std::unique_ptr<AttrTypeBytecodeWriter<T>> &callback : callbacks) {
      uint64_t entryStart = dataEmitter.size();
      std::optional<StringRef> dialectGroupName;
      if (succeeded(callback->write(entity, dialectGroupName, writer)))
        return true;
      dataEmitter.truncate(entryStart);
    }
    if (dialect.bytecodeInterface) {
      uint64_t entryStart = dataEmitter.size();
      if (succeeded(writeWithDialect(*dialect.bytecodeInterface, entity, writer)))
        return true;
      dataEmitter.truncate(entryStart);
    }
    return false;
  }

  EncodingEmitter &offsetEmitter;
  EncodingEmitter &dataEmitter;
  DialectWriter &writer;
  /// Tells whether a printed entry came out whole.
  AsmState printState;
  EncodingFailure &encodingFailure;
  /// Not reset between the tables: the types follow the attributes.
  uint64_t previousEntryEnd = 0;
};
} // namespace

void BytecodeWriter::writeAttrTypeSection(EncodingEmitter &emitter) {
  EncodingEmitter offsetEmitter;
  EncodingEmitter dataEmitter;
  offsetEmitter.emitVarInt(numberingState.getAttributes().size());
  offsetEmitter.emitVarInt(numberingState.getTypes().size());

  DialectWriter writer(config.desiredVersion, dataEmitter, numberingState, stringSection,
                       config.dialectVersionMap, encodingFailure);
  AttrTypeTableWriter tableWriter(offsetEmitter, dataEmitter, writer, root->getContext(),
                                  encodingFailure);
  tableWriter.writeTable<AttributeNumbering, Attribute>(numberingState.getAttributes(),
                                                        config.attributeWriterCallbacks);
  tableWriter.writeTable<TypeNumbering, Type>(numberingState.getTypes(),
                                              config.typeWriterCallbacks);

  emitter.emitSection(Section::AttrTypeOffsets, std::move(offsetEmitter));
  emitter.emitSection(Section::AttrTypeData, std::move(dataEmitter));
}
