#ifndef QUOR_TESTS_DIALECTS_TESTATTRIBUTES_H
#define QUOR_TESTS_DIALECTS_TESTATTRIBUTES_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/BuiltinAttributes.h"
#include "yolt/Hashing.h"

#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

namespace quor::test {

namespace detail {
inline unsigned hashAttr(Attribute attr) { return DenseMapInfo<Attribute>::getHashValue(attr); }

struct PairAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, Attribute>;
  PairAttrStorage(Attribute first, Attribute second) : first(first), second(second) {}
  bool operator==(const KeyTy &key) const { return first == key.first && second == key.second; }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(hashAttr(key.first), hashAttr(key.second)));
  }
  static PairAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<PairAttrStorage>()) PairAttrStorage(key.first, key.second);
  }
  Attribute first;
  Attribute second;
};

struct BlobAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringRef, ArrayRef<char>, ArrayRef<char>>;
  BlobAttrStorage(StringRef label, ArrayRef<char> owned, ArrayRef<char> unowned)
      : label(label), owned(owned), unowned(unowned) {}
  bool operator==(const KeyTy &key) const { return KeyTy(label, owned, unowned) == key; }
  static unsigned hashKey(const KeyTy &key) {
    auto [label, owned, unowned] = key;
    size_t hash = yolt::hashString(label);
    hash = yolt::hashCombine(hash, yolt::hashBytes(owned.data(), owned.size()));
    hash = yolt::hashCombine(hash, yolt::hashBytes(unowned.data(), unowned.size()));
    return static_cast<unsigned>(hash);
  }
  static BlobAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    auto [label, owned, unowned] = key;
    return ::new (allocator.allocate<BlobAttrStorage>()) BlobAttrStorage(
        allocator.copyInto(label), allocator.copyInto(owned), allocator.copyInto(unowned));
  }
  StringRef label;
  ArrayRef<char> owned;
  ArrayRef<char> unowned;
};

struct NumAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<uint64_t, int64_t, IntegerAttr, FloatAttr, bool>;
  explicit NumAttrStorage(const KeyTy &key) : key(key) {}
  bool operator==(const KeyTy &other) const { return key == other; }
  static unsigned hashKey(const KeyTy &key) {
    auto [unsignedValue, signedValue, wide, fp, flag] = key;
    size_t hash = yolt::hashInteger(unsignedValue);
    hash = yolt::hashCombine(hash, yolt::hashInteger(static_cast<uint64_t>(signedValue)));
    hash = yolt::hashCombine(hash, hashAttr(wide));
    hash = yolt::hashCombine(hash, hashAttr(fp));
    return static_cast<unsigned>(yolt::hashCombine(hash, flag));
  }
  static NumAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<NumAttrStorage>()) NumAttrStorage(key);
  }
  KeyTy key;
};

struct RefAttrStorage : public AttributeStorage {
  using KeyTy = AsmDialectResourceHandle;
  explicit RefAttrStorage(const AsmDialectResourceHandle &handle) : handle(handle) {}
  bool operator==(const KeyTy &key) const { return handle == key; }
  static RefAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<RefAttrStorage>()) RefAttrStorage(key);
  }
  AsmDialectResourceHandle handle;
};

/// One nested attribute, possibly null; shared by the kinds that only wrap
/// another attribute.
struct NestedAttrStorage : public AttributeStorage {
  using KeyTy = Attribute;
  explicit NestedAttrStorage(Attribute nested) : nested(nested) {}
  bool operator==(const KeyTy &key) const { return nested == key; }
  static NestedAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<NestedAttrStorage>()) NestedAttrStorage(key);
  }
  Attribute nested;
};

struct TextAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit TextAttrStorage(StringRef text) : text(text) {}
  bool operator==(const KeyTy &key) const { return text == key; }
  static unsigned hashKey(const KeyTy &key) { return yolt::hashString(key); }
  static TextAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<TextAttrStorage>()) TextAttrStorage(allocator.copyInto(key));
  }
  StringRef text;
};

/// Identified by its name; the body may be set once after creation.
struct MutableAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit MutableAttrStorage(StringRef name) : name(name) {}
  bool operator==(const KeyTy &key) const { return name == key; }
  static unsigned hashKey(const KeyTy &key) { return yolt::hashString(key); }
  static MutableAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<MutableAttrStorage>())
        MutableAttrStorage(allocator.copyInto(key));
  }
  /// Setting the body that is already set succeeds; replacing it fails.
  LogicalResult mutate(StorageAllocator &, Attribute newBody) {
    if (body)
      return success(body == newBody);
    body = newBody;
    return success();
  }
  StringRef name;
  Attribute body;
};
} // namespace detail

