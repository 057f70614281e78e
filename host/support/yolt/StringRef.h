//===- StringRef.h - Non-owning reference to a byte string ------*- C++ -*-===//

#ifndef YOLT_STRINGREF_H
#define YOLT_STRINGREF_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace yolt {

// Gives a non-owning view of a byte string whose slicing, trimming and splitting return further
// views into the same bytes. Prefix and suffix tests build on equals, the ordering operators on
// compare, and the cutting methods on substr, which clamps its range. Searches return an index or
// npos, and trim and split test for npos before they cut. The viewed bytes must outlive each view
// and need not end in a NUL.
class StringRef;
// Declared ahead of the class because the std::hash specialization at the end of this header calls
// it.
uint32_t hashString(StringRef s);

/// A pointer and a length into bytes owned elsewhere. Comparisons are
/// bytewise (unsigned bytes), shorter strings ordering before their
/// extensions.
class StringRef {
public:
  static constexpr size_t npos = ~size_t(0);

  using iterator = const char *;
  using const_iterator = const char *;
  using size_type = size_t;
  using value_type = char;

  constexpr StringRef() = default;
  // Rejects a literal nullptr at compile time; a const char * variable that happens to be null
  // still compiles and gives the empty string.
  StringRef(std::nullptr_t) = delete;
  // The length stops at the first NUL, so bytes with embedded NULs need the pointer and length
  // constructor.
  constexpr StringRef(const char *str)
      : Data(str), Length(str ? std::char_traits<char>::length(str) : 0) {}
  constexpr StringRef(const char *data, size_t length) : Data(data), Length(length) {}
  // A view of a temporary string dangles once the full expression ends.
  StringRef(const std::string &str) : Data(str.data()), Length(str.size()) {}
  constexpr StringRef(std::string_view str) : Data(str.data()), Length(str.size()) {}

  constexpr const char *data() const { return Data; }
  constexpr size_t size() const { return Length; }
  constexpr bool empty() const { return Length == 0; }
  constexpr iterator begin() const { return Data; }
  constexpr iterator end() const { return Data + Length; }
  const unsigned char *bytes_begin() const { return reinterpret_cast<const unsigned char *>(Data); }
  const unsigned char *bytes_end() const { return bytes_begin() + Length; }

  constexpr char operator[](size_t index) const {
    assert(index < Length && "index out of range");
    return Data[index];
  }
  constexpr char front() const {
    assert(!empty());
    return Data[0];
  }
  constexpr char back() const {
    assert(!empty());
    return Data[Length - 1];
  }

  // The length test keeps a null Data, as in a default-constructed view, away from the std::string
  // constructor.
  std::string str() const { return Length ? std::string(Data, Length) : std::string(); }
  constexpr operator std::string_view() const { return std::string_view(Data, Length); }

  /// Bytewise three-way comparison: negative, zero or positive.
  int compare(StringRef rhs) const {
    // Length decides only when the common part ties: "ab" against "abc" compares 2 equal bytes,
    // then gives -1 because 2 < 3.
    size_t common = Length < rhs.Length ? Length : rhs.Length;
    // An empty side may have a null pointer, which memcmp does not accept even for zero bytes.
    if (common)
      if (int diff = std::memcmp(Data, rhs.Data, common))
        return diff < 0 ? -1 : 1;
    if (Length == rhs.Length)
      return 0;
    return Length < rhs.Length ? -1 : 1;
  }
  bool equals(StringRef rhs) const {
    // Lengths are compared first, so memcmp stays within both strings.
    return Length == rhs.Length &&
           (Length == 0 || Data == rhs.Data || std::memcmp(Data, rhs.Data, Length) == 0);
  }

  bool starts_with(StringRef prefix) const {
    // The length test must come first, or the temporary view would run past the end of this
    // string.
    return Length >= prefix.Length && StringRef(Data, prefix.Length).equals(prefix);
  }
  bool starts_with(char c) const { return !empty() && front() == c; }
  bool ends_with(StringRef suffix) const {
    return Length >= suffix.Length &&
           StringRef(Data + Length - suffix.Length, suffix.Length).equals(suffix);
  }
  bool ends_with(char c) const { return !empty() && back() == c; }
  bool contains(StringRef other) const { return find(other) != npos; }
  bool contains(char c) const { return find(c) != npos; }

  size_t find(char c, size_t from = 0) const {
    // Also keeps Length - from from wrapping and a null Data away from memchr.
    if (from >= Length)
      return npos;
    const void *hit = std::memchr(Data + from, static_cast<unsigned char>(c), Length - from);
    return hit ? static_cast<const char *>(hit) - Data : npos;
  }
  size_t find(StringRef needle, size_t from = 0) const;
  size_t rfind(char c, size_t from = npos) const {
    // `from` is inclusive: with Length 5 and from 2, i starts at 3 and index 2 is examined first.
    // Testing against Length before adding 1 keeps npos from wrapping to 0.
    size_t i = from < Length ? from + 1 : Length;
    while (i != 0)
      if (Data[--i] == c)
        return i;
    return npos;
  }
  size_t rfind(StringRef needle) const;
  size_t find_first_of(StringRef chars, size_t from = 0) const;
  size_t find_first_not_of(StringRef chars, size_t from = 0) const;
  size_t find_last_not_of(StringRef chars, size_t from = npos) const;
  size_t count(char c) const;

