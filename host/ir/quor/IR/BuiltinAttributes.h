#ifndef QUOR_IR_BUILTINATTRIBUTES_H
#define QUOR_IR_BUILTINATTRIBUTES_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"
#include "yolt/Hashing.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace quor {

class Dialect;
class DictionaryAttr;

namespace detail {
/// The address of a uniqued entity as hashes combine it: hashCombine mixes
/// every bit of what it is given, so the address needs no hash of its own.
template <class T> size_t entityBits(T entity) {
  return reinterpret_cast<uintptr_t>(entity.getAsOpaquePointer());
}

template <class T> unsigned hashArray(ArrayRef<T> elements) {
  size_t hash = yolt::hashInteger(elements.size());
  for (const T &element : elements)
    hash = yolt::hashCombine(hash, entityBits(element));
  return static_cast<unsigned>(hash);
}

template <class Storage, class... Args>
Storage *newStorage(StorageAllocator &allocator, Args &&...args) {
  return ::new (allocator.allocate<Storage>()) Storage(std::forward<Args>(args)...);
}

struct StringAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit StringAttrStorage(StringRef value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static unsigned hashKey(const KeyTy &key) { return yolt::hashString(key); }
  static StringAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<StringAttrStorage>(allocator, allocator.copyInto(key));
  }
  StringRef value;
};
} // namespace detail

/// A string of bytes; also the name of dictionary entries and symbols.
class StringAttr : public Attribute::AttrBase<StringAttr, Attribute, detail::StringAttrStorage> {
public:
  using Base::Base;

  static StringAttr get(QuorContext *context, StringRef value) { return Base::get(context, value); }

  StringRef getValue() const { return getImpl()->value; }
  StringRef strref() const { return getValue(); }
  std::string str() const { return getValue().str(); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }

  /// The loaded dialect whose namespace is the text before the first '.',
  /// or null when there is no '.' or no such dialect.
  Dialect *getReferencedDialect() const;

  /// Bytewise order of the strings.
  bool operator<(StringAttr other) const { return getValue() < other.getValue(); }
};

/// An entry of an attribute dictionary.
struct NamedAttribute {
  NamedAttribute() = default;
  NamedAttribute(StringAttr name, Attribute value) : name(name), value(value) {}

  StringAttr getName() const { return name; }
  Attribute getValue() const { return value; }
  void setValue(Attribute newValue) { value = newValue; }

  /// Entries order by name, bytewise.
  bool operator<(const NamedAttribute &other) const {
    return name.getValue() < other.name.getValue();
  }
  bool operator==(const NamedAttribute &other) const {
    return name == other.name && value == other.value;
  }
  bool operator!=(const NamedAttribute &other) const { return !(*this == other); }

  StringAttr name;
  Attribute value;
};

namespace detail {
template <> struct KeyNestingDepth<NamedAttribute> {
  static constexpr bool kHoldsEntities = true;
  static unsigned get(const NamedAttribute &entry) {
    return std::max(getKeyNestingDepth(entry.name), getKeyNestingDepth(entry.value));
  }
};
} // namespace detail

/// A list of named attributes under construction, turned into a dictionary
/// at the end.
class NamedAttrList {
public:
  using iterator = SmallVectorImpl<NamedAttribute>::const_iterator;

  NamedAttrList() = default;
  NamedAttrList(ArrayRef<NamedAttribute> attributes);
  NamedAttrList(DictionaryAttr dictionary);

  /// Appends an entry; `value` must not be null.
  void append(StringRef name, Attribute value);
  void append(StringAttr name, Attribute value) { attrs.push_back({name, value}); }
  void append(NamedAttribute attr) { attrs.push_back(attr); }
  void append(ArrayRef<NamedAttribute> attributes);

  /// Replaces the value of the entry with this name, or appends one.
  void set(StringAttr name, Attribute value);
  void set(StringRef name, Attribute value);
  /// Removes the entries with this name; returns the value of the first.
  Attribute erase(StringRef name);

  /// The value of the first entry with this name, or null.
  Attribute get(StringRef name) const;

  /// The dictionary of the entries, sorted by name. Names must be unique.
  DictionaryAttr getDictionary(QuorContext *context) const;

  ArrayRef<NamedAttribute> getAttrs() const { return attrs; }
  iterator begin() const { return attrs.begin(); }
  iterator end() const { return attrs.end(); }
  size_t size() const { return attrs.size(); }
  bool empty() const { return attrs.empty(); }
  void clear() { attrs.clear(); }

private:
  SmallVector<NamedAttribute, 4> attrs;
};

namespace detail {
struct IntegerAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, APInt>;
  IntegerAttrStorage(Type type, APInt value) : type(type), value(std::move(value)) {}
  bool operator==(const KeyTy &key) const { return type == key.first && value == key.second; }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(DenseMapInfo<Type>::getHashValue(key.first),
                                                   yolt::hash_value(key.second)));
  }
  static IntegerAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<IntegerAttrStorage>(allocator, key.first, key.second);
  }
  Type type;
  APInt value;
};

