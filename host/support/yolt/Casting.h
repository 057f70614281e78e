//===- Casting.h - Checked casts between related kinds ----------*- C++ -*-===//
//
// isa, cast and dyn_cast for two kinds of operands:
//  - pointers to classes, tested with the target's `static bool classof(const
//    Base *)` (a pointer to the target or to a class derived from it always
//    matches);
//  - value handles (attributes, types, values), which provide the members
//    `isa<U>()`, `cast<U>()` and `dyn_cast<U>()` and are null-testable.
//
//===----------------------------------------------------------------------===//

#ifndef YOLT_CASTING_H
#define YOLT_CASTING_H

#include <cassert>
#include <type_traits>

namespace yolt {

namespace detail {
template <class From, class To>
concept ValueHandle = !std::is_pointer_v<From> && requires(const From &x) {
  { x.template isa<To>() } -> std::convertible_to<bool>;
  x.template cast<To>();
  x.template dyn_cast<To>();
};

template <class To, class From> bool isaPointer(From *x) {
  assert(x && "isa on a null pointer");
  if constexpr (std::is_base_of_v<To, std::remove_cv_t<From>>)
    return true;
  else
    return To::classof(x);
}

template <class To, class From>
using CastPointer = std::conditional_t<std::is_const_v<From>, const To *, To *>;
} // namespace detail

template <class To, class... More, class From> bool isa(From *x) {
  return (detail::isaPointer<To>(x) || ... || detail::isaPointer<More>(x));
}
template <class To, class... More, class From>
requires detail::ValueHandle<From, To>
bool isa(const From &x) { return (x.template isa<To>() || ... || x.template isa<More>()); }

template <class To, class From> detail::CastPointer<To, From> cast(From *x) {
  assert(isa<To>(x) && "cast to an unrelated kind");
  return static_cast<detail::CastPointer<To, From>>(x);
}
template <class To, class From>
requires detail::ValueHandle<From, To> To cast(const From &x) { return x.template cast<To>(); }

template <class To, class From> detail::CastPointer<To, From> dyn_cast(From *x) {
  return isa<To>(x) ? static_cast<detail::CastPointer<To, From>>(x) : nullptr;
}
template <class To, class From>
requires detail::ValueHandle<From, To> To dyn_cast(const From &x) {
  return x.template dyn_cast<To>();
}

template <class To, class... More, class From> bool isa_and_nonnull(From *x) {
  return x && isa<To, More...>(x);
}
template <class To, class... More, class From>
requires detail::ValueHandle<From, To>
bool isa_and_nonnull(const From &x) { return static_cast<bool>(x) && isa<To, More...>(x); }

template <class To, class From> detail::CastPointer<To, From> dyn_cast_or_null(From *x) {
  return x ? dyn_cast<To>(x) : nullptr;
}
template <class To, class From>
requires detail::ValueHandle<From, To> To dyn_cast_or_null(const From &x) {
  return static_cast<bool>(x) ? x.template dyn_cast<To>() : To();
}

template <class To, class From> detail::CastPointer<To, From> cast_or_null(From *x) {
  return x ? cast<To>(x) : nullptr;
}

} // namespace yolt

#endif // YOLT_CASTING_H
