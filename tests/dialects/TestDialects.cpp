/*
 * Helpers with which tests load the test dialects, look them up, and build attributes and modules
 * from plain values. The dialect getters only look up, so loadTestDialects has to run on the
 * context first. makeRef and makeResourceHandle need it as well, because they create their handles
 * through the `res` dialect.
 */
#include "dialects/TestDialects.h"

#include "quor/IR/BuiltinTypes.h"
#include "yolt/ErrorHandling.h"

namespace quor::test {

void loadTestDialects(QuorContext &context) {
  context.getOrLoadDialect<TestDialect>();
  context.getOrLoadDialect<VersionedDialect>();
  context.getOrLoadDialect<ResourceDialect>();
}

namespace {
// A missing dialect ends in a fatal error instead of a null result, so callers can use the
// reference unchecked.
template <class DialectT> DialectT &getLoaded(QuorContext &context) {
  DialectT *dialect = context.getLoadedDialect<DialectT>();
  if (!dialect)
    yolt::report_fatal_error("the test dialects are not loaded");
  return *dialect;
}

FloatType getFloatType(QuorContext &context, const yolt::fltSemantics &semantics) {
  using Kind = yolt::fltSemantics::Kind;
  switch (semantics.kind) {
  case Kind::IEEEhalf:
    return FloatType::getF16(&context);
  case Kind::BFloat:
    return FloatType::getBF16(&context);
  case Kind::IEEEsingle:
    return FloatType::getF32(&context);
  case Kind::IEEEdouble:
    return FloatType::getF64(&context);
  case Kind::x87DoubleExtended:
    return FloatType::getF80(&context);
  case Kind::IEEEquad:
    return FloatType::getF128(&context);
  // Leaves the switch for the fatal error below; the other formats listed return their float type.
  case Kind::PPCDoubleDouble:
    break;
  }
  yolt::report_fatal_error("no float type has the double-double format");
}

// A view into `str`, which has to outlive it.
ArrayRef<char> getBytes(StringRef str) { return ArrayRef<char>(str.data(), str.size()); }
} // namespace

TestDialect &getTestDialect(QuorContext &context) { return getLoaded<TestDialect>(context); }

VersionedDialect &getVersionedDialect(QuorContext &context) {
  return getLoaded<VersionedDialect>(context);
}

ResourceDialect &getResourceDialect(QuorContext &context) {
  return getLoaded<ResourceDialect>(context);
}

// The types follow from the values: a 128-bit `wide` gives i128 and a single-precision `fp` gives
// f32, the combination the bytecode interface can encode.
NumAttr makeNum(QuorContext &context, uint64_t unsignedValue, int64_t signedValue,
                const APInt &wide, const APFloat &fp, bool flag) {
  IntegerAttr wideAttr = IntegerAttr::get(IntegerType::get(&context, wide.getBitWidth()), wide);
  FloatAttr fpAttr = FloatAttr::get(getFloatType(context, fp.getSemantics()), fp);
  return NumAttr::get(&context, unsignedValue, signedValue, wideAttr, fpAttr, flag);
}

BlobAttr makeBlob(QuorContext &context, StringRef label, StringRef owned, StringRef unowned) {
  return BlobAttr::get(&context, label, getBytes(owned), getBytes(unowned));
}

RefAttr makeRef(QuorContext &context, StringRef key) {
  return RefAttr::get(&context, getResourceDialect(context).getOrCreateHandle(key));
}

ResourceHandleAttr makeResourceHandle(QuorContext &context, StringRef key) {
  return ResourceHandleAttr::get(&context, getResourceDialect(context).getOrCreateHandle(key));
}

OwningOpRef<ModuleOp> createModule(QuorContext &context, OpBuilder &builder) {
  OwningOpRef<ModuleOp> module(ModuleOp::create(UnknownLoc::get(&context)));
  // The builder now points into the module's body, so it must not insert there once the returned
  // owner has destroyed the module.
  builder.setInsertionPointToEnd(module->getBody());
  return module;
}

} // namespace quor::test
