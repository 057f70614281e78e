#ifndef QUOR_TESTS_DIALECTS_TESTDIALECTS_H
#define QUOR_TESTS_DIALECTS_TESTDIALECTS_H

#include "dialects/ResourceDialect.h"
#include "dialects/TestAttributes.h"
#include "dialects/TestCallbacks.h"
#include "dialects/TestDialect.h"
#include "dialects/TestOps.h"
#include "dialects/TestTypes.h"
#include "dialects/VersionedDialect.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <cstdint>

namespace quor::test {

/// Loads the `test`, `versioned` and `res` dialects into `context`.
void loadTestDialects(QuorContext &context);

/// The loaded dialects; loadTestDialects must have run.
TestDialect &getTestDialect(QuorContext &context);
VersionedDialect &getVersionedDialect(QuorContext &context);
ResourceDialect &getResourceDialect(QuorContext &context);

/// `#test.num` from plain values: the wide integer gets the signless integer
/// type of its width, the float the float type of its semantics (every
/// format but the double-double).
NumAttr makeNum(QuorContext &context, uint64_t unsignedValue, int64_t signedValue,
                const APInt &wide, const APFloat &fp, bool flag);
/// `#test.blob` with the bytes of the given strings.
BlobAttr makeBlob(QuorContext &context, StringRef label, StringRef owned, StringRef unowned);
/// `#test.ref` and `#res.handle` referring to the `res` resource `key`,
/// created as a declaration when new.
RefAttr makeRef(QuorContext &context, StringRef key);
ResourceHandleAttr makeResourceHandle(QuorContext &context, StringRef key);

/// A new `builtin.module` at the unknown location, with `builder` set to
/// append to its body.
OwningOpRef<ModuleOp> createModule(QuorContext &context, OpBuilder &builder);

} // namespace quor::test

#endif
