//===- Twine.h - Concatenated message text ----------------------*- C++ -*-===//

#ifndef YOLT_TWINE_H
#define YOLT_TWINE_H

#include "yolt/StringRef.h"

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace yolt {

class raw_ostream;

/// Text built from pieces, for messages: strings, characters and integers
/// (in decimal) convert to it implicitly and join with `+`. The text is
/// assembled eagerly.
class Twine {
public:
  Twine() = default;
  Twine(const char *str) : Text(str ? str : "") {}
  Twine(StringRef str) : Text(str.str()) {}
  Twine(const std::string &str) : Text(str) {}
  Twine(std::string &&str) : Text(std::move(str)) {}
  Twine(std::string_view str) : Text(str) {}
  Twine(char c) : Text(1, c) {}
  template <std::integral I>
  requires(!std::is_same_v<I, char> && !std::is_same_v<I, bool>) Twine(I value)
      : Text(std::to_string(value)) {}

  std::string str() const { return Text; }
  StringRef getText() const { return Text; }
  bool isTriviallyEmpty() const { return Text.empty(); }
  void print(raw_ostream &os) const;

  Twine concat(const Twine &suffix) const { return Twine(Text + suffix.Text); }

private:
  std::string Text;
};

inline Twine operator+(const Twine &lhs, const Twine &rhs) { return lhs.concat(rhs); }
inline Twine operator+(const char *lhs, StringRef rhs) { return Twine(lhs).concat(rhs); }
inline Twine operator+(StringRef lhs, const char *rhs) { return Twine(lhs).concat(rhs); }

raw_ostream &operator<<(raw_ostream &os, const Twine &text);

} // namespace yolt

#endif // YOLT_TWINE_H
