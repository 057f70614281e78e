#ifndef QUOR_SHARED_GENERATORS_GENERATORDIALECT_H
#define QUOR_SHARED_GENERATORS_GENERATORDIALECT_H

#include "generators/MappedBuffer.h"

#include "quor/IR/Dialect.h"

#include <vector>

namespace quor::gen {

/// `gen.func`: the one operation that the dialect registers, a function whose
/// body may use only its own values (it has the isolated-from-above trait).
/// Every other `gen.*` operation stays unregistered.
class FuncOp {
public:
  static StringRef getOperationName() { return "gen.func"; }
};

/// The dialect `gen` of the generated IR. Besides `gen.func` it keeps the
/// memory of the blobs that builtin resources of the IR refer to without
/// copying, so that the memory lives exactly as long as the context.
class GeneratorDialect : public Dialect {
public:
  explicit GeneratorDialect(QuorContext *context);
  ~GeneratorDialect() override;

  static StringRef getDialectNamespace() { return "gen"; }

  /// Takes ownership of `buffer` until the context is destroyed and returns
  /// its bytes.
  MutableArrayRef<char> adoptBuffer(MappedBuffer buffer);

private:
  std::vector<MappedBuffer> buffers;
};

} // namespace quor::gen

#endif
