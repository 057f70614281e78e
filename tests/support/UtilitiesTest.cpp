/*
 * Checks small building blocks that do not depend on each other: success and failure results,
 * borrowed callables, kind-based casts, arena and large allocations, and file buffers. The casting
 * test brings its own tiny hierarchy, Shape with a kind tag, and Handle types that wrap a Shape
 * pointer, so that pointers and value handles go through the same cast functions. The allocator
 * tests fill memory first and verify it later, so overlapping blocks would betray themselves.
 */
#include "yolt/Allocator.h"
#include "yolt/Casting.h"
#include "yolt/LargeAllocation.h"
#include "yolt/LogicalResult.h"
#include "yolt/MemoryBuffer.h"
#include "yolt/function_ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace yolt;

namespace {

// Zero and negative numbers fail. The payload is move-only, so FailureOr has to carry it without
// copying.
FailureOr<std::unique_ptr<int>> parsePositive(int v) {
  if (v <= 0)
    return failure();
  return std::make_unique<int>(v);
}

TEST(LogicalResultTest, FailureOrCarriesAValue) {
  EXPECT_TRUE(succeeded(success()));
  EXPECT_TRUE(failed(failure()));
  // The flag decides: success(false) is a failure.
  EXPECT_TRUE(failed(success(false)));
  FailureOr<std::unique_ptr<int>> good = parsePositive(3);
  ASSERT_TRUE(succeeded(good));
  // The first star reaches the unique_ptr, the second the int.
  EXPECT_EQ(**good, 3);
  std::unique_ptr<int> taken = std::move(*good);
  EXPECT_EQ(*taken, 3);
  EXPECT_TRUE(failed(parsePositive(0)));
  // The conversion keeps only the outcome and drops any value.
  LogicalResult asResult = parsePositive(-1);
  EXPECT_TRUE(asResult.failed());
}

int twice(int x) { return 2 * x; }

TEST(FunctionRefTest, CallsWithoutOwning) {
  int calls = 0;
  auto counter = [&](int x) {
    ++calls;
    return x + 1;
  };
  // function_ref only points at its callable, so that must outlive the call; here both counter and
  // twice do. One parameter type accepts a capturing lambda and a plain function.
  auto apply = [](function_ref<int(int)> fn, int x) { return fn(x); };
  EXPECT_EQ(apply(counter, 1), 2);
  EXPECT_EQ(apply(twice, 4), 8);
  EXPECT_EQ(calls, 1);
  function_ref<int(int)> empty;
  EXPECT_FALSE(empty);
}

struct Shape {
  // The tag replaces virtual functions: classof compares it to tell which derived type a Shape is.
  enum class Kind { Circle, Square } kind;
  explicit Shape(Kind kind) : kind(kind) {}
};
struct Circle : Shape {
  Circle() : Shape(Kind::Circle) {}
  static bool classof(const Shape *s) { return s->kind == Kind::Circle; }
};
struct Square : Shape {
  Square() : Shape(Kind::Square) {}
  static bool classof(const Shape *s) { return s->kind == Kind::Square; }
};

/// A value handle in the style of the IR's attributes and types.
class Handle {
public:
  // Null is the empty handle, which converts to false.
  Handle(const Shape *shape = nullptr) : Impl(shape) {}
  explicit operator bool() const { return Impl != nullptr; }
  // classof reads the kind through Impl, so the handle must not be empty; the null-tolerant cast
  // functions have to test that first.
  template <class U> bool isa() const { return U::classof(Impl); }
  // A mismatch gives an empty handle, the counterpart of a null pointer.
  template <class U> U dyn_cast() const { return isa<U>() ? U(Impl) : U(); }
  // Does not check the kind; the caller must know it.
  template <class U> U cast() const { return U(Impl); }
  const Shape *Impl;
};
// Inherits the constructors, so that Handle can build one from its Impl pointer.
struct CircleHandle : Handle {
  using Handle::Handle;
  static bool classof(const Shape *s) { return Circle::classof(s); }
};
struct SquareHandle : Handle {
  using Handle::Handle;
  static bool classof(const Shape *s) { return Square::classof(s); }
};

TEST(CastingTest, PointersAndValueHandles) {
  Circle circle;
  Square square;
  Shape *shape = &circle;
  EXPECT_TRUE(isa<Circle>(shape));
  EXPECT_FALSE(isa<Square>(shape));
  // True if one of the listed types matches. The extra parentheses keep the macro from splitting
  // its argument at the comma.
  EXPECT_TRUE((isa<Square, Circle>(shape)));
  EXPECT_EQ(cast<Circle>(shape), &circle);
  EXPECT_EQ(dyn_cast<Square>(shape), nullptr);
  const Shape *constShape = &square;
  const Square *constSquare = dyn_cast<Square>(constShape);
  EXPECT_EQ(constSquare, &square);
  Shape *null = nullptr;
  EXPECT_FALSE(isa_and_nonnull<Circle>(null));
  EXPECT_EQ(dyn_cast_or_null<Circle>(null), nullptr);
  // Shape has no classof, so this must be settled from the static types alone.
  EXPECT_TRUE(isa<Shape>(&circle)); // an upcast always holds

  Handle handle(&square);
  EXPECT_TRUE(isa<SquareHandle>(handle));
  EXPECT_FALSE(isa<CircleHandle>(handle));
  EXPECT_TRUE((isa<CircleHandle, SquareHandle>(handle)));
  EXPECT_EQ(cast<SquareHandle>(handle).Impl, &square);
  EXPECT_FALSE(dyn_cast<CircleHandle>(handle));
  EXPECT_FALSE(isa_and_nonnull<SquareHandle>(Handle()));
  EXPECT_FALSE(dyn_cast_or_null<SquareHandle>(Handle()));
}

TEST(AllocatorTest, BumpAllocationsStayPutAndAligned) {
  BumpPtrAllocator allocator;
  std::vector<std::pair<unsigned char *, size_t>> blocks;
  for (size_t i = 0; i != 2000; ++i) {
    // Sizes run from 1 to 300 and alignments from 1 to 64; i = 1 gives 38 bytes aligned to 2.
    size_t size = (i * 37) % 300 + 1;
    size_t alignment = size_t(1) << (i % 7);
    auto *block = static_cast<unsigned char *>(allocator.Allocate(size, alignment));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    // Each block gets the low byte of its index, and the check waits until the last allocation, so
    // a block that overlaps an earlier one would spoil its pattern.
    std::fill(block, block + size, static_cast<unsigned char>(i));
    blocks.emplace_back(block, size);
  }
  auto *big = static_cast<char *>(allocator.Allocate(100000, 64));
  std::fill(big, big + 100000, 'b');
  for (size_t i = 0; i != blocks.size(); ++i)
    for (size_t k = 0; k != blocks[i].second; ++k)
      ASSERT_EQ(blocks[i].first[k], static_cast<unsigned char>(i));
  // Total memory also covers padding and unused space.
  EXPECT_GE(allocator.getTotalMemory(), allocator.getBytesAllocated());
  // The pointers in blocks must not be used after this.
  allocator.Reset();
  EXPECT_EQ(allocator.getBytesAllocated(), 0u);
}

TEST(AllocatorTest, SpecificAllocatorDestroysItsObjects) {
  // The use count serves as a count of live copies.
  auto shared = std::make_shared<int>(0);
  std::vector<std::shared_ptr<int> *> handed;
  {
    SpecificBumpPtrAllocator<std::shared_ptr<int>> arena;
    for (int i = 0; i != 1000; ++i)
      handed.push_back(arena.create(shared));
    // Allocate returns raw memory, so the object is built in place; the arena still destroys it
    // with the others.
    handed.push_back(new (arena.Allocate()) std::shared_ptr<int>(shared));
    EXPECT_EQ(arena.size(), 1001u);
    // 1000 created, one built in place, and the original.
    EXPECT_EQ(shared.use_count(), 1002);
    for (std::shared_ptr<int> *object : handed)
      ASSERT_EQ(object->get(), shared.get());
  }
  // The arena has run 1001 destructors, and the pointers in handed now dangle.
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(AllocatorTest, LargeAllocationsKeepTheirAlignmentAndAreUsable) {
  // Below the huge-page size and above it: each comes back aligned as asked
  // (the large one to a huge page) and is freed with the same size.
  for (size_t size : {size_t(24), size_t(64) << 20}) {
    SCOPED_TRACE(size);
    auto *bytes = static_cast<unsigned char *>(allocateLarge(size, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    // Only the 64 MiB round gets here; its block must start on a 2 MiB boundary.
    if (size >= (size_t(4) << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % (size_t(2) << 20), 0u);
    }
    // Touching both ends shows that the block is usable over its full length.
    bytes[0] = 1;
    bytes[size - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 3);
    deallocateLarge(bytes, size, 16);
  }
}

TEST(MemoryBufferTest, ReadsFilesWhole) {
  char path[] = "/tmp/yolt_memory_buffer_XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string contents;
  for (int i = 0; i != 5000; ++i)
    contents += std::to_string(i) + ",";
  ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  ::close(fd);

  std::string error;
  std::unique_ptr<MemoryBuffer> buffer = MemoryBuffer::getFile(path, error);
  ::unlink(path);
  ASSERT_TRUE(buffer) << error;
  // The file's name is already removed, so the buffer must not need to open it again.
  EXPECT_EQ(buffer->getBuffer(), contents);
  EXPECT_EQ(buffer->getBufferIdentifier(), path);
  // A zero byte follows the contents without counting as part of them, so a scanner can stop on
  // it.
  EXPECT_EQ(*buffer->getBufferEnd(), '\0');

  EXPECT_FALSE(MemoryBuffer::getFile("/nonexistent/input.quor", error));
  EXPECT_EQ(error, "cannot read '/nonexistent/input.quor': No such file or directory");
  // On Linux a directory can be opened for reading and fails only when read, so this error arises
  // at a later step than a missing file.
  EXPECT_FALSE(MemoryBuffer::getFile("/tmp", error));
  EXPECT_EQ(error, "cannot read '/tmp': Is a directory");

  std::string source = "text";
  std::unique_ptr<MemoryBuffer> copy = MemoryBuffer::getMemBuffer(source, "name");
  // Changing the source shows that the buffer holds its own copy.
  source[0] = 'n';
  EXPECT_EQ(copy->getBuffer(), "text");
  EXPECT_EQ(copy->getBufferIdentifier(), "name");
  EXPECT_EQ(MemoryBuffer::getMemBuffer("", "empty")->getBufferSize(), 0u);
}

} // namespace
