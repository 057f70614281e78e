// Builds a small module, writes it as bytecode into memory, reads the bytes
// back into a new context and prints what was read.
#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
  // Declared outside the block because the bytes are all that passes from the writing context to
  // the reading one.
  std::vector<char> bytes;
  {
    quor::QuorContext context;
    quor::OpBuilder builder(&context);
    // Declared after the context, so the module is destroyed before the context it was built in.
    quor::OwningOpRef<> module(quor::ModuleOp::create(builder.getUnknownLoc()).getOperation());
    // Without this the builder would not place demo.constant inside the module body, and the
    // written module would lack it.
    builder.setInsertionPointToEnd(quor::ModuleOp(module.get()).getBody());

    quor::OperationState state(builder.getFileLineColLoc("demo.quor", 1, 1), "demo.constant");
    state.addAttribute("value", builder.getI32IntegerAttr(42));
    state.addType(builder.getI32Type());
    builder.create(state);

    yolt::raw_vector_ostream os(bytes);
    quor::BytecodeWriterConfig config("my-compiler 1.0");
    if (quor::failed(quor::writeBytecodeToFile(module.get(), os, config)))
      return 1; // the diagnostic went to the context's handler
  }

  quor::QuorContext context;
  quor::BytecodeReaderConfig config(&context);
  std::string producer;
  quor::BytecodeReadError error;
  // On success producer receives the string given to the writer's config, here "my-compiler 1.0";
  // on failure the result is null and error holds the offset and message.
  quor::OwningOpRef<> root = quor::readBytecodeFile(bytes, config, &producer, &error);
  if (!root) {
    std::fprintf(stderr, "offset %llu: %s\n", static_cast<unsigned long long>(error.offset),
                 error.message.c_str());
    return 1;
  }
  std::printf("%zu bytes, written by %s:\n", bytes.size(), producer.c_str());
  // The header goes through stdio and the IR through yolt::outs(), so flushing here keeps the
  // header first.
  std::fflush(stdout);
  root->print(yolt::outs());
  yolt::outs().flush();
  return 0;
}
