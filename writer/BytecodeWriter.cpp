#include "writer/BytecodeWriter.h"

#include "quor/IR/Operation.h"
#include "writer/NestedSectionLayout.h"

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// The first bytes of every file: 'Q', 'U', 0xEF, 'R'.
constexpr uint8_t kMagic[] = {0x51, 0x55, 0xEF, 0x52};
/// The newest format version; every version from 0 up to it can be written.
constexpr int64_t kLatestVersion = 6;

/// Whether `root` or an operation inside it uses a value defined outside
/// `root`; the file could not refer to such a value. The results of `root`
/// are numbered with it and may be used anywhere inside it.
bool usesValuesFromOutside(Operation *root, const IRNumberingState &numberingState) {
  auto isRootResult = [root](Value value) { return value.getDefiningOp() == root; };
  for (Value operand : root->getOperands())
    if (!isRootResult(operand))
      return true;
  // A use that reaches out of a root with regions makes it not isolated, so
  // only then is there anything to look for.
  if (root->getNumRegions() == 0 || numberingState.isIsolatedFromAbove(root))
    return false;

  // A walk in pre-order meets the regions around every use before the use.
  DenseSet<Region *> regionsWithin;
  bool usesOutsideValue = false;
  root->walk([&](Operation *op) {
    if (op != root)
      for (Value operand : op->getOperands())
        if (!isRootResult(operand) && !regionsWithin.contains(operand.getParentRegion()))
          usesOutsideValue = true;
    for (Region &region : op->getRegions())
      regionsWithin.insert(&region);
  });
  return usesOutsideValue;
}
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
  if (Operation *op = numberingState.getOpWithoutPropertiesInterface())
    return op->emitError("operation has properties but does not implement the bytecode interface");
  if (usesValuesFromOutside(rootOp, numberingState))
    return rootOp->emitError("cannot write an operation that uses values defined outside it");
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

  emitter.writeTo(os);
  return success();
}

LogicalResult BytecodeWriter::writeIRSection(EncodingEmitter &emitter, Operation *op) {
  // The body is written flat and framed afterwards; see NestedSectionLayout.
  EncodingEmitter body;
  NestedSectionLayout nestedSections(Section::IRBody);
  body.emitVarIntWithFlag(/*numOps=*/1, /*hasArguments=*/false);
  if (failed(writeOp(body, nestedSections, op)))
    return failure();

  EncodingEmitter irEmitter;
  nestedSections.splice(std::move(body), irEmitter);
  emitter.emitSection(Section::IRBody, std::move(irEmitter));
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
  BytecodeWriter writer(op, config);
  return writer.write(op, os);
}
