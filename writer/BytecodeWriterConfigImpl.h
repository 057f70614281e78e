#ifndef QUOR_WRITER_BYTECODEWRITERCONFIGIMPL_H
#define QUOR_WRITER_BYTECODEWRITERCONFIGIMPL_H

#include "writer/InternalHeader.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "writer/FormatVersion.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quor {

/// The state behind a BytecodeWriterConfig, read directly by the writer.
/// Members are destroyed in reverse order: the printers first, then the type
/// and attribute callbacks, then the dialect version objects.
struct BytecodeWriterConfig::Impl {
  explicit Impl(StringRef producer) : producer(producer) {}

  /// The newest format version unless the caller asks for another.
  int64_t desiredVersion = bytecode::detail::kLatestVersion;
  bool elideResourceData = false;
  bool elideLocations = false;
  yolt::StringMap<std::unique_ptr<DialectVersion>> dialectVersionMap;
  /// Referenced, not copied.
  StringRef producer;
  std::vector<std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>> attributeWriterCallbacks;
  std::vector<std::unique_ptr<AttrTypeBytecodeWriter<Type>>> typeWriterCallbacks;
  std::vector<std::unique_ptr<AsmResourcePrinter>> resourcePrinters;
};

} // namespace quor

#endif
