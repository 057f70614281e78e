#ifndef QUOR_READER_SECTIONFRAME_H
#define QUOR_READER_SECTIONFRAME_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "reader/SectionId.h"

#include <optional>
#include <string_view>

namespace quor::bytecode::reader {

/// Reads the frame of the section at the reader's position, which must be
/// `expected`: the ID byte (bit 7 announces an alignment field), the content
/// length, the alignment and its 0xCB fill, counted from the first byte of
/// the file. Returns a reader over the content; `owner` ("of operation 3")
/// completes the message when another section stands there.
std::optional<bytes::ByteReader> readSectionFrame(bytes::ByteReader &reader, SectionId expected,
                                                  std::string_view owner = {});

} // namespace quor::bytecode::reader

#endif