struct FloatAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, APFloat>;
  FloatAttrStorage(Type type, APFloat value) : type(type), value(std::move(value)) {}
  bool operator==(const KeyTy &key) const {
    return type == key.first && value.bitwiseIsEqual(key.second);
  }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(DenseMapInfo<Type>::getHashValue(key.first),
                                                   yolt::hash_value(key.second)));
  }
  static FloatAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<FloatAttrStorage>(allocator, key.first, key.second);
  }
  Type type;
  APFloat value;
};

struct UnitAttrStorage : public AttributeStorage {
  static UnitAttrStorage *construct(StorageAllocator &allocator) {
    return newStorage<UnitAttrStorage>(allocator);
  }
};

struct ArrayAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<Attribute>;
  explicit ArrayAttrStorage(ArrayRef<Attribute> value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static unsigned hashKey(const KeyTy &key) { return hashArray(key); }
  static ArrayAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<ArrayAttrStorage>(allocator, allocator.copyInto(key));
  }
  ArrayRef<Attribute> value;
};

struct DictionaryAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<NamedAttribute>;
  explicit DictionaryAttrStorage(ArrayRef<NamedAttribute> value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static unsigned hashKey(const KeyTy &key) {
    size_t hash = yolt::hashInteger(key.size());
    for (const NamedAttribute &entry : key) {
      hash = yolt::hashCombine(hash, entityBits(entry.name));
      hash = yolt::hashCombine(hash, entityBits(entry.value));
    }
    return static_cast<unsigned>(hash);
  }
  static DictionaryAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<DictionaryAttrStorage>(allocator, allocator.copyInto(key));
  }
  ArrayRef<NamedAttribute> value;
};

struct TypeAttrStorage : public AttributeStorage {
  using KeyTy = Type;
  explicit TypeAttrStorage(Type value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static TypeAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<TypeAttrStorage>(allocator, key);
  }
  Type value;
};

struct SymbolRefAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<StringAttr, ArrayRef<StringAttr>>;
  SymbolRefAttrStorage(StringAttr root, ArrayRef<StringAttr> nested) : root(root), nested(nested) {}
  bool operator==(const KeyTy &key) const { return root == key.first && nested == key.second; }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(
        yolt::hashCombine(DenseMapInfo<Attribute>::getHashValue(key.first), hashArray(key.second)));
  }
  static SymbolRefAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<SymbolRefAttrStorage>(allocator, key.first, allocator.copyInto(key.second));
  }
  StringAttr root;
  ArrayRef<StringAttr> nested;
};

/// The storage of the opaque attribute and of the opaque type: a dialect
/// namespace and the text that dialect did not parse.
template <class StorageBaseT> struct OpaqueStorage : public StorageBaseT {
  using KeyTy = std::pair<StringAttr, StringRef>;
  OpaqueStorage(StringAttr dialectNamespace, StringRef data)
      : dialectNamespace(dialectNamespace), data(data) {}
  bool operator==(const KeyTy &key) const {
    return dialectNamespace == key.first && data == key.second;
  }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(DenseMapInfo<Attribute>::getHashValue(key.first),
                                                   yolt::hashString(key.second)));
  }
  static OpaqueStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<OpaqueStorage>(allocator, key.first, allocator.copyInto(key.second));
  }
  StringAttr dialectNamespace;
  StringRef data;
};
using OpaqueAttrStorage = OpaqueStorage<AttributeStorage>;

struct DenseResourceElementsAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, AsmDialectResourceHandle>;
  DenseResourceElementsAttrStorage(Type type, AsmDialectResourceHandle handle)
      : type(type), handle(handle) {}
  bool operator==(const KeyTy &key) const { return type == key.first && handle == key.second; }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(
        yolt::hashCombine(DenseMapInfo<Type>::getHashValue(key.first),
                          DenseMapInfo<AsmDialectResourceHandle>::getHashValue(key.second)));
  }
  static DenseResourceElementsAttrStorage *construct(StorageAllocator &allocator,
                                                     const KeyTy &key) {
    return newStorage<DenseResourceElementsAttrStorage>(allocator, key.first, key.second);
  }
  Type type;
  AsmDialectResourceHandle handle;
};
} // namespace detail

/// An integer of an integer or index type; the value has the type's width
/// (64 bits for index).
class IntegerAttr : public Attribute::AttrBase<IntegerAttr, Attribute, detail::IntegerAttrStorage> {
public:
  using Base::Base;

  /// `value` must have the type's width.
  static IntegerAttr get(Type type, const APInt &value);
  /// `value` truncated to the type's width.
  static IntegerAttr get(Type type, int64_t value);

  Type getType() const { return getImpl()->type; }
  const APInt &getValue() const { return getImpl()->value; }
  /// The value of a signless, signed or index integer, sign-extended.
  int64_t getInt() const { return getValue().getSExtValue(); }
  int64_t getSInt() const { return getValue().getSExtValue(); }
  uint64_t getUInt() const { return getValue().getZExtValue(); }
};

/// A boolean: an IntegerAttr of the signless type i1.
class BoolAttr : public Attribute {
public:
  using Attribute::Attribute;
  using ImplType = detail::IntegerAttrStorage;

