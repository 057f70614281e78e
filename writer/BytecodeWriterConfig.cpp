/*
 * Holds the settings of a bytecode write in a separately allocated Impl, which the writer later
 * reads directly. Callbacks and printers are handed over by ownership and appended to lists, so
 * they keep the order in which they were attached. The setters only store what they get, and a
 * setting that cannot be written is reported by the write itself.
 */
#include "quor/Bytecode/BytecodeWriter.h"

#include "writer/BytecodeWriterConfigImpl.h"

using namespace quor;

StringRef BytecodeWriterConfig::defaultProducer() { return "QuorBytecodeWriter 0.1.0"; }

// The producer text is referenced rather than copied, so it must outlive this config and each
// write that uses it.
BytecodeWriterConfig::BytecodeWriterConfig(StringRef producer)
    : impl(std::make_unique<Impl>(producer)) {}

// Delegating first creates the Impl that the printers are then moved into.
BytecodeWriterConfig::BytecodeWriterConfig(FallbackAsmResourceMap &map, StringRef producer)
    : BytecodeWriterConfig(producer) {
  attachFallbackResourcePrinter(map);
}

// Defaulted here, where Impl is a complete type. The moved-from config is left without an Impl, so
// its setters and getters must not be called afterwards.
BytecodeWriterConfig::BytecodeWriterConfig(BytecodeWriterConfig &&other) = default;

BytecodeWriterConfig::~BytecodeWriterConfig() = default;

void BytecodeWriterConfig::attachAttributeCallback(
    std::unique_ptr<AttrTypeBytecodeWriter<Attribute>> callback) {
  impl->attributeWriterCallbacks.push_back(std::move(callback));
}

void BytecodeWriterConfig::attachTypeCallback(
    std::unique_ptr<AttrTypeBytecodeWriter<Type>> callback) {
  impl->typeWriterCallbacks.push_back(std::move(callback));
}

void BytecodeWriterConfig::attachResourcePrinter(std::unique_ptr<AsmResourcePrinter> printer) {
  impl->resourcePrinters.push_back(std::move(printer));
}

void BytecodeWriterConfig::attachFallbackResourcePrinter(FallbackAsmResourceMap &map) {
  // Binding by reference lets each printer be moved out of its slot; they land behind printers
  // attached earlier.
  for (std::unique_ptr<AsmResourcePrinter> &printer : map.getPrinters())
    impl->resourcePrinters.push_back(std::move(printer));
}

// The view points into the list itself, so attaching another callback may invalidate it.
ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>>
BytecodeWriterConfig::getAttributeWriterCallbacks() const {
  return impl->attributeWriterCallbacks;
}

ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Type>>>
BytecodeWriterConfig::getTypeWriterCallbacks() const {
  return impl->typeWriterCallbacks;
}

void BytecodeWriterConfig::setElideResourceDataFlag(bool shouldElideResourceData) {
  impl->elideResourceData = shouldElideResourceData;
}

void BytecodeWriterConfig::setElideLocations(bool shouldElideLocations) {
  impl->elideLocations = shouldElideLocations;
}

bool BytecodeWriterConfig::shouldElideLocations() const { return impl->elideLocations; }

// Any value is accepted; BytecodeWriter::checkWritable does the range check. A version of -1, for
// example, becomes a huge unsigned number there and is refused.
void BytecodeWriterConfig::setDesiredBytecodeVersion(int64_t bytecodeVersion) {
  impl->desiredVersion = bytecodeVersion;
}

int64_t BytecodeWriterConfig::getDesiredBytecodeVersion() const { return impl->desiredVersion; }

const yolt::StringMap<std::unique_ptr<DialectVersion>> &
BytecodeWriterConfig::getDialectVersionMap() const {
  return impl->dialectVersionMap;
}

// Can be const because only the object behind the pointer changes, not the pointer.
void BytecodeWriterConfig::setDialectVersion(StringRef dialectName,
                                             std::unique_ptr<DialectVersion> dialectVersion) const {
  // The first version set for a name stays; a later object dies with the
  // parameter at the end of this call.
  impl->dialectVersionMap.try_emplace(dialectName, std::move(dialectVersion));
}
