#ifndef QUOR_PARSER_PARSEDSPANMEMO_H
#define QUOR_PARSER_PARSEDSPANMEMO_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <array>
#include <cstdint>

namespace quor::detail {

/// Remembers the text of bracketed attributes and types that parsed (a
/// dictionary, an array, a function type) with what they produced, so that
/// the same text met again (the attribute dictionary or the signature that
/// most operations of a file share) is taken as a whole: one comparison of
/// bytes instead of lexing, parsing and uniquing its parts again.
///
/// Only text whose parse depends on nothing but the text may be kept: no
/// dialect form and no resource. The parse also depends on how deep it
/// starts, which is part of the key, as is what was asked for. Spans are
/// short, so a lookup costs a few comparisons of a bounded length.
class ParsedSpanMemo {
public:
  /// The longest span kept.
  static constexpr size_t kMaxSpanSize = 256;

  struct Key {
    /// What was asked for, as the parser numbers it.
    uint8_t goal;
    bool isSignature;
    unsigned openLevels;
  };
  struct Result {
    /// The end of the span in the text being parsed; null when none fits.
    const char *end = nullptr;
    Attribute attr;
    Type type;
  };

  /// A span kept for `key` that the text [start, bufferEnd) begins with,
  /// with nothing after it that would lengthen its last token.
  Result lookup(const char *start, const char *bufferEnd, Key key);
  /// Keeps the span [start, end) of the text that ends at `bufferEnd`,
  /// which parsed to `attr` or `type`.
  void insert(const char *start, const char *end, const char *bufferEnd, Key key, Attribute attr,
              Type type);

private:
  static constexpr unsigned kIndexBits = 8;
  static constexpr unsigned kWays = 4;
  struct Entry {
    const char *text = nullptr;
    uint32_t size = 0;
    Key key{};
    Attribute attr;
    Type type;
  };
  using Bucket = std::array<Entry, kWays>;

  static unsigned getIndex(const char *start, const char *bufferEnd, Key key);

  std::array<Bucket, 1u << kIndexBits> buckets;
};

} // namespace quor::detail

#endif