  static BoolAttr get(QuorContext *context, bool value);
  bool getValue() const { return !static_cast<const ImplType *>(impl)->value.isZero(); }

  static bool classof(Attribute attr);
};

/// A floating-point number of a float type.
class FloatAttr : public Attribute::AttrBase<FloatAttr, Attribute, detail::FloatAttrStorage> {
public:
  using Base::Base;

  /// `value` must have the type's semantics.
  static FloatAttr get(Type type, const APFloat &value);
  /// `value` rounded to the type.
  static FloatAttr get(Type type, double value);

  Type getType() const { return getImpl()->type; }
  const APFloat &getValue() const { return getImpl()->value; }
  double getValueAsDouble() const { return getValue().convertToDouble(); }
};

/// The attribute that carries no value.
class UnitAttr : public Attribute::AttrBase<UnitAttr, Attribute, detail::UnitAttrStorage> {
public:
  using Base::Base;
  static UnitAttr get(QuorContext *context) { return Base::get(context); }
};

/// An ordered list of attributes.
class ArrayAttr : public Attribute::AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  using iterator = ArrayRef<Attribute>::iterator;

  static ArrayAttr get(QuorContext *context, ArrayRef<Attribute> value) {
    return Base::get(context, value);
  }

  ArrayRef<Attribute> getValue() const { return getImpl()->value; }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  Attribute operator[](size_t index) const { return getValue()[index]; }
  iterator begin() const { return getValue().begin(); }
  iterator end() const { return getValue().end(); }
};

/// Named attributes with unique names, sorted by name bytewise.
class DictionaryAttr
    : public Attribute::AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  using iterator = ArrayRef<NamedAttribute>::iterator;

  /// Sorts the entries; names must be unique.
  static DictionaryAttr get(QuorContext *context, ArrayRef<NamedAttribute> value = {});
  /// Entries already sorted, with unique names.
  static DictionaryAttr getWithSorted(QuorContext *context, ArrayRef<NamedAttribute> value);
  /// Like get, but a repeated name is a failure, reported in `duplicate`
  /// when given.
  static FailureOr<DictionaryAttr> getChecked(QuorContext *context, ArrayRef<NamedAttribute> value,
                                              StringAttr *duplicate = nullptr);

  ArrayRef<NamedAttribute> getValue() const { return getImpl()->value; }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  iterator begin() const { return getValue().begin(); }
  iterator end() const { return getValue().end(); }

  /// The value of the entry with this name, or null.
  Attribute get(StringRef name) const;
  Attribute get(StringAttr name) const { return get(name.getValue()); }
  std::optional<NamedAttribute> getNamed(StringRef name) const;
  bool contains(StringRef name) const { return static_cast<bool>(get(name)); }
};

/// A type used as an attribute.
class TypeAttr : public Attribute::AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  static TypeAttr get(Type type) { return Base::get(type.getContext(), type); }
  Type getValue() const { return getImpl()->value; }
};

/// A reference to a symbol, possibly nested: `@root::@a::@b`.
class SymbolRefAttr
    : public Attribute::AttrBase<SymbolRefAttr, Attribute, detail::SymbolRefAttrStorage> {
public:
  using Base::Base;

  static SymbolRefAttr get(StringAttr root, ArrayRef<StringAttr> nested = {}) {
    return Base::get(root.getContext(), root, nested);
  }
  static SymbolRefAttr get(QuorContext *context, StringRef root, ArrayRef<StringAttr> nested = {}) {
    return get(StringAttr::get(context, root), nested);
  }

  StringAttr getRootReference() const { return getImpl()->root; }
  ArrayRef<StringAttr> getNestedReferences() const { return getImpl()->nested; }
  StringAttr getLeafReference() const {
    ArrayRef<StringAttr> nested = getNestedReferences();
    return nested.empty() ? getRootReference() : nested.back();
  }
};

/// An attribute of a dialect that need not be loaded, kept as its namespace
/// and body text: `#ns<"body">`.
class OpaqueAttr : public Attribute::AttrBase<OpaqueAttr, Attribute, detail::OpaqueAttrStorage> {
public:
  using Base::Base;

  static OpaqueAttr get(StringAttr dialectNamespace, StringRef attrData) {
    return Base::get(dialectNamespace.getContext(), dialectNamespace, attrData);
  }

  StringAttr getDialectNamespace() const { return getImpl()->dialectNamespace; }
  StringRef getAttrData() const { return getImpl()->data; }
};

/// A typed reference to a blob resource: `dense_resource<key> : type`.
class DenseResourceElementsAttr
    : public Attribute::AttrBase<DenseResourceElementsAttr, Attribute,
                                 detail::DenseResourceElementsAttrStorage> {
public:
  using Base::Base;

  static DenseResourceElementsAttr get(Type type, AsmDialectResourceHandle handle) {
    return Base::get(type.getContext(), type, handle);
  }
  static DenseResourceElementsAttr get(AsmDialectResourceHandle handle, Type type) {
    return get(type, handle);
  }

  Type getType() const { return getImpl()->type; }
  const AsmDialectResourceHandle &getRawHandle() const { return getImpl()->handle; }
};

} // namespace quor

#endif
