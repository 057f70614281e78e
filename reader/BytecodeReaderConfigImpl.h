#ifndef QUOR_READER_BYTECODEREADERCONFIGIMPL_H
#define QUOR_READER_BYTECODEREADERCONFIGIMPL_H

#include "reader/InternalHeader.h"

#include "quor/Bytecode/BytecodeReader.h"

#include <memory>
#include <string>
#include <vector>

namespace quor {

/// The state behind a BytecodeReaderConfig, read directly by the reader.
struct BytecodeReaderConfig::Impl {
  explicit Impl(QuorContext *context) : context(context) {}

  /// The parser of the external group of that name, if any.
  AsmResourceParser *getResourceParser(StringRef name) const {
    for (const std::unique_ptr<AsmResourceParser> &parser : resourceParsers)
      if (parser->getName() == name)
        return parser.get();
    return nullptr;
  }

  QuorContext *context;
  std::vector<std::unique_ptr<AsmResourceParser>> resourceParsers;
  FallbackAsmResourceMap *fallbackResourceMap = nullptr;
  std::vector<std::unique_ptr<AttrTypeBytecodeReader<Attribute>>> attributeCallbacks;
  std::vector<std::unique_ptr<AttrTypeBytecodeReader<Type>>> typeCallbacks;
  bool lazyLoading = false;
  bool bufferOutlivesIR = false;
  std::string bufferName = "<bytecode>";
};

} // namespace quor

#endif
