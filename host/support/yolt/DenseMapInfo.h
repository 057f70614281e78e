//===- DenseMapInfo.h - Key traits of DenseMap and DenseSet -----*- C++ -*-===//

#ifndef YOLT_DENSEMAPINFO_H
#define YOLT_DENSEMAPINFO_H

#include "yolt/Hashing.h"
#include "yolt/StringRef.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace yolt {

/// Describes a key type to the open-addressing tables: two reserved values
/// that are never used as keys (the marks of empty and erased buckets), a hash
/// and an equality. Specialize it for each key type.
template <class T, class Enable = void> struct DenseMapInfo;

template <class T> struct DenseMapInfo<T *> {
  // Values in the top page of the address space, never a real object address.
  static T *getEmptyKey() { return reinterpret_cast<T *>(~uintptr_t(0) << 12); }
  static T *getTombstoneKey() { return reinterpret_cast<T *>(~uintptr_t(1) << 12); }
  static unsigned getHashValue(const T *ptr) { return static_cast<unsigned>(hashPointer(ptr)); }
  static bool isEqual(const T *lhs, const T *rhs) { return lhs == rhs; }
};

/// Integers reserve their two largest values.
template <class T>
struct DenseMapInfo<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr T getEmptyKey() { return std::numeric_limits<T>::max(); }
  static constexpr T getTombstoneKey() { return std::numeric_limits<T>::max() - 1; }
  static unsigned getHashValue(T value) {
    return static_cast<unsigned>(hashInteger(static_cast<uint64_t>(value)));
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};

template <class T> struct DenseMapInfo<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  static constexpr T getEmptyKey() {
    return static_cast<T>(DenseMapInfo<Underlying>::getEmptyKey());
  }
  static constexpr T getTombstoneKey() {
    return static_cast<T>(DenseMapInfo<Underlying>::getTombstoneKey());
  }
  static unsigned getHashValue(T value) {
    return DenseMapInfo<Underlying>::getHashValue(static_cast<Underlying>(value));
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};

template <class A, class B> struct DenseMapInfo<std::pair<A, B>> {
  using Pair = std::pair<A, B>;
  static Pair getEmptyKey() {
    return Pair(DenseMapInfo<A>::getEmptyKey(), DenseMapInfo<B>::getEmptyKey());
  }
  static Pair getTombstoneKey() {
    return Pair(DenseMapInfo<A>::getTombstoneKey(), DenseMapInfo<B>::getTombstoneKey());
  }
  static unsigned getHashValue(const Pair &pair) {
    return static_cast<unsigned>(hashCombine(DenseMapInfo<A>::getHashValue(pair.first),
                                             DenseMapInfo<B>::getHashValue(pair.second)));
  }
  static bool isEqual(const Pair &lhs, const Pair &rhs) {
    return DenseMapInfo<A>::isEqual(lhs.first, rhs.first) &&
           DenseMapInfo<B>::isEqual(lhs.second, rhs.second);
  }
};

/// Strings compare by content; the reserved keys are recognised by their
/// pointer, which no real string has.
template <> struct DenseMapInfo<StringRef, void> {
  static StringRef getEmptyKey() {
    return StringRef(reinterpret_cast<const char *>(~uintptr_t(0)), 0);
  }
  static StringRef getTombstoneKey() {
    return StringRef(reinterpret_cast<const char *>(~uintptr_t(1)), 0);
  }
  static unsigned getHashValue(StringRef s) { return hashString(s); }
  static bool isEqual(StringRef lhs, StringRef rhs) {
    if (isReserved(lhs) || isReserved(rhs))
      return lhs.data() == rhs.data();
    return lhs == rhs;
  }

private:
  static bool isReserved(StringRef s) {
    return s.data() == getEmptyKey().data() || s.data() == getTombstoneKey().data();
  }
};

} // namespace yolt

#endif // YOLT_DENSEMAPINFO_H
