/*
 * Checks the options, loads the `gen` dialect and passes control to the generator of the requested
 * shape; also turns shapes into names and back. Rejected options give null before any IR is built.
 * The checks run whatever the shape, so a `usesPerValue` of 1 stops a `Flat` request too.
 */
#include "generators/IRGenerators.h"

#include "generators/GeneratorDialect.h"
#include "generators/ShapeBuilder.h"

#include "quor/IR/Diagnostics.h"
#include "yolt/ErrorHandling.h"

namespace quor::gen {

StringRef getShapeName(Shape shape) {
  switch (shape) {
  case Shape::Flat:
    return "flat";
  case Shape::Nested:
    return "nested";
  case Shape::Attrs:
    return "attrs";
  case Shape::UseLists:
    return "uselists";
  case Shape::Blob:
    return "blob";
  case Shape::Functions:
    return "functions";
  }
  YOLT_UNREACHABLE("unknown shape");
}

std::optional<Shape> parseShape(StringRef name) {
  // Looks for an exact, case-sensitive match in `kAllShapes`, so a shape left out of that array
  // cannot be parsed.
  for (Shape shape : kAllShapes)
    if (getShapeName(shape) == name)
      return shape;
  return std::nullopt;
}

OwningOpRef<> generate(Shape shape, uint64_t n, QuorContext &context, GeneratorOptions options) {
  Location unknown = UnknownLoc::get(&context);
  if (options.operandWindow == 0) {
    emitError(unknown, "the operand window must hold at least one value");
    return {};
  }
  if (options.usesPerValue < 2) {
    emitError(unknown,
              "each shared value needs at least two uses, not " + Twine(options.usesPerValue));
    return {};
  }
  // A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32. Zero
  // would pass that test and so is checked by itself.
  if (options.blobAlignment == 0 || (options.blobAlignment & (options.blobAlignment - 1))) {
    emitError(unknown,
              "the blob alignment must be a power of two, not " + Twine(options.blobAlignment));
    return {};
  }

  // Loaded before the generators ask for operation names, so that `gen.func` is registered with
  // its trait by then.
  context.getOrLoadDialect<GeneratorDialect>();
  ShapeBuilder builder(context, options);
  switch (shape) {
  case Shape::Flat:
    return generateFlat(builder, n);
  case Shape::Nested:
    return generateNested(builder, n);
  case Shape::Attrs:
    return generateAttrs(builder, n);
  case Shape::UseLists:
    return generateUseLists(builder, n);
  case Shape::Blob:
    return generateBlob(builder, n);
  case Shape::Functions:
    return generateFunctions(builder, n);
  }
  YOLT_UNREACHABLE("unknown shape");
}

} // namespace quor::gen
