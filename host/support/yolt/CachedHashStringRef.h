//===- CachedHashStringRef.h - String reference with its hash ---*- C++ -*-===//

#ifndef YOLT_CACHEDHASHSTRINGREF_H
#define YOLT_CACHEDHASHSTRINGREF_H

#include "yolt/DenseMapInfo.h"
#include "yolt/ErrorHandling.h"
#include "yolt/StringRef.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace yolt {

/// A string reference that carries its hash, so that tables keyed by it hash
/// each string once and compare hashes before bytes. The length is 32 bits:
/// longer strings are rejected as a fatal error rather than truncated.
class CachedHashStringRef {
public:
  explicit CachedHashStringRef(StringRef s)
      : CachedHashStringRef(s, DenseMapInfo<StringRef, void>::getHashValue(s)) {}
  CachedHashStringRef(StringRef s, uint32_t hash)
      : P(s.data()), Size(checkedSize(s.size())), Hash(hash) {}

  StringRef val() const { return StringRef(P, Size); }
  const char *data() const { return P; }
  uint32_t size() const { return Size; }
  uint32_t hash() const { return Hash; }

  friend bool operator==(const CachedHashStringRef &lhs, const CachedHashStringRef &rhs) {
    return lhs.Hash == rhs.Hash && lhs.Size == rhs.Size &&
           (lhs.Size == 0 || std::memcmp(lhs.P, rhs.P, lhs.Size) == 0);
  }
  friend bool operator!=(const CachedHashStringRef &lhs, const CachedHashStringRef &rhs) {
    return !(lhs == rhs);
  }

private:
  static uint32_t checkedSize(size_t size) {
    if (size > std::numeric_limits<uint32_t>::max())
      report_fatal_error("string of 4 GiB or more in a cached-hash string reference");
    return static_cast<uint32_t>(size);
  }

  const char *P;
  uint32_t Size;
  uint32_t Hash;
};

template <> struct DenseMapInfo<CachedHashStringRef> {
  static CachedHashStringRef getEmptyKey() {
    return CachedHashStringRef(DenseMapInfo<StringRef>::getEmptyKey(), 0);
  }
  static CachedHashStringRef getTombstoneKey() {
    return CachedHashStringRef(DenseMapInfo<StringRef>::getTombstoneKey(), 1);
  }
  static unsigned getHashValue(const CachedHashStringRef &s) { return s.hash(); }
  static bool isEqual(const CachedHashStringRef &lhs, const CachedHashStringRef &rhs) {
    return lhs.hash() == rhs.hash() && DenseMapInfo<StringRef>::isEqual(lhs.val(), rhs.val());
  }
};

} // namespace yolt

#endif // YOLT_CACHEDHASHSTRINGREF_H
