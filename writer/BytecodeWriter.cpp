#include "writer/BytecodeWriter.h"

#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "writer/NestedSectionLayout.h"

#include <new>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// The first bytes of every file: 'Q', 'U', 0xEF, 'R'.
constexpr uint8_t kMagic[] = {0x51, 0x55, 0xEF, 0x52};
/// The newest format version; every version from 0 up to it can be written.
constexpr int64_t kLatestVersion = 6;
} // namespace

BytecodeWriter::BytecodeWriter(Operation *op, const BytecodeWriterConfig &config)
    : root(op), numberingState(op, config), config(config.getImpl()),
      propertiesSection(numberingState, stringSection, this->config, encodingFailure) {}

LogicalResult BytecodeWriter::checkEncoding() {
  if (!encodingFailure.hasFailed())
    return success();
  return root->emitError(encodingFailure.getMessage());
}

LogicalResult BytecodeWriter::write(Operation *rootOp, yolt::raw_ostream &os) {
  assert(rootOp == root && "the writer writes the operation that it numbered");
  int64_t version = config.desiredVersion;
  if (static_cast<uint64_t>(version) > static_cast<uint64_t>(kLatestVersion))
    return rootOp->emitError() << "unsupported version requested " << version
                               << ", must be in range [" << 0 << ", " << kLatestVersion << ']';
  if (!numberingState.getUnwritableReason().empty())
    return rootOp->emitError(numberingState.getUnwritableReason());
  if (Operation *op = numberingState.getOpWithoutPropertiesInterface())
    return op->emitError("operation has properties but does not implement the bytecode interface");
  if (Operation *op = numberingState.getOpWithUnwritableProperties()) {
    StringRef shadowed = numberingState.getShadowedAttributeName();
    if (!shadowed.empty())
      return op->emitError() << "operation '" << op->getName().getStringRef()
                             << "' has a discardable attribute '" << shadowed
                             << "' named like one its properties hold, which version " << version
                             << " cannot hold; write version 5 or later";
    return op->emitError() << "operation '" << op->getName().getStringRef()
                           << "' has properties, which version " << version
                           << " cannot hold; write version 5 or later";
  }
  // A reader takes the producer up to its first NUL byte.
  if (config.producer.contains('\0'))
    return rootOp->emitError("producer text must not contain a NUL byte");

  EncodingEmitter emitter;
  emitter.emitBytes(kMagic);
  emitter.emitVarInt(static_cast<uint64_t>(version));
  emitter.emitNulTerminatedString(config.producer);

  writeDialectSection(emitter);
  if (failed(checkEncoding()))
    return failure();
  writeAttrTypeSection(emitter);
  if (failed(checkEncoding()))
    return failure();
  // The IR section stops at the first payload that it cannot encode.
  LogicalResult irSection = writeIRSection(emitter, rootOp);
  if (failed(checkEncoding()) || failed(irSection))
    return failure();
  writeResourceSection(rootOp, emitter);
  if (failed(checkEncoding()))
    return failure();
  writeStringSection(emitter);
  writePropertiesSection(emitter);

  numberingState.releaseTables();
  emitter.writeTo(os);
  return success();
}

LogicalResult BytecodeWriter::writeIRSection(EncodingEmitter &emitter, Operation *op) {
  // The body is written flat and framed afterwards, the section itself being
  // the outermost of its nested sections; see NestedSectionLayout.
  EncodingEmitter body;
  NestedSectionLayout sections(Section::IRBody);
  sections.open(0);
  body.emitVarIntWithFlag(/*numOps=*/1, /*hasArguments=*/false);
  if (failed(writeOp(body, sections, op)))
    return failure();
  sections.close(body.size());
  sections.splice(std::move(body), emitter);
  return success();
}

void BytecodeWriter::writeStringSection(EncodingEmitter &emitter) {
  stringSection.writeStringSection(emitter);
}

void BytecodeWriter::writePropertiesSection(EncodingEmitter &emitter) {
  // Operations store properties only from version 5 on.
  if (config.desiredVersion >= 5)
    propertiesSection.write(emitter);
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
