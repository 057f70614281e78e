#ifndef QUOR_BYTECODE_BYTECODEREADER_H
#define QUOR_BYTECODE_BYTECODEREADER_H

#include "quor/Bytecode/Export.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/AttrTypeBytecodeReader.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quor {

class Block;
class Operation;
class QuorContext;

/// Whether `buffer` starts with the bytecode magic. It looks at nothing else.
QUOR_BYTECODE_READER_EXPORT bool isBytecode(ArrayRef<char> buffer);

/// The oldest and newest format versions that the reader reads.
inline constexpr int64_t kMinReadableBytecodeVersion = 0;
inline constexpr int64_t kMaxReadableBytecodeVersion = 6;

/// Why a read failed: the file offset of the offending byte and what was
/// wrong there.
struct BytecodeReadError {
  uint64_t offset = 0;
  std::string message;
};

/// How to read: the context that receives the IR, the parsers of external
/// resource groups, custom attribute and type readers, and options. It only
/// stores; the reader reads it. It outlives every read that uses it.
class QUOR_BYTECODE_READER_EXPORT BytecodeReaderConfig {
public:
  struct Impl;

  explicit BytecodeReaderConfig(QuorContext *context);
  BytecodeReaderConfig(BytecodeReaderConfig &&other);
  BytecodeReaderConfig(const BytecodeReaderConfig &) = delete;
  BytecodeReaderConfig &operator=(const BytecodeReaderConfig &) = delete;
  BytecodeReaderConfig &operator=(BytecodeReaderConfig &&) = delete;
  ~BytecodeReaderConfig();

  QuorContext *getContext() const;

  /// The parser of the external resource group of the same name. A later
  /// parser for a name that has one replaces it.
  void attachResourceParser(std::unique_ptr<AsmResourceParser> parser);
  /// Receives the external groups that no parser claims, so that printing or
  /// writing the IR again keeps them. Without a map such groups are dropped.
  /// The map must outlive the config.
  void setFallbackResourceMap(FallbackAsmResourceMap *map);
  FallbackAsmResourceMap *getFallbackResourceMap() const;

  /// Readers tried, in order, before the dialect's own on every custom entry.
  void attachAttributeCallback(std::unique_ptr<AttrTypeBytecodeReader<Attribute>> callback);
  void attachTypeCallback(std::unique_ptr<AttrTypeBytecodeReader<Type>> callback);

  /// Leaves the bodies of isolated operations (framed as nested sections
  /// from version 2 on) unread until they are materialised; see
  /// `BytecodeReader`.
  void setLazyLoading(bool lazy = true);
  bool isLazyLoading() const;

  /// Promises that the buffer outlives the IR that is read from it, so that
  /// resource blobs may refer to it instead of being copied.
  void setBufferOutlivesIR(bool outlives = true);
  bool doesBufferOutliveIR() const;

  /// The name diagnostics give the buffer, for instance its file name.
  void setBufferName(StringRef name);
  StringRef getBufferName() const;

  /// The private state, for the reader.
  Impl &getImpl() const { return *impl; }

private:
  std::unique_ptr<Impl> impl;
};

/// Reads one bytecode file. On failure it has reported one error diagnostic
/// to the context, at the location named after the buffer, whose message
/// starts with `offset N: `; it has stored the same in `error` when given,
/// and it has left nothing behind: no operation, no change to the caller's
/// block and no resource data set.
///
/// With lazy loading the reader must outlive the IR's unread bodies: it
/// materialises an operation's regions when `materialize` is called and
/// whenever the host walks, prints or writes into them. Destroying the
/// reader first leaves the unread regions empty. The buffer must outlive
/// the reader.
class QUOR_BYTECODE_READER_EXPORT BytecodeReader {
public:
  BytecodeReader(ArrayRef<char> buffer, const BytecodeReaderConfig &config);
  ~BytecodeReader();
  BytecodeReader(const BytecodeReader &) = delete;
  BytecodeReader &operator=(const BytecodeReader &) = delete;

  /// Reads the file and appends its root operation to `block`.
  LogicalResult read(Block *block, BytecodeReadError *error = nullptr);
  /// Reads the file and returns its root operation; null on failure.
  OwningOpRef<> read(BytecodeReadError *error = nullptr);

  /// The header of the file read, once `read` has got past it.
  StringRef getProducer() const;
  int64_t getVersion() const;

  /// Whether `op` has regions that are still unread.
  bool isMaterializable(Operation *op) const;
  /// Reads the regions of `op` if they are unread (the operations in them may
  /// have unread regions of their own).
  LogicalResult materialize(Operation *op, BytecodeReadError *error = nullptr);
  /// Reads every unread region, nested ones included.
  LogicalResult materializeAll(BytecodeReadError *error = nullptr);
  /// How many operations have unread regions.
  size_t getNumMaterializable() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl;
};

/// Reads `buffer` in full into `block` (lazy loading is ignored). The
/// producer text is stored in `producer` when given.
QUOR_BYTECODE_READER_EXPORT LogicalResult readBytecodeFile(ArrayRef<char> buffer, Block *block,
                                                           const BytecodeReaderConfig &config,
                                                           std::string *producer = nullptr,
                                                           BytecodeReadError *error = nullptr);
/// Reads `buffer` in full and returns its root operation; null on failure.
QUOR_BYTECODE_READER_EXPORT OwningOpRef<> readBytecodeFile(ArrayRef<char> buffer,
                                                           const BytecodeReaderConfig &config,
                                                           std::string *producer = nullptr,
                                                           BytecodeReadError *error = nullptr);

} // namespace quor

#endif
