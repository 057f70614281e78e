//===- function_ref.h - Non-owning reference to a callable ------*- C++ -*-===//

#ifndef YOLT_FUNCTION_REF_H
#define YOLT_FUNCTION_REF_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace yolt {

template <class Fn> class function_ref;

/// A reference to a callable that it does not own: two words, no allocation.
/// It must not outlive the callable, so it suits parameters, not storage.
template <class Ret, class... Params> class function_ref<Ret(Params...)> {
public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}

  template <class Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, function_ref> &&
           std::is_invocable_r_v<Ret, Callable &, Params...>) function_ref(Callable &&callable)
      : Callback(callbackFn<std::remove_reference_t<Callable>>) {
    if constexpr (std::is_function_v<std::remove_reference_t<Callable>>)
      Target = reinterpret_cast<void *>(&callable);
    else
      Target = const_cast<void *>(static_cast<const void *>(std::addressof(callable)));
  }

  Ret operator()(Params... params) const {
    return Callback(Target, std::forward<Params>(params)...);
  }
  explicit operator bool() const { return Callback != nullptr; }

private:
  template <class Callable> static Ret callbackFn(void *target, Params... params) {
    if constexpr (std::is_function_v<Callable>)
      return (*reinterpret_cast<Callable *>(target))(std::forward<Params>(params)...);
    else
      return (*static_cast<Callable *>(target))(std::forward<Params>(params)...);
  }

  Ret (*Callback)(void *, Params...) = nullptr;
  void *Target = nullptr;
};

} // namespace yolt

#endif // YOLT_FUNCTION_REF_H