/// `#test.pair<a, b>`: encoded as its two nested attributes.
class PairAttr : public Attribute::AttrBase<PairAttr, Attribute, detail::PairAttrStorage> {
public:
  using Base::Base;
  static PairAttr get(Attribute first, Attribute second) {
    return Base::get(first.getContext(), first, second);
  }
  Attribute getFirst() const { return getImpl()->first; }
  Attribute getSecond() const { return getImpl()->second; }
};

/// `#test.blob<"label", x"owned", x"unowned">`: encoded as a string, an owned
/// blob and an unowned blob. The bytes live in the context.
class BlobAttr : public Attribute::AttrBase<BlobAttr, Attribute, detail::BlobAttrStorage> {
public:
  using Base::Base;
  static BlobAttr get(QuorContext *context, StringRef label, ArrayRef<char> owned,
                      ArrayRef<char> unowned) {
    return Base::get(context, label, owned, unowned);
  }
  StringRef getLabel() const { return getImpl()->label; }
  ArrayRef<char> getOwnedData() const { return getImpl()->owned; }
  ArrayRef<char> getUnownedData() const { return getImpl()->unowned; }
};

/// `#test.num<u, s, wide, float, flag>`: encoded as a varint, a signed
/// varint, the wide integer's APInt, the float's APFloat and a bool when the
/// wide integer is an i128 and the float an f32; printed otherwise.
class NumAttr : public Attribute::AttrBase<NumAttr, Attribute, detail::NumAttrStorage> {
public:
  using Base::Base;
  static NumAttr get(QuorContext *context, uint64_t unsignedValue, int64_t signedValue,
                     IntegerAttr wide, FloatAttr fp, bool flag) {
    return Base::get(context, unsignedValue, signedValue, wide, fp, flag);
  }
  uint64_t getUnsignedValue() const { return std::get<0>(getImpl()->key); }
  int64_t getSignedValue() const { return std::get<1>(getImpl()->key); }
  IntegerAttr getWide() const { return std::get<2>(getImpl()->key); }
  FloatAttr getFloat() const { return std::get<3>(getImpl()->key); }
  bool getFlag() const { return std::get<4>(getImpl()->key); }
};

/// `#test.ref<key>`: a reference to a resource of the `res` dialect, encoded
/// as its resource handle.
class RefAttr : public Attribute::AttrBase<RefAttr, Attribute, detail::RefAttrStorage> {
public:
  using Base::Base;
  static RefAttr get(QuorContext *context, const AsmDialectResourceHandle &handle) {
    return Base::get(context, handle);
  }
  const AsmDialectResourceHandle &getHandle() const { return getImpl()->handle; }
};

/// `#test.opt<attr>` or `#test.opt<none>`: encoded as an optional attribute.
class OptAttr : public Attribute::AttrBase<OptAttr, Attribute, detail::NestedAttrStorage> {
public:
  using Base::Base;
  /// `value` may be null.
  static OptAttr get(QuorContext *context, Attribute value) { return Base::get(context, value); }
  Attribute getValue() const { return getImpl()->nested; }
};

/// `#test.partial<attr>`: its encoder writes the nested attribute and then
/// reports failure, so the entry is printed while the nested one stays
/// numbered.
class PartialAttr : public Attribute::AttrBase<PartialAttr, Attribute, detail::NestedAttrStorage> {
public:
  using Base::Base;
  static PartialAttr get(Attribute nested) { return Base::get(nested.getContext(), nested); }
  Attribute getNested() const { return getImpl()->nested; }
};

/// `#test.unencodable<"text">`: its encoder fails without writing anything.
class UnencodableAttr
    : public Attribute::AttrBase<UnencodableAttr, Attribute, detail::TextAttrStorage> {
public:
  using Base::Base;
  static UnencodableAttr get(QuorContext *context, StringRef text) {
    return Base::get(context, text);
  }
  StringRef getText() const { return getImpl()->text; }
};

/// `#test.mutable<"name">` or `#test.mutable<"name", body>`: mutable storage,
/// so it is always printed; its encoder would succeed if it were ever asked.
class MutableAttr : public Attribute::AttrBase<MutableAttr, Attribute, detail::MutableAttrStorage,
                                               AttributeTrait::IsMutable> {
public:
  using Base::Base;
  static MutableAttr get(QuorContext *context, StringRef name) { return Base::get(context, name); }
  StringRef getName() const { return getImpl()->name; }
  /// Null until set.
  Attribute getBody() const { return getImpl()->body; }
  /// Sets the body once; setting a different body later fails.
  LogicalResult setBody(Attribute body) { return Base::mutate(body); }
};

} // namespace quor::test

#endif
