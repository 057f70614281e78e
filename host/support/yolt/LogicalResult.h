//===- LogicalResult.h - Success or failure of an operation -----*- C++ -*-===//
//
// Operations that can fail return a LogicalResult instead of throwing; a
// FailureOr<T> carries a value on success.
//
//===----------------------------------------------------------------------===//

#ifndef YOLT_LOGICALRESULT_H
#define YOLT_LOGICALRESULT_H

#include <cassert>
#include <optional>
#include <utility>

namespace yolt {

class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }

  bool succeeded() const { return isSuccess; }
  bool failed() const { return !isSuccess; }

private:
  explicit LogicalResult(bool isSuccess) : isSuccess(isSuccess) {}

  bool isSuccess;
};

inline LogicalResult success(bool isSuccess = true) { return LogicalResult::success(isSuccess); }
inline LogicalResult failure(bool isFailure = true) { return LogicalResult::failure(isFailure); }
inline bool succeeded(LogicalResult result) { return result.succeeded(); }
inline bool failed(LogicalResult result) { return result.failed(); }

/// A value on success, nothing on failure. Built implicitly from a T or from a
/// failed LogicalResult; converts to LogicalResult, so the free succeeded() and
/// failed() apply to it directly.
template <class T> class [[nodiscard]] FailureOr {
public:
  FailureOr(LogicalResult result) {
    assert(result.failed() && "success must carry a value");
    (void)result;
  }
  FailureOr(const T &value) : storage(value) {}
  FailureOr(T &&value) : storage(std::move(value)) {}
  template <class U>
  requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, LogicalResult> &&
           !std::is_same_v<std::decay_t<U>, FailureOr>) FailureOr(U &&value)
      : storage(std::in_place, std::forward<U>(value)) {}

  operator LogicalResult() const { return LogicalResult::success(storage.has_value()); }

  bool has_value() const { return storage.has_value(); }

  T &value() & {
    assert(storage && "no value in a failed result");
    return *storage;
  }
  const T &value() const & {
    assert(storage && "no value in a failed result");
    return *storage;
  }
  T &&value() && {
    assert(storage && "no value in a failed result");
    return std::move(*storage);
  }

  T &operator*() & { return value(); }
  const T &operator*() const & { return value(); }
  T &&operator*() && { return std::move(*this).value(); }
  T *operator->() { return &value(); }
  const T *operator->() const { return &value(); }

private:
  std::optional<T> storage;
};

} // namespace yolt

#endif // YOLT_LOGICALRESULT_H
