#ifndef QUOR_BYTECODE_BYTECODEWRITER_H
#define QUOR_BYTECODE_BYTECODEWRITER_H

#include "quor/Bytecode/Export.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/AttrTypeBytecodeWriter.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/StringMap.h"
#include "yolt/raw_ostream.h"

#include <cstdint>
#include <memory>

namespace quor {

class Operation;

/// What to write: the format version, the producer text, custom encoders,
/// external resource printers and per-dialect version records. It only
/// stores; the writer reads it. It outlives every write that uses it.
class QUOR_BYTECODE_EXPORT BytecodeWriterConfig {
public:
  struct Impl;

  /// The producer text is referenced, not copied: it must outlive every write.
  explicit BytecodeWriterConfig(StringRef producer = defaultProducer());
  BytecodeWriterConfig(FallbackAsmResourceMap &map, StringRef producer = defaultProducer());
  BytecodeWriterConfig(BytecodeWriterConfig &&other);
  BytecodeWriterConfig(const BytecodeWriterConfig &) = delete;
  BytecodeWriterConfig &operator=(const BytecodeWriterConfig &) = delete;
  BytecodeWriterConfig &operator=(BytecodeWriterConfig &&) = delete;
  ~BytecodeWriterConfig();

  /// The producer text written when none is given: the library and its version.
  static StringRef defaultProducer();

  void attachAttributeCallback(std::unique_ptr<AttrTypeBytecodeWriter<Attribute>> callback);
  void attachTypeCallback(std::unique_ptr<AttrTypeBytecodeWriter<Type>> callback);
  void attachResourcePrinter(std::unique_ptr<AsmResourcePrinter> printer);
  /// Appends the printers that the map hands out, in its order.
  void attachFallbackResourcePrinter(FallbackAsmResourceMap &map);

  ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>> getAttributeWriterCallbacks() const;
  ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Type>>> getTypeWriterCallbacks() const;

  void setElideResourceDataFlag(bool shouldElideResourceData = true);
  void setElideLocations(bool shouldElideLocations = true);
  bool shouldElideLocations() const;

  /// Stored unchecked; an unsupported version is rejected by the write.
  void setDesiredBytecodeVersion(int64_t bytecodeVersion);
  int64_t getDesiredBytecodeVersion() const;

  const yolt::StringMap<std::unique_ptr<DialectVersion>> &getDialectVersionMap() const;
  /// Records a version object for a dialect; the first one set for a name stays.
  void setDialectVersion(StringRef dialectName,
                         std::unique_ptr<DialectVersion> dialectVersion) const;

  /// The private state, for the writer.
  Impl &getImpl() const { return *impl; }

private:
  std::unique_ptr<Impl> impl;
};

/// Writes the bytecode file of `op` and everything nested in it to `os`.
/// On failure a diagnostic has been reported on `op` or on the operation
/// inside it that could not be written, and nothing was written. A null `op`
/// fails without a diagnostic, as there is no context to report it to. IR
/// that holds an attribute, type or location nested deeper than
/// kMaxNestingDepth (quor/IR/NestingDepth.h) is refused, and so is a write
/// that runs out of memory.
QUOR_BYTECODE_EXPORT LogicalResult writeBytecodeToFile(Operation *op, yolt::raw_ostream &os,
                                                       const BytecodeWriterConfig &config);

} // namespace quor

#endif
