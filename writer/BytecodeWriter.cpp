#include "writer/BytecodeWriter.h"

#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "writer/AttrTypeSectionWriter.h"
#include "writer/DialectSectionWriter.h"
#include "writer/EncodingEmitter.h"
#include "writer/IRSectionWriter.h"
#include "writer/ResourceSectionWriter.h"

#include <new>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// The first bytes of every file: 'Q', 'U', 0xEF, 'R'.
constexpr uint8_t kMagic[] = {0x51, 0x55, 0xEF, 0x52};
} // namespace

BytecodeWriter::BytecodeWriter(Operation *op, const BytecodeWriterConfig &config)
    : root(op), numberingState(op, config), config(config.getImpl()),
      context(this->config, numberingState, stringSection, encodingFailure),
      propertiesSection(context) {}

LogicalResult BytecodeWriter::checkWritable() {
  int64_t version = context.version;
  if (static_cast<uint64_t>(version) > static_cast<uint64_t>(kLatestVersion))
    return root->emitError() << "unsupported version requested " << version
                             << ", must be in range [" << 0 << ", " << kLatestVersion << ']';
  if (!numberingState.getUnwritableReason().empty())
    return root->emitError(numberingState.getUnwritableReason());
  if (Operation *op = numberingState.getOpWithoutPropertiesInterface())
    return op->emitError("operation has properties but does not implement the bytecode interface");
  if (Operation *op = numberingState.getOpWithUnwritableProperties()) {
    StringRef shadowed = numberingState.getShadowedAttributeName();
    int64_t propertiesVersion = getFirstVersion(VersionGate::Properties);
    if (!shadowed.empty())
      return op->emitError() << "operation '" << op->getName().getStringRef()
                             << "' has a discardable attribute '" << shadowed
                             << "' named like one its properties hold, which version " << version
                             << " cannot hold; write version " << propertiesVersion << " or later";
    return op->emitError() << "operation '" << op->getName().getStringRef()
                           << "' has properties, which version " << version
                           << " cannot hold; write version " << propertiesVersion << " or later";
  }
  // A reader takes the producer up to its first NUL byte.
  if (config.producer.contains('\0'))
    return root->emitError("producer text must not contain a NUL byte");
  return success();
}

LogicalResult BytecodeWriter::checkEncoding() {
  if (!encodingFailure.hasFailed())
    return success();
  return root->emitError(encodingFailure.getMessage());
}

LogicalResult BytecodeWriter::write([[maybe_unused]] Operation *rootOp, yolt::raw_ostream &os) {
  assert(rootOp == root && "the writer writes the operation that it numbered");
  if (failed(checkWritable()))
    return failure();

  EncodingEmitter emitter;
  emitter.emitBytes(kMagic);
  emitter.emitVarInt(static_cast<uint64_t>(context.version));
  emitter.emitNulTerminatedString(config.producer);

  writeDialectSection(context, emitter);
  if (failed(checkEncoding()))
    return failure();
  writeAttrTypeSection(context, root->getContext(), emitter);
  if (failed(checkEncoding()))
    return failure();
  // The IR section stops at the first payload that it cannot encode.
  LogicalResult irSection = IRSectionWriter(context, propertiesSection).write(root, emitter);
  if (failed(checkEncoding()) || failed(irSection))
    return failure();
  writeResourceSection(context, root, emitter);
  if (failed(checkEncoding()))
    return failure();
  // Everything that adds strings has been written.
  stringSection.writeStringSection(emitter);
  if (context.has(VersionGate::Properties))
    propertiesSection.write(emitter);

  numberingState.releaseTables();
  emitter.writeTo(os);
  return success();
}

LogicalResult quor::writeBytecodeToFile(Operation *op, yolt::raw_ostream &os,
                                        const BytecodeWriterConfig &config) {
  // Without an operation there is no context to report on.
  if (!op)
    return failure();
  // Regions that a lazy read left unread are read before the numbering
  // walks the IR, so that a failure to read them stops the write first.
  QuorContext *context = op->getContext();
  if (context->hasLazyRegions() && failed(context->loadAllLazyRegions(op)))
    return op->emitError("cannot write: regions left unread by the bytecode reader failed to load");
  try {
    BytecodeWriter writer(op, config);
    return writer.write(op, os);
  } catch (const std::bad_alloc &) {
    // Every section is built before the stream sees a byte, and the stream
    // reserves room for the whole file before the first write, so nothing
    // has been written. Unwinding has freed what the writer held, which
    // leaves room for the diagnostic.
    try {
      return op->emitError("out of memory while writing bytecode");
    } catch (const std::bad_alloc &) {
      return failure();
    }
  }
}
