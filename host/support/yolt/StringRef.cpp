//===- StringRef.cpp - Searching in byte strings --------------------------===//

#include "yolt/StringRef.h"

#include <algorithm>
#include <bitset>

using namespace yolt;

namespace {
std::bitset<256> charSet(StringRef chars) {
  std::bitset<256> set;
  // The unsigned type maps bytes from 0x80 up to 128..255 instead of negative indexes.
  for (unsigned char c : chars)
    set.set(c);
  return set;
}
} // namespace

size_t StringRef::find(StringRef needle, size_t from) const {
  // The first test keeps the subtraction from wrapping. With Length 5 and from 3, a needle of 3
  // bytes exceeds the 2 that remain.
  if (from > Length || needle.Length > Length - from)
    return npos;
  // An empty needle matches right at `from`, even at the end of the string.
  if (needle.empty())
    return from;
  std::string_view haystack(Data, Length);
  size_t at = haystack.find(std::string_view(needle.Data, needle.Length), from);
  return at == std::string_view::npos ? npos : at;
}

size_t StringRef::rfind(StringRef needle) const {
  if (needle.Length > Length)
    return npos;
  // The last place an empty needle matches is the end.
  if (needle.empty())
    return Length;
  size_t at = std::string_view(Data, Length).rfind(std::string_view(needle.Data, needle.Length));
  return at == std::string_view::npos ? npos : at;
}

size_t StringRef::find_first_of(StringRef chars, size_t from) const {
  std::bitset<256> set = charSet(chars);
  for (size_t i = from; i < Length; ++i)
    if (set.test(static_cast<unsigned char>(Data[i])))
      return i;
  return npos;
}

size_t StringRef::find_first_not_of(StringRef chars, size_t from) const {
  std::bitset<256> set = charSet(chars);
  for (size_t i = from; i < Length; ++i)
    if (!set.test(static_cast<unsigned char>(Data[i])))
      return i;
  return npos;
}

size_t StringRef::find_last_not_of(StringRef chars, size_t from) const {
  std::bitset<256> set = charSet(chars);
  // `i` is one past the first byte to inspect, as the loop decrements before reading: from = 2
  // starts at Data[2]. A `from` beyond the end, such as npos, starts at the last byte.
  size_t i = from < Length ? from + 1 : Length;
  while (i != 0)
    if (!set.test(static_cast<unsigned char>(Data[--i])))
      return i;
  return npos;
}

size_t StringRef::count(char c) const { return std::count(begin(), end(), c); }
