#ifndef QUOR_TOOLS_DECODER_BYTEREADER_H
#define QUOR_TOOLS_DECODER_BYTEREADER_H

#include "DecodeError.h"
#include "bytes/ByteReader.h"

namespace quor::tool {

// The decoder reads through the checked cursor that it shares with the
// reader library; the sections and their constants stay its own.
using bytes::ByteReader;
using bytes::countOf;
using bytes::numbered;

} // namespace quor::tool

#endif
