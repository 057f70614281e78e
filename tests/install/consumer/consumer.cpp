// A program built against the installed libraries: it writes an empty
// module, reads the file back and checks that it writes the same bytes.
#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <system_error>
#include <vector>

namespace {
// Used for both writes with the same producer string, since a different one could change the bytes
// being compared.
bool writeTo(quor::Operation *op, std::vector<char> &bytes) {
  yolt::raw_vector_ostream os(bytes);
  quor::BytecodeWriterConfig config("consumer");
  return quor::succeeded(quor::writeBytecodeToFile(op, os, config));
}
} // namespace

int main(int argc, char **argv) {
  // Exit code 2 marks wrong usage; failures of the libraries or of the output file return 1.
  if (argc != 2)
    return 2;
  quor::QuorContext context;
  quor::OpBuilder builder(&context);
  quor::OwningOpRef<> module(quor::ModuleOp::create(builder.getUnknownLoc()).getOperation());
  std::vector<char> bytes;
  if (!writeTo(module.get(), bytes))
    return 1;

  quor::BytecodeReaderConfig readConfig(&context);
  std::string producer;
  quor::OwningOpRef<> read = quor::readBytecodeFile(bytes, readConfig, &producer);
  std::vector<char> again;
  // The order matters: the null check on `read` must come before read.get() is handed to the
  // second write.
  if (!quor::isBytecode(bytes) || !read || producer != "consumer" || !writeTo(read.get(), again) ||
      again != bytes)
    return 1;

  // The output file is opened after the round trip has succeeded, so a failed check leaves an
  // existing file untouched.
  std::error_code error;
  yolt::raw_fd_ostream os(argv[1], error);
  if (error)
    return 1;
  os.write(bytes.data(), bytes.size());
  return 0;
}
