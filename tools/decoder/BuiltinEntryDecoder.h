#ifndef QUOR_TOOLS_DECODER_BUILTINENTRYDECODER_H
#define QUOR_TOOLS_DECODER_BUILTINENTRYDECODER_H

#include "ByteReader.h"
#include "BytecodeFile.h"
#include "CustomEntryDecoder.h"

#include <optional>
#include <string>

namespace quor::tool {

/// Turns a compact entry of the builtin dialect back into the attribute,
/// location or type text that the IR prints for it. Nested entries resolve
/// through `context` by number and `dense_resource` references through the
/// builtin dialect's resource entries. Anything the encoding cannot hold
/// (an unknown code, a value wider than its type, dictionary names out of
/// order, a reference to something without text, ...) gives nothing, with
/// the reason reported through `reader`.
std::optional<std::string> decodeBuiltinEntry(EntryKind kind, ByteReader &reader,
                                              CustomEntryContext &context);

} // namespace quor::tool

#endif
