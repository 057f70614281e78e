//===- ArrayRef.h - Non-owning reference to an array ------------*- C++ -*-===//

#ifndef YOLT_ARRAYREF_H
#define YOLT_ARRAYREF_H

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace yolt {

// Views a contiguous run of elements as a pointer and a length, so a function can accept vectors,
// arrays, lists or a single element without copying them. Implicit constructors capture the
// source's address and size once, and the slicing helpers build new views onto the same storage
// through slice(start, n). The mutable variant adds no fields: it hides the accessors with
// versions that give write access and takes its sources by non-const pointer or reference.
// SmallVectorImpl needs only a declaration here, because its members are used solely inside
// templates.
template <class T> class SmallVectorImpl;

/// A pointer and a length into elements owned elsewhere. Like StringRef, it
/// must not outlive the storage it refers to; in particular, one built from an
/// initializer list is only valid until the end of the full expression.
template <class T> class ArrayRef {
public:
  using value_type = T;
  using iterator = const T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using size_type = size_t;

  constexpr ArrayRef() = default;
  // Points at the argument itself, so a view of a temporary is valid only until the end of the
  // full expression.
  constexpr ArrayRef(const T &element) : Data(&element), Length(1) {}
  constexpr ArrayRef(const T *data, size_t length) : Data(data), Length(length) {}
  // The range is half-open: equal pointers give an empty view.
  constexpr ArrayRef(const T *begin, const T *end) : Data(begin), Length(end - begin) {}
  // Data and Length are read once. If the vector later reallocates, the view dangles; if it merely
  // grows in place, the view keeps its old length.
  template <class A> ArrayRef(const std::vector<T, A> &v) : Data(v.data()), Length(v.size()) {}
  ArrayRef(const SmallVectorImpl<T> &v) : Data(v.data()), Length(v.size()) {}
  template <size_t N> constexpr ArrayRef(const std::array<T, N> &a) : Data(a.data()), Length(N) {}
  // N counts every array element, so a view of the literal "abc" as char has length 4, terminator
  // included.
  template <size_t N> constexpr ArrayRef(const T (&a)[N]) : Data(a), Length(N) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// Referring to the list's array is the point; the class comment gives its
// lifetime.
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  // An empty list gives a null Data, just like a default-constructed view.
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : Data(list.begin() == list.end() ? nullptr : list.begin()), Length(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  /// An array of pointers converts to an array of pointers to const.
  template <class U>
  requires(std::is_pointer_v<T> &&std::is_convertible_v<U *const *, T const *>)
      ArrayRef(const ArrayRef<U *> &other)
      : Data(other.data()), Length(other.size()) {}

  constexpr const T *data() const { return Data; }
  constexpr size_t size() const { return Length; }
  constexpr bool empty() const { return Length == 0; }
  constexpr iterator begin() const { return Data; }
  // For a default view this is null plus zero, which C++ defines, so begin() equals end() and
  // loops do nothing.
  constexpr iterator end() const { return Data + Length; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  constexpr const T &operator[](size_t index) const {
    assert(index < Length && "index out of range");
    return Data[index];
  }
  constexpr const T &front() const {
    assert(!empty());
    return Data[0];
  }
  // The assert matters because Length - 1 wraps around when the view is empty.
  constexpr const T &back() const {
    assert(!empty());
    return Data[Length - 1];
  }

  /// The `n` elements from `start`.
  constexpr ArrayRef slice(size_t start, size_t n) const {
    assert(start + n <= Length && "slice out of range");
    // On five elements, slice(1, 3) covers elements 1 to 3, and slice(5, 0) is a valid empty view.
    return ArrayRef(Data + start, n);
  }
  constexpr ArrayRef slice(size_t start) const { return slice(start, Length - start); }
  constexpr ArrayRef drop_front(size_t n = 1) const { return slice(n); }
  constexpr ArrayRef drop_back(size_t n = 1) const {
    assert(n <= Length && "dropping more than the array holds");
    return slice(0, Length - n);
  }
  // Clamps instead of asserting: taking 8 of 5 elements returns the whole view, while drop_back(8)
  // would fail its assert.
  constexpr ArrayRef take_front(size_t n = 1) const { return n >= Length ? *this : slice(0, n); }
  constexpr ArrayRef take_back(size_t n = 1) const {
    // Taking the last 2 of 5 drops the first 3, which leaves elements 3 and 4.
    return n >= Length ? *this : drop_front(Length - n);
  }

  // Copies the elements, so the result may outlive the viewed storage.
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  // Implicit, so passing a view where a vector is expected allocates and copies.
  operator std::vector<T>() const { return vec(); }

  bool equals(ArrayRef rhs) const {
    // The lengths are compared first because this form of std::equal reads as many elements from
    // rhs as this view holds. Elements are compared with ==, so views of different storage can be
    // equal.
    return Length == rhs.Length && std::equal(begin(), end(), rhs.begin());
  }

private:
  const T *Data = nullptr;
  size_t Length = 0;
};

template <class T> bool operator==(ArrayRef<T> lhs, ArrayRef<T> rhs) { return lhs.equals(rhs); }
template <class T> bool operator!=(ArrayRef<T> lhs, ArrayRef<T> rhs) { return !lhs.equals(rhs); }
// Template deduction ignores implicit conversions, so a vector needs its own overload. It becomes
// a view in the call to equals, without copying elements.
template <class T> bool operator==(ArrayRef<T> lhs, const std::vector<T> &rhs) {
  return lhs.equals(rhs);
}
template <class T> bool operator==(ArrayRef<T> lhs, const SmallVectorImpl<T> &rhs) {
  return lhs.equals(rhs);
}

/// An ArrayRef whose elements may be modified in place.
template <class T> class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  using reverse_iterator = std::reverse_iterator<iterator>;

  constexpr MutableArrayRef() = default;
  constexpr MutableArrayRef(T &element) : ArrayRef<T>(element) {}
  constexpr MutableArrayRef(T *data, size_t length) : ArrayRef<T>(data, length) {}
  constexpr MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  // The base constructor would accept a const vector; the non-const reference here keeps read-only
  // vectors out, which the cast in data() relies on.
  template <class A> MutableArrayRef(std::vector<T, A> &v) : ArrayRef<T>(v) {}
  MutableArrayRef(SmallVectorImpl<T> &v) : ArrayRef<T>(v) {}
  template <size_t N> constexpr MutableArrayRef(std::array<T, N> &a) : ArrayRef<T>(a) {}
  template <size_t N> constexpr MutableArrayRef(T (&a)[N]) : ArrayRef<T>(a) {}

  // The base stores a pointer to const; the cast restores the write access the constructors were
  // given. Being const, this method shows that a const view still allows its elements to change.
  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  // Hides the base version rather than overriding it, so access through an ArrayRef reference
  // yields const elements.
  iterator begin() const { return data(); }
  iterator end() const { return data() + this->size(); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  T &operator[](size_t index) const {
    assert(index < this->size() && "index out of range");
    return data()[index];
  }
  T &front() const {
    assert(!this->empty());
    return data()[0];
  }
  T &back() const {
    assert(!this->empty());
    return data()[this->size() - 1];
  }

  // Redeclared because the base slices return ArrayRef, which would lose write access.
  MutableArrayRef slice(size_t start, size_t n) const {
    assert(start + n <= this->size() && "slice out of range");
    return MutableArrayRef(data() + start, n);
  }
  MutableArrayRef slice(size_t start) const { return slice(start, this->size() - start); }
  MutableArrayRef drop_front(size_t n = 1) const { return slice(n); }
  MutableArrayRef drop_back(size_t n = 1) const {
    assert(n <= this->size() && "dropping more than the array holds");
    return slice(0, this->size() - n);
  }
  // Clamps like the base version. take_back has no counterpart here, so calling it uses the
  // inherited one and yields a read-only ArrayRef.
  MutableArrayRef take_front(size_t n = 1) const { return n >= this->size() ? *this : slice(0, n); }
};

} // namespace yolt

#endif // YOLT_ARRAYREF_H
