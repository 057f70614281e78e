// Builds a small module through the host API and writes it as a bytecode file:
//
//   "builtin.module"() ({
//     %n = "demo.constant"() {value = 10 : i32} : () -> i32 loc("demo.quor":2:3)
//     "demo.loop"(%n) ({
//     ^body(%i : i32 loc("demo.quor":3:9)):
//       %s = "demo.add"(%i, %n) : (i32, i32) -> i32 loc("demo.quor":4:5)
//       "demo.yield"(%s) : (i32) -> () loc("demo.quor":5:5)
//     }) {weights = dense_resource<weights> : i32} : (i32) -> () loc("demo.quor":3:3)
//   }) : () -> ()
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <array>
#include <cstdio>
#include <system_error>

using namespace quor;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }

  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<> module(ModuleOp::create(builder.getUnknownLoc()).getOperation());
  builder.setInsertionPointToEnd(ModuleOp(module.get()).getBody());
  Type i32 = builder.getI32Type();

  OperationState constant(builder.getFileLineColLoc("demo.quor", 2, 3), "demo.constant");
  constant.addAttribute("value", builder.getI32IntegerAttr(10));
  constant.addType(i32);
  Value n = builder.create(constant)->getResult(0);

  // The loop's body data lives in a builtin blob resource, referenced in place.
  static const std::array<char, 16> weights = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  auto *builtin = context.getOrLoadDialect<BuiltinDialect>();
  AsmDialectResourceHandle handle = builtin->getOrCreateResource("weights");
  builtin->setBlob(handle, weights, /*alignment=*/4, /*copy=*/false);

  OperationState loop(builder.getFileLineColLoc("demo.quor", 3, 3), "demo.loop");
  loop.addOperand(n);
  loop.addAttribute("weights", DenseResourceElementsAttr::get(handle, i32));
  loop.addRegion();
  Operation *loopOp = builder.create(loop);

  Block *bodyBlock = builder.createBlock(&loopOp->getRegion(0), {i32},
                                         {builder.getFileLineColLoc("demo.quor", 3, 9)});
  builder.setInsertionPointToEnd(bodyBlock);
  OperationState add(builder.getFileLineColLoc("demo.quor", 4, 5), "demo.add");
  add.addOperand(bodyBlock->getArgument(0));
  add.addOperand(n);
  add.addType(i32);
  Value sum = builder.create(add)->getResult(0);
  OperationState yield(builder.getFileLineColLoc("demo.quor", 5, 5), "demo.yield");
  yield.addOperand(sum);
  builder.create(yield);

  std::error_code error;
  yolt::raw_fd_ostream os(argv[1], error);
  if (error) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  BytecodeWriterConfig config("write_module example");
  if (failed(writeBytecodeToFile(module.get(), os, config)))
    return 1;
  os.close();
  if (os.has_error()) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], os.error().message().c_str());
    return 1;
  }
  std::printf("wrote %s: %llu bytes\n", argv[1], static_cast<unsigned long long>(os.tell()));
  return 0;
}
