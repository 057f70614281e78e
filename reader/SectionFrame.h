#ifndef QUOR_READER_SECTIONFRAME_H
#define QUOR_READER_SECTIONFRAME_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "reader/FileSpan.h"
#include "reader/SectionId.h"

#include <functional>
#include <optional>
#include <string>

namespace quor::bytecode::reader {

/// Reads the frame of the section at the reader's position, which must be
/// `expected`: the ID byte (bit 7 announces an alignment field), the content
/// length, the alignment and its 0xCB fill, counted from the first byte of
/// the file. Returns a reader over the content; `owner` makes the text
/// ("of operation 3") that completes the section's name in messages.
std::optional<bytes::ByteReader> readSectionFrame(bytes::ByteReader &reader, SectionId expected,
                                                  std::function<std::string()> owner = {});
/// The same, giving the content as bytes kept for later, for a section whose
/// content is read later or not at all.
std::optional<FileSpan> readSectionContent(bytes::ByteReader &reader, SectionId expected,
                                           std::function<std::string()> owner);

} // namespace quor::bytecode::reader

#endif
