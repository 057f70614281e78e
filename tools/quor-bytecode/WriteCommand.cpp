#include "Commands.h"

#include <iostream>

namespace quor::tool {

int runWrite(const WriteOptions &) {
  std::cerr << "quor-bytecode write: not available in this build\n";
  return 2;
}

int runFormat(const FormatOptions &) {
  std::cerr << "quor-bytecode format: not available in this build\n";
  return 2;
}

} // namespace quor::tool
