/*
 * Looks up and stores parse results in small buckets chosen by a hash of the key and the first
 * bytes of the text. A lookup compares the whole span and moves a hit to the front of its bucket;
 * an insert pushes out the entry at the back. Entries point into the parsed text instead of
 * copying it, so that text must outlive the memo's use.
 */
#include "quor/Parser/ParsedSpanMemo.h"

#include <algorithm>
#include <cstring>

namespace quor::detail {

namespace {
bool sameKey(ParsedSpanMemo::Key lhs, ParsedSpanMemo::Key rhs) {
  return lhs.goal == rhs.goal && lhs.isSignature == rhs.isSignature &&
         lhs.openLevels == rhs.openLevels;
}

/// Whether a token that ends with `last` stops there whatever `next` is.
bool endsToken(char last, char next) {
  if (last == ')' || last == ']' || last == '}' || last == '>' || last == '"')
    return true;
  // A kept `() -> i32` must not match the start of `() -> i320`, whose last token is longer.
  bool continues = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                   (next >= '0' && next <= '9') || next == '_' || next == '$' || next == '.';
  return !continues;
}
} // namespace

unsigned ParsedSpanMemo::getIndex(const char *start, const char *bufferEnd, Key key) {
  uint64_t prefix = 0;
  // Fewer than eight bytes may remain, and the rest stay zero.
  std::memcpy(&prefix, start, std::min<size_t>(sizeof(prefix), bufferEnd - start));
  uint64_t hash =
      (prefix ^ (uint64_t(key.goal) << 1 | key.isSignature) ^ (uint64_t(key.openLevels) << 8)) *
      0x9E3779B97F4A7C15ull;
  return static_cast<unsigned>(hash >> (64 - kIndexBits));
}

ParsedSpanMemo::Result ParsedSpanMemo::lookup(const char *start, const char *bufferEnd, Key key) {
  Bucket &bucket = buckets[getIndex(start, bufferEnd, key)];
  size_t available = static_cast<size_t>(bufferEnd - start);
  for (unsigned way = 0; way != kWays; ++way) {
    const Entry &entry = bucket[way];
    // The size is compared first so that memcmp cannot read past the buffer.
    if (!entry.text || !sameKey(entry.key, key) || entry.size > available ||
        std::memcmp(start, entry.text, entry.size) != 0)
      continue;
    const char *end = start + entry.size;
    if (end != bufferEnd && !endsToken(end[-1], *end))
      continue;
    Result result{end, entry.attr, entry.type};
    // The entry moves to the front, so shared spans outlive passing ones.
    std::rotate(bucket.begin(), bucket.begin() + way, bucket.begin() + way + 1);
    return result;
  }
  return {};
}

void ParsedSpanMemo::insert(const char *start, const char *end, const char *bufferEnd, Key key,
                            Attribute attr, Type type) {
  size_t size = static_cast<size_t>(end - start);
  if (size == 0 || size > kMaxSpanSize)
    return;
  Bucket &bucket = buckets[getIndex(start, bufferEnd, key)];
  // Brings the last entry, the least recently used, to the front to be overwritten.
  std::rotate(bucket.begin(), bucket.end() - 1, bucket.end());
  bucket.front() = {start, static_cast<uint32_t>(size), key, attr, type};
}

} // namespace quor::detail
