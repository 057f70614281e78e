//===- IteratorAdaptor.h - Forward iterators over iterators -----*- C++ -*-===//

#ifndef YOLT_ITERATORADAPTOR_H
#define YOLT_ITERATORADAPTOR_H

namespace yolt {

/// The stepping and comparison of a forward iterator `Derived` that walks
/// another iterator, `WrappedIt`, and only changes what an element is.
template <class Derived, class WrappedIt> class IteratorAdaptor {
public:
  Derived &operator++() {
    ++It;
    return static_cast<Derived &>(*this);
  }
  Derived operator++(int) {
    Derived old = static_cast<Derived &>(*this);
    ++It;
    return old;
  }
  friend bool operator==(const Derived &lhs, const Derived &rhs) {
    return lhs.getWrapped() == rhs.getWrapped();
  }

  const WrappedIt &getWrapped() const { return It; }

protected:
  IteratorAdaptor() = default;
  explicit IteratorAdaptor(WrappedIt it) : It(it) {}

  WrappedIt It;
};

} // namespace yolt

#endif // YOLT_ITERATORADAPTOR_H
