// A program built against the installed library: it writes an empty module.
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <system_error>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  quor::QuorContext context;
  quor::OpBuilder builder(&context);
  quor::OwningOpRef<> module(quor::ModuleOp::create(builder.getUnknownLoc()).getOperation());
  std::error_code error;
  yolt::raw_fd_ostream os(argv[1], error);
  if (error)
    return 1;
  quor::BytecodeWriterConfig config("consumer");
  return quor::failed(quor::writeBytecodeToFile(module.get(), os, config)) ? 1 : 0;
}
