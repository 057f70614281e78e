//===- SmallVector.h - Vector with inline storage ---------------*- C++ -*-===//

#ifndef YOLT_SMALLVECTOR_H
#define YOLT_SMALLVECTOR_H

#include "yolt/ArrayRef.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace yolt {

/// The size-erased part of a SmallVector: every operation, over a buffer that
/// is either the owning SmallVector's inline storage or a heap block.
/// Functions taking a vector by reference take a SmallVectorImpl<T>& so that
/// they accept any inline size.
template <class T> class SmallVectorImpl {
public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // A by-value copy would need inline storage of its own, which this class does not hold. The
  // constructors of SmallVector start empty on their own storage and then assign.
  SmallVectorImpl(const SmallVectorImpl &) = delete;

  // Elements are destroyed wherever they live, but only a heap block is freed, because the inline
  // storage is part of the owning object.
  ~SmallVectorImpl() {
    destroyRange(begin(), end());
    if (!isSmall())
      deallocate(Begin, Capacity);
  }

  size_t size() const { return Size; }
  size_t capacity() const { return Capacity; }
  bool empty() const { return Size == 0; }
  size_t max_size() const { return size_t(-1) / sizeof(T); }

  T *data() { return Begin; }
  const T *data() const { return Begin; }
  iterator begin() { return Begin; }
  const_iterator begin() const { return Begin; }
  iterator end() { return Begin + Size; }
  const_iterator end() const { return Begin + Size; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  T &operator[](size_t index) {
    assert(index < Size && "index out of range");
    return Begin[index];
  }
  const T &operator[](size_t index) const {
    assert(index < Size && "index out of range");
    return Begin[index];
  }
  T &front() {
    assert(!empty());
    return Begin[0];
  }
  const T &front() const {
    assert(!empty());
    return Begin[0];
  }
  T &back() {
    assert(!empty());
    return Begin[Size - 1];
  }
  const T &back() const {
    assert(!empty());
    return Begin[Size - 1];
  }

  void push_back(const T &value) {
    // Slots from Size up to Capacity are raw memory, so the element is constructed in place rather
    // than assigned.
    if (Size < Capacity) {
      ::new (static_cast<void *>(end())) T(value);
      // Size grows after the construction, so a constructor that throws leaves the vector as it
      // was.
      ++Size;
      return;
    }
    growAndEmplaceBack(value);
  }
  void push_back(T &&value) {
    if (Size < Capacity) {
      ::new (static_cast<void *>(end())) T(std::move(value));
      ++Size;
      return;
    }
    growAndEmplaceBack(std::move(value));
  }
  template <class... Args> T &emplace_back(Args &&...args) {
    if (Size < Capacity) {
      ::new (static_cast<void *>(end())) T(std::forward<Args>(args)...);
      ++Size;
      return back();
    }
    return growAndEmplaceBack(std::forward<Args>(args)...);
  }
  void pop_back() {
    assert(!empty() && "pop_back on an empty vector");
    // With Size lowered first, end() points at the element being removed.
    --Size;
    end()->~T();
  }
  T pop_back_val() {
    T result = std::move(back());
    pop_back();
    return result;
  }

  template <std::input_iterator It> void append(It first, It last) {
    if constexpr (std::is_same_v<std::remove_cv_t<It>, T *> ||
                  std::is_same_v<std::remove_cv_t<It>, const T *>) {
      // A range inside this vector must survive the reallocation.
      size_t n = last - first;
      // std::less orders pointers even when they belong to unrelated blocks, which the built-in
      // comparison does not promise. The range counts as internal when `first` lies in [begin(),
      // end()).
      if (n && !std::less<const T *>()(first, begin()) && std::less<const T *>()(first, end())) {
        // The offset is taken before reserve() can free the old block. With `first` at begin() +
        // 2, copying resumes from element 2 of the new block.
        size_t offset = first - begin();
        reserve(Size + n);
        std::uninitialized_copy_n(begin() + offset, n, end());
      } else {
        reserve(Size + n);
        std::uninitialized_copy_n(first, n, end());
      }
      Size += n;
    } else if constexpr (std::forward_iterator<It>) {
      // A forward range can be walked twice, so it is counted first and the vector grows at most
      // once.
      size_t n = std::distance(first, last);
      reserve(Size + n);
      std::uninitialized_copy(first, last, end());
      Size += n;
    } else {
      // A single-pass range would be used up by counting it, so its elements are added one at a
      // time and the vector may grow several times.
      for (; first != last; ++first)
        emplace_back(*first);
    }
  }
  void append(size_t n, const T &value) {
    if (Size + n > Capacity) {
      // `value` may be an element of this vector, and reserve() is about to destroy the old
      // elements, so it is copied first.
      T copy(value);
      reserve(Size + n);
      std::uninitialized_fill_n(end(), n, copy);
    } else {
      // Nothing moves when the room suffices, so `value` can be read directly even if it is an
      // element here.
      std::uninitialized_fill_n(end(), n, value);
    }
    Size += n;
  }
  void append(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  void append(ArrayRef<T> values) { append(values.begin(), values.end()); }

  iterator insert(const_iterator pos, const T &value) { return emplaceAt(pos, value); }
  iterator insert(const_iterator pos, T &&value) { return emplaceAt(pos, std::move(value)); }
  template <class... Args> iterator emplace(const_iterator pos, Args &&...args) {
    return emplaceAt(pos, std::forward<Args>(args)...);
  }
  iterator insert(const_iterator pos, size_t n, const T &value) {
    // The position is kept as an index because growing would leave `pos` pointing into a freed
    // block.
    size_t index = pos - begin();
    assert(index <= Size && "insertion point out of range");
    T copy(value);
    size_t oldSize = Size;
    append(n, copy);
    std::rotate(begin() + index, begin() + oldSize, end());
    return begin() + index;
  }
  template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last) {
    size_t index = pos - begin();
    assert(index <= Size && "insertion point out of range");
    size_t oldSize = Size;
    append(first, last);
    // The new elements are appended and then rotated into place. Inserting x, y at index 1 of a,
    // b, c gives a, b, c, x, y, and the rotation by oldSize = 3 makes it a, x, y, b, c.
    std::rotate(begin() + index, begin() + oldSize, end());
    return begin() + index;
  }
  iterator insert(const_iterator pos, std::initializer_list<T> list) {
    return insert(pos, list.begin(), list.end());
  }

  iterator erase(const_iterator pos) {
    assert(pos >= begin() && pos < end() && "erasing outside the vector");
    // Adding the distance to begin() yields a mutable iterator without casting away const.
    iterator at = begin() + (pos - begin());
    std::move(at + 1, end(), at);
    pop_back();
    return at;
  }
  iterator erase(const_iterator first, const_iterator last) {
    assert(first >= begin() && first <= last && last <= end() && "erasing outside the vector");
    iterator from = begin() + (first - begin());
    iterator to = begin() + (last - begin());
    // Erasing [1, 3) from a, b, c, d, e moves d and e to slots 1 and 2. newEnd is then begin() +
    // 3, and the leftovers in slots 3 and 4 are destroyed.
    iterator newEnd = std::move(to, end(), from);
    destroyRange(newEnd, end());
    // Size changes last because the end() calls above must still see the old length.
    Size = newEnd - begin();
    return from;
  }

  void clear() {
    // The capacity is kept, so a heap block stays in use for later elements.
    destroyRange(begin(), end());
    Size = 0;
  }
  /// Drops the elements from `n` on.
  void truncate(size_t n) {
    assert(n <= Size && "truncate cannot grow");
    destroyRange(begin() + n, end());
    Size = n;
  }
  void resize(size_t n) {
    if (n <= Size) {
      truncate(n);
      return;
    }
    reserve(n);
    // T() value-initializes each new element, so numbers and pointers start at zero.
    for (T *p = end(), *e = begin() + n; p != e; ++p)
      ::new (static_cast<void *>(p)) T();
    Size = n;
  }
  void resize(size_t n, const T &value) {
    if (n <= Size)
      truncate(n);
    else
      append(n - Size, value);
  }
  void reserve(size_t n) {
    if (n > Capacity)
      grow(n);
  }

  void assign(size_t n, const T &value) {
    // `value` may be one of the elements that clear() destroys, hence the copy.
    T copy(value);
    clear();
    append(n, copy);
  }
  template <std::input_iterator It> void assign(It first, It last) {
    // The old elements are gone before the range is read, so the range must not refer into this
    // vector.
    clear();
    append(first, last);
  }
  void assign(std::initializer_list<T> list) { assign(list.begin(), list.end()); }

  void swap(SmallVectorImpl &other) {
    if (this == &other)
      return;
    // Two heap blocks can trade owners without touching an element. If either side is inline, the
    // elements themselves must be exchanged.
    if (!isSmall() && !other.isSmall()) {
      std::swap(Begin, other.Begin);
      std::swap(Size, other.Size);
      std::swap(Capacity, other.Capacity);
      return;
    }
    SmallVectorImpl &shorter = Size < other.Size ? *this : other;
    SmallVectorImpl &longer = Size < other.Size ? other : *this;
    // Room is made before anything is exchanged, so the append below does not reallocate.
    shorter.reserve(longer.Size);
    longer.reserve(shorter.Size);
    size_t common = shorter.Size;
    for (size_t i = 0; i != common; ++i)
      std::swap(Begin[i], other.Begin[i]);
    // With sizes 2 and 5, the first two elements were swapped pairwise. The other three now move
    // across, and truncate() destroys their moved-from remains, leaving sizes 5 and 2.
    shorter.append(std::make_move_iterator(longer.begin() + common),
                   std::make_move_iterator(longer.end()));
    longer.truncate(common);
  }

  SmallVectorImpl &operator=(const SmallVectorImpl &other) {
    // assign() clears first, so self-assignment would lose the contents without this test.
    if (this != &other)
      assign(other.begin(), other.end());
    return *this;
  }
  /// Takes over `other`'s heap block when it has one; otherwise moves its
  /// elements. `other` is left empty.
  SmallVectorImpl &operator=(SmallVectorImpl &&other) {
    if (this == &other)
      return *this;
    // Inline storage is part of `other` and cannot change owner; a heap block can.
    if (!other.isSmall()) {
      destroyRange(begin(), end());
      if (!isSmall())
        deallocate(Begin, Capacity);
      Begin = other.Begin;
      Size = other.Size;
      // The capacity describes the block taken over, and may be below this vector's own
      // InlineCapacity when `other` has a smaller inline size.
      Capacity = other.Capacity;
      // `other` must let go of the block here, or both destructors would free it.
      other.resetToInline();
      return *this;
    }
    // The elements move into whatever storage this vector already has, growing it if needed.
    clear();
    append(std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
    other.clear();
    return *this;
  }

  bool operator==(const SmallVectorImpl &rhs) const {
    // The sizes are compared first because std::equal reads as many elements from `rhs` as this
    // vector holds.
    return Size == rhs.Size && std::equal(begin(), end(), rhs.begin());
  }
  bool operator<(const SmallVectorImpl &rhs) const {
    return std::lexicographical_compare(begin(), end(), rhs.begin(), rhs.end());
  }

  /// True while the elements live in the owner's inline storage.
  bool isSmall() const { return Begin == Inline; }

protected:
  SmallVectorImpl(T *inlineStorage, size_t inlineCapacity)
      : Begin(inlineStorage), Capacity(inlineCapacity), Inline(inlineStorage),
        InlineCapacity(inlineCapacity) {}

private:
  static T *allocate(size_t n) { return std::allocator<T>().allocate(n); }
  static void deallocate(T *p, size_t n) { std::allocator<T>().deallocate(p, n); }
  static void destroyRange(T *first, T *last) {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (; first != last; ++first)
        first->~T();
  }

  // Only forgets the current block; the caller must already have freed it or handed it on.
  void resetToInline() {
    Begin = Inline;
    Size = 0;
    Capacity = InlineCapacity;
  }

  size_t grownCapacity(size_t minCapacity) const {
    assert(minCapacity <= max_size() && "vector too large");
    // The added one lets a capacity of 0 grow: 0 becomes 1, and 4 becomes 9. Past half of
    // max_size() the result is capped, so that doubling cannot overflow.
    size_t doubled = Capacity > max_size() / 2 ? max_size() : 2 * Capacity + 1;
    // A larger request wins: reserve(20) at capacity 4 yields 20, not 9.
    return std::max(doubled, minCapacity);
  }

  /// Moves the elements to a heap block of at least `minCapacity`.
  void grow(size_t minCapacity) {
    size_t newCapacity = grownCapacity(minCapacity);
    T *newBegin = allocate(newCapacity);
    // relocate() reads the old Begin and Capacity to move from and free the old block, so both
    // fields are updated after it.
    relocate(newBegin);
    Begin = newBegin;
    Capacity = newCapacity;
  }
  // Moves the elements into raw memory at `to`, then destroys the originals and frees their block
  // if it was on the heap. Begin and Capacity are left stale for the caller to set.
  void relocate(T *to) {
    std::uninitialized_move(begin(), end(), to);
    destroyRange(begin(), end());
    if (!isSmall())
      deallocate(Begin, Capacity);
  }

  /// The new element is built in the new block before the old elements move,
  /// so arguments referring into the vector stay valid.
  template <class... Args> T &growAndEmplaceBack(Args &&...args) {
    size_t newCapacity = grownCapacity(Size + 1);
    T *newBegin = allocate(newCapacity);
    ::new (static_cast<void *>(newBegin + Size)) T(std::forward<Args>(args)...);
    relocate(newBegin);
    Begin = newBegin;
    Capacity = newCapacity;
    // Counted only now, because relocate() must move just the old elements; the new one already
    // sits in its slot.
    ++Size;
    return back();
  }

  template <class... Args> iterator emplaceAt(const_iterator pos, Args &&...args) {
    size_t index = pos - begin();
    assert(index <= Size && "insertion point out of range");
    // Appending needs no shifting, and handling it here ensures that back() below has an element
    // to refer to.
    if (index == Size) {
      emplace_back(std::forward<Args>(args)...);
      return begin() + index;
    }
    // The arguments may refer to an element that is about to shift, so the value is built before
    // anything moves.
    T value(std::forward<Args>(args)...);
    emplace_back(std::move(back()));
    // Inserting x at index 1 of a, b, c, d: the line above appended d into slot 4, and this one
    // moves b and c into slots 2 and 3. Slot 1 is then free to take x.
    std::move_backward(begin() + index, end() - 2, end() - 1);
    Begin[index] = std::move(value);
    return begin() + index;
  }

  T *Begin;
  // Elements [0, Size) are constructed; the slots from there to Capacity are raw.
  size_t Size = 0;
  size_t Capacity;
  // Fixed for the vector's lifetime, as isSmall() compares Begin with it and resetToInline()
  // returns to it.
  T *const Inline;
  const size_t InlineCapacity;
};

/// Raw, uninitialized room for N elements; a base of SmallVector placed before
/// SmallVectorImpl so that it exists when the Impl's constructor takes its
/// address.
template <class T, unsigned N> struct SmallVectorStorage {
  T *inlineElements() { return reinterpret_cast<T *>(Storage); }
  alignas(T) unsigned char Storage[N * sizeof(T)];
};
// An array cannot have zero elements. With a null inline pointer and capacity 0, an empty vector
// still counts as small, so nothing is freed, and its first insertion allocates.
template <class T> struct SmallVectorStorage<T, 0> {
  T *inlineElements() { return nullptr; }
};

/// The inline element count that keeps a SmallVector near 64 bytes.
template <class T> constexpr unsigned defaultSmallVectorInlineCount() {
  // With 8-byte pointers the budget is 32 bytes: eight 4-byte elements, or one of 24 bytes. Larger
  // types still get one.
  constexpr size_t budget = 64 - 4 * sizeof(void *);
  return sizeof(T) > budget ? 1 : static_cast<unsigned>(budget / sizeof(T));
}

/// A vector that keeps up to N elements inline, allocating only when it grows
/// past them.
template <class T, unsigned N = defaultSmallVectorInlineCount<T>()>
class SmallVector : private SmallVectorStorage<T, N>, public SmallVectorImpl<T> {
  using Storage = SmallVectorStorage<T, N>;
  using Impl = SmallVectorImpl<T>;

public:
  SmallVector() : Impl(Storage::inlineElements(), N) {}
  explicit SmallVector(size_t n) : SmallVector() { this->resize(n); }
  SmallVector(size_t n, const T &value) : SmallVector() { this->append(n, value); }
  // The iterator constraint keeps a call such as (3, 5) on a vector of int away from this
  // overload, leaving it to the count and value form.
  template <std::input_iterator It> SmallVector(It first, It last) : SmallVector() {
    this->append(first, last);
  }
  SmallVector(std::initializer_list<T> list) : SmallVector() { this->append(list); }
  template <class U>
  requires std::is_convertible_v<const U &, T>
  explicit SmallVector(ArrayRef<U> values) : SmallVector() {
    this->append(values.begin(), values.end());
  }
  SmallVector(const SmallVector &other) : SmallVector() { Impl::operator=(other); }
  // Accepts a source of any inline size, which the copy constructor above does not.
  SmallVector(const Impl &other) : SmallVector() { Impl::operator=(other); }
  SmallVector(SmallVector &&other) : SmallVector() { Impl::operator=(std::move(other)); }
  SmallVector(Impl &&other) : SmallVector() { Impl::operator=(std::move(other)); }

  SmallVector &operator=(const SmallVector &other) {
    Impl::operator=(other);
    return *this;
  }
  SmallVector &operator=(const Impl &other) {
    Impl::operator=(other);
    return *this;
  }
  SmallVector &operator=(SmallVector &&other) {
    Impl::operator=(std::move(other));
    return *this;
  }
  SmallVector &operator=(Impl &&other) {
    Impl::operator=(std::move(other));
    return *this;
  }
  SmallVector &operator=(std::initializer_list<T> list) {
    this->assign(list);
    return *this;
  }
};

} // namespace yolt

#endif // YOLT_SMALLVECTOR_H
