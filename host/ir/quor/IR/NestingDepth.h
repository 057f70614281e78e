#ifndef QUOR_IR_NESTINGDEPTH_H
#define QUOR_IR_NESTINGDEPTH_H

#include "yolt/ArrayRef.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quor {

/// The deepest nesting of attributes, types and locations within one
/// another that the IR library, the writer and the reader handle. The
/// nesting depth of an attribute, type or location is 0 when it holds no
/// other attribute or type, and otherwise one more than the depth of the
/// deepest one it holds: `i32`, `"s"`, `[]` and `loc(unknown)` are 0,
/// `7 : i32`, `[unit]` and `loc("a":1:1)` (which holds its file name) are 1,
/// `[[7 : i32]]` is 3. The parser refuses text that builds anything deeper,
/// the printer prints a marker in its place and reports an error, the writer
/// refuses to write IR that holds it and the reader refuses a file that
/// does, so everything that one of them accepts, the others accept too.
/// The bound exists because printing, writing and reading recurse over this
/// nesting (dialects print and encode what they hold through calls back into
/// the host). At 1024 levels a release build writes in about 350 KiB of
/// stack and prints in about 200 KiB, well inside the 8 MiB that a main
/// thread and a default thread get on Linux.
inline constexpr unsigned kMaxNestingDepth = 1024;

namespace detail {

/// How deep the attributes and types that one part of a storage key holds
/// nest: 0 when it holds none, else one more than the depth of the deepest.
/// Attribute, type and location handles and NamedAttribute specialize it
/// where they are defined; pairs, tuples, optionals and arrays of parts are
/// looked into here. Any other part holds nothing.
template <class T, class = void> struct KeyNestingDepth {
  static constexpr bool kHoldsEntities = false;
  static unsigned get(const T &) { return 0; }
};

template <class T> unsigned getKeyNestingDepth(const T &part) {
  return KeyNestingDepth<T>::get(part);
}

template <class A, class B> struct KeyNestingDepth<std::pair<A, B>> {
  static constexpr bool kHoldsEntities =
      KeyNestingDepth<A>::kHoldsEntities || KeyNestingDepth<B>::kHoldsEntities;
  static unsigned get(const std::pair<A, B> &pair) {
    return std::max(getKeyNestingDepth(pair.first), getKeyNestingDepth(pair.second));
  }
};

template <class... Ts> struct KeyNestingDepth<std::tuple<Ts...>> {
  static constexpr bool kHoldsEntities = (KeyNestingDepth<Ts>::kHoldsEntities || ...);
  static unsigned get(const std::tuple<Ts...> &tuple) {
    return std::apply(
        [](const Ts &...parts) {
          unsigned depth = 0;
          ((depth = std::max(depth, getKeyNestingDepth(parts))), ...);
          return depth;
        },
        tuple);
  }
};

template <class T> struct KeyNestingDepth<std::optional<T>> {
  static constexpr bool kHoldsEntities = KeyNestingDepth<T>::kHoldsEntities;
  static unsigned get(const std::optional<T> &part) { return part ? getKeyNestingDepth(*part) : 0; }
};

template <class T> struct KeyNestingDepth<yolt::ArrayRef<T>> {
  static constexpr bool kHoldsEntities = KeyNestingDepth<T>::kHoldsEntities;
  static unsigned get(yolt::ArrayRef<T> parts) {
    // Arrays of plain data, such as the bytes of a blob, are not walked.
    unsigned depth = 0;
    if constexpr (kHoldsEntities)
      for (const T &part : parts)
        depth = std::max(depth, getKeyNestingDepth(part));
    return depth;
  }
};

} // namespace detail
} // namespace quor

#endif
