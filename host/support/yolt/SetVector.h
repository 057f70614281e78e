//===- SetVector.h - Set that iterates in insertion order -------*- C++ -*-===//

#ifndef YOLT_SETVECTOR_H
#define YOLT_SETVECTOR_H

#include "yolt/ArrayRef.h"
#include "yolt/DenseSet.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace yolt {

/// A set whose elements sit in a vector in the order of their first
/// insertion, with a hash set for membership.
template <class T, class Set = DenseSet<T>> class SetVector {
  using Vector = std::vector<T>;

public:
  using value_type = T;
  using iterator = typename Vector::const_iterator;
  using const_iterator = typename Vector::const_iterator;
  using reverse_iterator = typename Vector::const_reverse_iterator;

  SetVector() = default;
  template <std::input_iterator It> SetVector(It first, It last) { insert(first, last); }

  /// Appends `value` unless present; true when it was appended.
  bool insert(const T &value) {
    if (!Members.insert(value).second)
      return false;
    Elements.push_back(value);
    return true;
  }
  template <std::input_iterator It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  size_t count(const T &value) const { return Members.count(value); }
  bool contains(const T &value) const { return Members.contains(value); }
  size_t size() const { return Elements.size(); }
  bool empty() const { return Elements.empty(); }

  iterator begin() const { return Elements.begin(); }
  iterator end() const { return Elements.end(); }
  reverse_iterator rbegin() const { return Elements.rbegin(); }
  reverse_iterator rend() const { return Elements.rend(); }

  const T &operator[](size_t index) const {
    assert(index < Elements.size() && "index out of range");
    return Elements[index];
  }
  const T &front() const { return Elements.front(); }
  const T &back() const { return Elements.back(); }
  ArrayRef<T> getArrayRef() const { return Elements; }

  void pop_back() {
    Members.erase(Elements.back());
    Elements.pop_back();
  }
  T pop_back_val() {
    T value = Elements.back();
    pop_back();
    return value;
  }
  /// Removes `value`, keeping the order of the others; linear in the size.
  bool remove(const T &value) {
    if (!Members.erase(value))
      return false;
    Elements.erase(std::find(Elements.begin(), Elements.end(), value));
    return true;
  }
  void clear() {
    Members.clear();
    Elements.clear();
  }

  /// Hands the elements over in order, leaving the set empty.
  Vector takeVector() {
    Members.clear();
    return std::move(Elements);
  }

private:
  Set Members;
  Vector Elements;
};

} // namespace yolt

#endif // YOLT_SETVECTOR_H
