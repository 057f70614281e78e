#include "quor/Bytecode/BytecodeReader.h"

#include "quor/IR/Block.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/LazyRegionLoader.h"
#include "quor/IR/Location.h"
#include "quor/IR/QuorContext.h"
#include "reader/FileState.h"
#include "reader/IRReader.h"

#include <cstring>

using namespace quor;
using namespace quor::bytecode::reader;

namespace {
constexpr char kMagic[] = {0x51, 0x55, static_cast<char>(0xEF), 0x52};

std::span<const uint8_t> asBytes(ArrayRef<char> buffer) {
  return {reinterpret_cast<const uint8_t *>(buffer.data()), buffer.size()};
}
} // namespace

bool quor::isBytecode(ArrayRef<char> buffer) {
  return buffer.size() >= sizeof(kMagic) && std::memcmp(buffer.data(), kMagic, sizeof(kMagic)) == 0;
}

/// The state of one reader: the file's tables, kept for the operations
/// whose regions a lazy read left unread, which it registers with the
/// context as their loader. Nested in an exported class, it is hidden by
/// name.
struct __attribute__((visibility("hidden"))) BytecodeReader::Impl final
    : public detail::LazyRegionLoader,
      public LazyBodySink {
  Impl(ArrayRef<char> buffer, const BytecodeReaderConfig &config, bool lazy)
      : config(config.getImpl()), file(asBytes(buffer), this->config), lazy(lazy) {}
  ~Impl() override {
    // The unread regions stay empty.
    for (auto &[op, body] : lazyBodies)
      config.context->unregisterLazyRegions(op);
  }

  /// Reports the recorded error, in full, to the context and to `error`.
  void report(BytecodeReadError *error) {
    // Every failure records what went wrong; should one ever not, the read
    // still fails with a message rather than none.
    if (!file.hasFailed())
      file.fail(0, "the file could not be read");
    const bytes::ByteReadError &recorded = *file.error;
    QuorContext *context = config.context;
    Location loc = NameLoc::get(StringAttr::get(context, config.bufferName));
    emitError(loc) << "offset " << recorded.offset << ": " << recorded.message;
    if (error)
      *error = {recorded.offset, recorded.message};
  }
  /// Starts a read or a materialisation afresh.
  void clearError() {
    file.error.reset();
    file.attrTypes.resetErrorNaming();
  }

  Operation *readRoot(BytecodeReadError *error);
  LogicalResult materialize(Operation *op, BytecodeReadError *error);

  LogicalResult materialize(Operation *op) override { return materialize(op, nullptr); }
  void forget(Operation *op) override { lazyBodies.erase(op); }
  void addLazyBody(Operation *op, const FileSpan &body) override {
    lazyBodies.try_emplace(op, body);
    config.context->registerLazyRegions(op, this);
  }

  const BytecodeReaderConfig::Impl &config;
  FileState file;
  bool lazy;
  bool started = false;
  DenseMap<Operation *, FileSpan> lazyBodies;
};

Operation *BytecodeReader::Impl::readRoot(BytecodeReadError *error) {
  clearError();
  if (started) {
    file.fail(0, "the reader has read its file already");
    report(error);
    return nullptr;
  }
  started = true;
  if (!file.readTables()) {
    report(error);
    return nullptr;
  }
  IRReader reader(file, lazy ? this : nullptr);
  Operation *root = reader.readRoot();
  // Resource data goes to its owners only once the IR is complete.
  if (root && !file.resources.commit()) {
    root->erase();
    root = nullptr;
  }
  if (!root)
    report(error);
  return root;
}

LogicalResult BytecodeReader::Impl::materialize(Operation *op, BytecodeReadError *error) {
  auto it = lazyBodies.find(op);
  if (it == lazyBodies.end())
    return success();
  FileSpan body = it->second;
  lazyBodies.erase(it);
  config.context->unregisterLazyRegions(op);
  clearError();
  IRReader reader(file, this);
  if (succeeded(reader.readBody(op, body)))
    return success();
  report(error);
  return failure();
}

BytecodeReader::BytecodeReader(ArrayRef<char> buffer, const BytecodeReaderConfig &config)
    : impl(std::make_unique<Impl>(buffer, config, config.isLazyLoading())) {}

BytecodeReader::~BytecodeReader() = default;

OwningOpRef<> BytecodeReader::read(BytecodeReadError *error) {
  return OwningOpRef<>(impl->readRoot(error));
}

LogicalResult BytecodeReader::read(Block *block, BytecodeReadError *error) {
  Operation *root = impl->readRoot(error);
  if (!root)
    return failure();
  block->push_back(root);
  return success();
}

StringRef BytecodeReader::getProducer() const { return impl->file.producer; }

int64_t BytecodeReader::getVersion() const { return impl->file.version; }

bool BytecodeReader::isMaterializable(Operation *op) const {
  return impl->lazyBodies.count(op) != 0;
}

LogicalResult BytecodeReader::materialize(Operation *op, BytecodeReadError *error) {
  return impl->materialize(op, error);
}

LogicalResult BytecodeReader::materializeAll(BytecodeReadError *error) {
  // Materialising an operation may make its nested isolated operations
  // materializable in turn; the loop runs until none is left.
  while (!impl->lazyBodies.empty()) {
    Operation *op = impl->lazyBodies.begin()->first;
    if (failed(impl->materialize(op, error)))
      return failure();
  }
  return success();
}

size_t BytecodeReader::getNumMaterializable() const { return impl->lazyBodies.size(); }

LogicalResult quor::readBytecodeFile(ArrayRef<char> buffer, Block *block,
                                     const BytecodeReaderConfig &config, std::string *producer,
                                     BytecodeReadError *error) {
  OwningOpRef<> root = readBytecodeFile(buffer, config, producer, error);
  if (!root)
    return failure();
  block->push_back(root.release());
  return success();
}

OwningOpRef<> quor::readBytecodeFile(ArrayRef<char> buffer, const BytecodeReaderConfig &config,
                                     std::string *producer, BytecodeReadError *error) {
  // A full read: whatever the configuration says, nothing is left unread.
  BytecodeReader::Impl reader(buffer, config, /*lazy=*/false);
  OwningOpRef<> root(reader.readRoot(error));
  if (root && producer)
    *producer = reader.file.producer.str();
  return root;
}
