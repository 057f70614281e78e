/*
 * Holds the settings of a read in an Impl that the reader uses directly. Setters store into it and
 * getters return what is stored; parsers and callbacks are taken over, callbacks staying in the
 * order attached.
 */
#include "reader/BytecodeReaderConfigImpl.h"

using namespace quor;

BytecodeReaderConfig::BytecodeReaderConfig(QuorContext *context)
    : impl(std::make_unique<Impl>(context)) {}

// Takes the other configuration's state and leaves its pointer null, so none of the other's
// getters or setters may be called afterwards.
BytecodeReaderConfig::BytecodeReaderConfig(BytecodeReaderConfig &&other)
    : impl(std::move(other.impl)) {}

BytecodeReaderConfig::~BytecodeReaderConfig() = default;

QuorContext *BytecodeReaderConfig::getContext() const { return impl->context; }

// A parser whose name is already attached replaces the earlier one in its place, so there is at
// most one parser per name.
void BytecodeReaderConfig::attachResourceParser(std::unique_ptr<AsmResourceParser> parser) {
  for (std::unique_ptr<AsmResourceParser> &existing : impl->resourceParsers) {
    if (existing->getName() == parser->getName()) {
      existing = std::move(parser);
      return;
    }
  }
  impl->resourceParsers.push_back(std::move(parser));
}

// Only the pointer is kept: the map stays the caller's and must outlive its use here.
void BytecodeReaderConfig::setFallbackResourceMap(FallbackAsmResourceMap *map) {
  impl->fallbackResourceMap = map;
}

FallbackAsmResourceMap *BytecodeReaderConfig::getFallbackResourceMap() const {
  return impl->fallbackResourceMap;
}

void BytecodeReaderConfig::attachAttributeCallback(
    std::unique_ptr<AttrTypeBytecodeReader<Attribute>> callback) {
  impl->attributeCallbacks.push_back(std::move(callback));
}

void BytecodeReaderConfig::attachTypeCallback(
    std::unique_ptr<AttrTypeBytecodeReader<Type>> callback) {
  impl->typeCallbacks.push_back(std::move(callback));
}

void BytecodeReaderConfig::setLazyLoading(bool lazy) { impl->lazyLoading = lazy; }

bool BytecodeReaderConfig::isLazyLoading() const { return impl->lazyLoading; }

void BytecodeReaderConfig::setBufferOutlivesIR(bool outlives) { impl->bufferOutlivesIR = outlives; }

bool BytecodeReaderConfig::doesBufferOutliveIR() const { return impl->bufferOutlivesIR; }

void BytecodeReaderConfig::setBufferName(StringRef name) { impl->bufferName = name.str(); }

StringRef BytecodeReaderConfig::getBufferName() const { return impl->bufferName; }
