/*
 * Checks a vector that keeps a few elements inside itself and moves to the heap when they no
 * longer fit. The tests cover both states and the passage between them: growth, moves, swaps,
 * edits in the middle and arguments that point into the vector itself. Tracked elements count
 * their live objects and mark moved-from ones, and values() turns a vector of them into plain ints
 * for comparison. Live is shared by the tests of the process, so a leak in one would also upset
 * the count in another.
 */
#include "yolt/SmallVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace yolt;

namespace {

/// Counts live objects so that leaks and double destructions show.
struct Tracked {
  // Constructors add one and the destructor takes one away; assignment leaves it alone, since it
  // creates no object.
  static int Live;
  int Value;
  Tracked(int value = 0) : Value(value) { ++Live; }
  Tracked(const Tracked &other) : Value(other.Value) { ++Live; }
  // The source is left at -1, so an element read after it was moved away shows up in values().
  Tracked(Tracked &&other) : Value(other.Value) {
    other.Value = -1;
    ++Live;
  }
  // Has to be spelled out, because declaring the move operations would otherwise delete it.
  Tracked &operator=(const Tracked &) = default;
  // Moving an object onto itself leaves -1, so a needless self-move inside the vector would be
  // noticed.
  Tracked &operator=(Tracked &&other) {
    Value = other.Value;
    other.Value = -1;
    return *this;
  }
  ~Tracked() { --Live; }
  bool operator==(const Tracked &other) const { return Value == other.Value; }
};
int Tracked::Live = 0;

template <class V> std::vector<int> values(const V &v) {
  std::vector<int> result;
  for (const auto &element : v)
    result.push_back(element.Value);
  return result;
}

// Tells whether data lies within the vector object's own bytes, a half-open range. The size is
// passed in because the void pointer no longer carries the type.
bool storedInline(const void *vector, size_t objectSize, const void *data) {
  auto *begin = static_cast<const char *>(vector);
  auto *at = static_cast<const char *>(data);
  return at >= begin && at < begin + objectSize;
}

TEST(SmallVectorTest, InlineUntilItGrows) {
  SmallVector<int, 4> v;
  EXPECT_EQ(v.capacity(), 4u);
  for (int i = 0; i != 4; ++i)
    v.push_back(i);
  EXPECT_TRUE(v.isSmall());
  EXPECT_TRUE(storedInline(&v, sizeof(v), v.data()));
  // The fifth element exceeds the four inline slots and forces the move to the heap.
  v.push_back(4);
  EXPECT_FALSE(v.isSmall());
  EXPECT_FALSE(storedInline(&v, sizeof(v), v.data()));
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), std::vector<int>({0, 1, 2, 3, 4}));

  // With no inline slots, the very first push has to allocate.
  SmallVector<int, 0> none;
  EXPECT_EQ(none.capacity(), 0u);
  none.push_back(9);
  EXPECT_EQ(none.back(), 9);
}

TEST(SmallVectorTest, MoveStealsHeapAndMovesInline) {
  SmallVector<Tracked, 2> heap;
  for (int i = 0; i != 5; ++i)
    heap.emplace_back(i);
  const Tracked *block = heap.data();
  SmallVector<Tracked, 2> stolen(std::move(heap));
  // The same address proves that the block changed owner and no element was moved.
  EXPECT_EQ(stolen.data(), block);
  EXPECT_TRUE(heap.empty());
  EXPECT_TRUE(heap.isSmall());
  heap.push_back(7); // the moved-from vector is usable again
  EXPECT_EQ(values(heap), std::vector<int>({7}));

  SmallVector<Tracked, 2> small;
  small.emplace_back(1);
  // Inline elements live inside the source, so they cannot be handed over by pointer and are moved
  // into the new vector.
  SmallVector<Tracked, 2> moved(std::move(small));
  EXPECT_TRUE(moved.isSmall());
  EXPECT_EQ(values(moved), std::vector<int>({1}));
  EXPECT_TRUE(small.empty());

  // Through the size-erased base, into vectors with other inline sizes.
  SmallVector<Tracked, 8> target;
  target.emplace_back(99);
  // Five elements would fit in the eight inline slots, yet the block is taken over as it is. The
  // old element 99 must be destroyed on the way.
  static_cast<SmallVectorImpl<Tracked> &>(target) = std::move(stolen);
  EXPECT_EQ(values(target), std::vector<int>({0, 1, 2, 3, 4}));
  EXPECT_EQ(target.data(), block);
  SmallVector<Tracked, 1> copy(target);
  EXPECT_EQ(values(copy), values(target));
  target = copy;
  EXPECT_EQ(values(target), values(copy));
}