  /// The bytes from `start`, at most `n` of them; `start` past the end gives
  /// the empty string.
  constexpr StringRef substr(size_t start, size_t n = npos) const {
    // Clamping `start` first keeps Length - start from wrapping. With Length 5, start 3 and n =
    // npos, rest is 2 and the last two bytes are returned.
    start = start < Length ? start : Length;
    size_t rest = Length - start;
    return StringRef(Data + start, n < rest ? n : rest);
  }
  /// The bytes in [start, end), clamped to the string.
  constexpr StringRef slice(size_t start, size_t end) const {
    start = start < Length ? start : Length;
    end = end < Length ? end : Length;
    // An `end` before `start` gives an empty view at `start`, not a wrapped length.
    return StringRef(Data + start, end > start ? end - start : 0);
  }
  constexpr StringRef drop_front(size_t n = 1) const {
    assert(n <= Length && "dropping more than the string holds");
    return substr(n);
  }
  constexpr StringRef drop_back(size_t n = 1) const {
    assert(n <= Length && "dropping more than the string holds");
    return substr(0, Length - n);
  }
  constexpr StringRef take_front(size_t n = 1) const { return substr(0, n); }
  constexpr StringRef take_back(size_t n = 1) const {
    // The first branch also guards the subtraction: with Length 5, n = 2 drops 3 bytes, while n =
    // 8 returns the whole string.
    return n >= Length ? *this : drop_front(Length - n);
  }

  /// Strips `prefix` and returns true when the string starts with it.
  bool consume_front(StringRef prefix) {
    // On a mismatch the view is left unchanged. An empty prefix matches and returns true without
    // removing anything.
    if (!starts_with(prefix))
      return false;
    *this = drop_front(prefix.size());
    return true;
  }
  bool consume_back(StringRef suffix) {
    if (!ends_with(suffix))
      return false;
    *this = drop_back(suffix.size());
    return true;
  }

  StringRef ltrim(StringRef chars = " \t\n\v\f\r") const {
    size_t start = find_first_not_of(chars);
    // npos means that all bytes are in `chars`, or that there are none; the result is then an
    // empty view at the end of the string.
    return start == npos ? substr(Length) : substr(start);
  }
  StringRef rtrim(StringRef chars = " \t\n\v\f\r") const {
    // This is the index of the last byte to keep, hence the + 1 below: for "ab  " it is 1, and two
    // bytes remain.
    size_t last = find_last_not_of(chars);
    return last == npos ? substr(0, 0) : substr(0, last + 1);
  }
  StringRef trim(StringRef chars = " \t\n\v\f\r") const { return ltrim(chars).rtrim(chars); }

  /// Splits at the first `separator`: the part before it and the part after
  /// it; without one, the whole string and the empty string.
  std::pair<StringRef, StringRef> split(char separator) const {
    // "a=b=c" split at '=' gives "a" and "b=c". A trailing separator and a missing one both leave
    // the second part empty, so emptiness alone does not tell whether the separator was found.
    size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {substr(0, at), substr(at + 1)};
  }
  std::pair<StringRef, StringRef> split(StringRef separator) const {
    size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {substr(0, at), substr(at + separator.size())};
  }
  /// Splits at the last `separator`.
  std::pair<StringRef, StringRef> rsplit(char separator) const {
    // "a.b.c" split at '.' gives "a.b" and "c". Without a separator the whole string is still the
    // first part, not the second.
    size_t at = rfind(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {substr(0, at), substr(at + 1)};
  }

private:
  // May be null when Length is 0, so check the length before passing it to a mem function.
  const char *Data = nullptr;
  size_t Length = 0;
};

inline bool operator==(StringRef lhs, StringRef rhs) { return lhs.equals(rhs); }
inline bool operator!=(StringRef lhs, StringRef rhs) { return !lhs.equals(rhs); }
inline bool operator<(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) < 0; }
inline bool operator<=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) <= 0; }
inline bool operator>(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) > 0; }
inline bool operator>=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) >= 0; }

inline std::string &operator+=(std::string &buffer, StringRef s) {
  return buffer.append(s.data(), s.size());
}

} // namespace yolt

// Equality compares contents, so hashString must give equal bytes equal values wherever they are
// stored.
template <> struct std::hash<yolt::StringRef> {
  size_t operator()(yolt::StringRef s) const { return yolt::hashString(s); }
};

#endif // YOLT_STRINGREF_H
