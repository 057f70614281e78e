#ifndef QUOR_TESTS_DIALECTS_TESTTYPES_H
#define QUOR_TESTS_DIALECTS_TESTTYPES_H

#include "quor/IR/Types.h"
#include "yolt/Hashing.h"

#include <new>

namespace quor::test {

namespace detail {
struct WrapTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit WrapTypeStorage(Type inner) : inner(inner) {}
  bool operator==(const KeyTy &key) const { return inner == key; }
  static WrapTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<WrapTypeStorage>()) WrapTypeStorage(key);
  }
  Type inner;
};

struct UnencodableTypeStorage : public TypeStorage {
  static UnencodableTypeStorage *construct(StorageAllocator &allocator) {
    return ::new (allocator.allocate<UnencodableTypeStorage>()) UnencodableTypeStorage();
  }
};

/// Identified by its name; the body may be set once after creation.
struct RecursiveTypeStorage : public TypeStorage {
  using KeyTy = StringRef;
  explicit RecursiveTypeStorage(StringRef name) : name(name) {}
  bool operator==(const KeyTy &key) const { return name == key; }
  static unsigned hashKey(const KeyTy &key) { return yolt::hashString(key); }
  static RecursiveTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<RecursiveTypeStorage>())
        RecursiveTypeStorage(allocator.copyInto(key));
  }
  /// Setting the body that is already set succeeds; replacing it fails.
  LogicalResult mutate(StorageAllocator &allocator, ArrayRef<Type> newBody) {
    if (hasBody)
      return success(body == newBody);
    body = allocator.copyInto(newBody);
    hasBody = true;
    return success();
  }
  StringRef name;
  ArrayRef<Type> body;
  bool hasBody = false;
};
} // namespace detail

/// `!test.wrap<type>`: encoded as its nested type.
class WrapType : public Type::TypeBase<WrapType, Type, detail::WrapTypeStorage> {
public:
  using Base::Base;
  static WrapType get(Type inner) { return Base::get(inner.getContext(), inner); }
  Type getInner() const { return getImpl()->inner; }
};

/// `!test.unencodable`: its encoder fails without writing anything.
class UnencodableType
    : public Type::TypeBase<UnencodableType, Type, detail::UnencodableTypeStorage> {
public:
  using Base::Base;
  static UnencodableType get(QuorContext *context) { return Base::get(context); }
};

/// `!test.recursive<"name">` or `!test.recursive<"name", (body)>`: mutable
/// storage whose body may refer to the type itself; always printed, and a
/// reference to itself inside its body prints as the bare name form.
class RecursiveType : public Type::TypeBase<RecursiveType, Type, detail::RecursiveTypeStorage,
                                            TypeTrait::IsMutable> {
public:
  using Base::Base;
  static RecursiveType get(QuorContext *context, StringRef name) {
    return Base::get(context, name);
  }
  StringRef getName() const { return getImpl()->name; }
  bool hasBody() const { return getImpl()->hasBody; }
  ArrayRef<Type> getBody() const { return getImpl()->body; }
  /// Sets the body once; setting a different body later fails.
  LogicalResult setBody(ArrayRef<Type> body) { return Base::mutate(body); }
};

} // namespace quor::test

#endif
