// The plugin's entry point: quor-bytecode calls it on every context it
// creates when started with --load-dialect-plugin.
#include "GeoDialect.h"

#include "quor/IR/QuorContext.h"
#include "quor/Tool/DialectPlugin.h"

extern "C" void quorRegisterDialects(quor::QuorContext &context) {
  context.getOrLoadDialect<geo::GeoDialect>();
}
