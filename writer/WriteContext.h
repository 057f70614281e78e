#ifndef QUOR_WRITER_WRITECONTEXT_H
#define QUOR_WRITER_WRITECONTEXT_H

#include "writer/InternalHeader.h"

#include "writer/BytecodeWriterConfigImpl.h"
#include "writer/DialectWriter.h"
#include "writer/FormatVersion.h"

#include <cstdint>

namespace quor::bytecode::detail {

class EncodingEmitter;
class EncodingFailure;
class IRNumberingState;
class StringSectionBuilder;

/// What every section writer of one write shares: the version and its gates,
/// the settings, the numbering, the string table and the failure slot.
struct WriteContext {
  WriteContext(const BytecodeWriterConfig::Impl &config, const IRNumberingState &numbering,
               StringSectionBuilder &strings, EncodingFailure &failure)
      : version(config.desiredVersion), config(config), numbering(numbering), strings(strings),
        failure(failure) {}

  /// Whether the file being written has what `gate` names.
  bool has(VersionGate gate) const { return isOpen(gate, version); }

  /// The payload writer that encoders, property encoders and version hooks
  /// write through into `emitter`.
  DialectWriter makeDialectWriter(EncodingEmitter &emitter) const {
    return DialectWriter(version, emitter, numbering, strings, config.dialectVersionMap, failure);
  }

  int64_t version;
  const BytecodeWriterConfig::Impl &config;
  const IRNumberingState &numbering;
  StringSectionBuilder &strings;
  /// The first payload that could not be encoded faithfully.
  EncodingFailure &failure;
};

} // namespace quor::bytecode::detail

#endif
