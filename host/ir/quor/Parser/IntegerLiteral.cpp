#include "quor/Parser/IntegerLiteral.h"

#include <bit>

namespace quor::detail {

std::optional<uint64_t> parseSmallDecimal(StringRef digits) {
  if (digits.empty() || digits.size() > 18)
    return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

FailureOr<APInt> parseIntegerLiteral(unsigned width, StringRef text) {
  StringRef digits = text;
  bool negative = digits.consume_front("-");
  std::optional<uint64_t> magnitude = parseSmallDecimal(digits);
  if (!magnitude || width == 0 || width > APInt::MaxBitWidth)
    return APInt::fromString(width, text, 0);
  // The same bounds as for any literal: the magnitude takes at most `width`
  // bits, and all of them only for the most negative value.
  unsigned activeBits = static_cast<unsigned>(std::bit_width(*magnitude));
  if (activeBits > width || (activeBits == width && negative && !std::has_single_bit(*magnitude)))
    return failure();
  APInt value(width, *magnitude);
  if (negative && *magnitude != 0)
    value.negate();
  return value;
}

} // namespace quor::detail
