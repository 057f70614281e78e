#ifndef QUOR_PARSER_INTEGERLITERAL_H
#define QUOR_PARSER_INTEGERLITERAL_H

#include "quor/IR/Support.h"
#include "yolt/APInt.h"

#include <cstdint>
#include <optional>

namespace quor::detail {

/// The value of `digits` when it is 1 to 18 decimal digits and nothing else,
/// so that it fits in 64 bits without any check; nothing otherwise. Most
/// numbers in textual IR (widths, line numbers, small constants) take this
/// path, which needs no big-number arithmetic.
std::optional<uint64_t> parseSmallDecimal(StringRef digits);

/// The integer literal `text` (decimal or `0x` hexadecimal, optionally
/// negative) as a value of `width` bits, as APInt::fromString reads it with
/// radix 0; failure when it does not fit.
FailureOr<APInt> parseIntegerLiteral(unsigned width, StringRef text);

} // namespace quor::detail

#endif
