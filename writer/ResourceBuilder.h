#ifndef QUOR_WRITER_RESOURCEBUILDER_H
#define QUOR_WRITER_RESOURCEBUILDER_H

#include "writer/InternalHeader.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/Support.h"

#include <cstdint>

namespace quor::bytecode::detail {

class EncodingEmitter;
class EncodingFailure;
class StringSectionBuilder;

/// Receives the entries of the resource providers while the resource section
/// is written: each entry's data goes into the data emitter, then the entry
/// is handed to `recordEntry`, which measures its data from the emitter's
/// size. With `elideData` only the entries are recorded.
class ResourceBuilder final : public AsmResourceBuilder {
public:
  using RecordEntryFn = function_ref<void(StringRef key, AsmResourceEntryKind kind)>;

  ResourceBuilder(EncodingEmitter &emitter, StringSectionBuilder &stringSection,
                  RecordEntryFn recordEntry, bool elideData, EncodingFailure &encodingFailure)
      : emitter(emitter), stringSection(stringSection), recordEntry(recordEntry),
        elideData(elideData), encodingFailure(encodingFailure) {}
  ~ResourceBuilder() override;

  void buildBool(StringRef key, bool value) override;
  void buildString(StringRef key, StringRef value) override;
  /// The bytes are referenced until the file has been copied out. An
  /// alignment that is not a power of two (0 and 1 mean none) cannot be kept
  /// by the framing and is recorded as a failure.
  void buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) override;

private:
  EncodingEmitter &emitter;
  StringSectionBuilder &stringSection;
  RecordEntryFn recordEntry;
  bool elideData;
  EncodingFailure &encodingFailure;
};

} // namespace quor::bytecode::detail

#endif