TEST(SmallVectorTest, EditsNonTrivialElements) {
  {
    SmallVector<Tracked, 3> v;
    for (int i = 0; i != 6; ++i)
      v.emplace_back(i);
    v.insert(v.begin() + 2, Tracked(20));
    v.insert(v.begin(), 2, Tracked(-5));
    EXPECT_EQ(values(v), std::vector<int>({-5, -5, 0, 1, 20, 2, 3, 4, 5}));
    v.erase(v.begin() + 1);
    // The range is half-open: of -5, 0, 1, 20, 2, 3, 4, 5 it removes positions 3 and 4, which hold
    // 20 and 2.
    v.erase(v.begin() + 3, v.begin() + 5);
    EXPECT_EQ(values(v), std::vector<int>({-5, 0, 1, 3, 4, 5}));
    // Grows from six to eight with two copies of 8; the next two calls take one off each, which
    // restores the list.
    v.resize(8, Tracked(8));
    v.resize(7);
    v.pop_back();
    EXPECT_EQ(values(v), std::vector<int>({-5, 0, 1, 3, 4, 5}));
    std::vector<Tracked> more = {Tracked(10), Tracked(11)};
    v.insert(v.end() - 1, more.begin(), more.end());
    EXPECT_EQ(values(v), std::vector<int>({-5, 0, 1, 3, 4, 10, 11, 5}));
    v.assign(2, Tracked(3));
    EXPECT_EQ(values(v), std::vector<int>({3, 3}));
    v.clear();
    // After clear() only the two elements of more are alive.
    EXPECT_EQ(Tracked::Live, static_cast<int>(more.size()));
  }
  EXPECT_EQ(Tracked::Live, 0);

  SmallVector<std::string, 2> strings = {"short", std::string(100, 'x')};
  // The two inline slots are full, so this insertion grows the vector and opens a gap in the
  // middle at once.
  strings.insert(strings.begin() + 1, std::string(50, 'y'));
  EXPECT_EQ(strings[1], std::string(50, 'y'));
  EXPECT_EQ(strings[2], std::string(100, 'x'));

  // unique_ptr cannot be copied, so this compiles only if growth, insertion and erasure move their
  // elements. The contents go from 1, 2 to 0, 1, 2 and then 0, 2.
  SmallVector<std::unique_ptr<int>, 1> owned;
  owned.push_back(std::make_unique<int>(1));
  owned.emplace_back(new int(2));
  owned.insert(owned.begin(), std::make_unique<int>(0));
  owned.erase(owned.begin() + 1);
  SmallVector<std::unique_ptr<int>, 1> taken(std::move(owned));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(*taken[0], 0);
  EXPECT_EQ(*taken[1], 2);
  EXPECT_EQ(*taken.pop_back_val(), 2);
}

TEST(SmallVectorTest, ArgumentsReferringIntoTheVectorSurviveGrowth) {
  SmallVector<std::string, 2> v = {std::string(40, 'a'), std::string(40, 'b')};
  v.push_back(v[0]); // grows while reading v[0]
  v.emplace_back(v[1]);
  // The argument refers to the last element, which the insertion itself shifts.
  v.insert(v.begin(), v.back());
  // The source range is the vector, so its iterators would dangle after growth. Five elements, b a
  // b a b, become ten, and three copies of v[1] make 13.
  v.append(v.begin(), v.end());
  v.append(3, v[1]);
  ASSERT_EQ(v.size(), 13u);
  EXPECT_EQ(v[0], std::string(40, 'b'));
  EXPECT_EQ(v[3], std::string(40, 'a'));
  EXPECT_EQ(v[5], v[0]);
  EXPECT_EQ(v[12], std::string(40, 'a'));
}

TEST(SmallVectorTest, SwapMixesInlineAndHeap) {
  SmallVector<Tracked, 2> small = {Tracked(1)};
  SmallVector<Tracked, 2> heap = {Tracked(2), Tracked(3), Tracked(4)};
  // One side is inline, so exchanging pointers is not enough: the element has to move across.
  small.swap(heap);
  EXPECT_EQ(values(small), std::vector<int>({2, 3, 4}));
  EXPECT_EQ(values(heap), std::vector<int>({1}));
  SmallVector<Tracked, 2> otherHeap = {Tracked(5), Tracked(6), Tracked(7)};
  small.swap(otherHeap);
  EXPECT_EQ(values(small), std::vector<int>({5, 6, 7}));
  EXPECT_EQ(values(otherHeap), std::vector<int>({2, 3, 4}));
}

TEST(SmallVectorTest, ConvertsToArrayRef) {
  SmallVector<int, 2> v = {1, 2, 3};
  ArrayRef<int> all = v;
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all.slice(1, 2), ArrayRef<int>({2, 3}));
  // Dropping the first of 1, 2, 3 and taking one leaves 2, the same as a view of the single
  // element v[1].
  EXPECT_EQ(all.drop_front().take_front(), ArrayRef<int>(v[1]));
  MutableArrayRef<int> mutableView = v;
  mutableView[0] = 10;
  EXPECT_EQ(v[0], 10);
  // The view all was made before the write, yet yields 10, because it refers to the elements of v.
  SmallVector<int, 1> fromRef(all.drop_back());
  EXPECT_EQ(fromRef, (SmallVector<int, 1>{10, 2}));
}

} // namespace
