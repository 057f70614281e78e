/*
 * Reads each listed bytecode file and reports every failure, going on after a bad file so one run
 * covers them all.
 */
#include "BytecodeInput.h"
#include "Commands.h"

#include <iostream>
#include <string>

namespace quor::tool {

int runVerify(const VerifyOptions &options) {
  int status = 0;
  for (const std::string &path : options.inputs) {
    BytecodeInput input;
    std::string problem;
    if (!input.read("verify", path, problem)) {
      std::cerr << problem << '\n';
      status = 1;
    }
  }
  return status;
}

} // namespace quor::tool
