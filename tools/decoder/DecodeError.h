#ifndef QUOR_TOOLS_DECODER_DECODEERROR_H
#define QUOR_TOOLS_DECODER_DECODEERROR_H

#include "bytes/ByteReadError.h"

namespace quor::tool {

/// Why a file could not be decoded: the absolute file offset of the offending
/// byte and a message that names the field.
using DecodeError = bytes::ByteReadError;

} // namespace quor::tool

#endif
