/*
 * Defines the builtin types as handles over storage objects that hold their parameters. A type's
 * get function hands the parameters to Base::get; in the storage classes, operator== tests an
 * object against a key made of those parameters, and construct builds a new object from such a key
 * in the allocator. The accessors read the parameters back through getImpl. Enumerations are
 * stored as plain numbers and cast back on the way out, so the two casts must agree.
 */
#ifndef QUOR_IR_BUILTINTYPES_H
#define QUOR_IR_BUILTINTYPES_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/Hashing.h"

#include <cstdint>
#include <new>
#include <utility>

namespace yolt {
// Declared only, as this header just returns a reference to it; the source file includes the full
// APFloat header.
struct fltSemantics;
} // namespace yolt

namespace quor {

namespace detail {
// Signedness is part of the key, so i8 with key (8, 0) and si8 with key (8, 1) are different
// types.
struct IntegerTypeStorage : public TypeStorage {
  using KeyTy = std::pair<unsigned, unsigned>;
  IntegerTypeStorage(unsigned width, unsigned signedness) : width(width), signedness(signedness) {}
  bool operator==(const KeyTy &key) const { return width == key.first && signedness == key.second; }
  static IntegerTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<IntegerTypeStorage>(allocator, key.first, key.second);
  }
  unsigned width;
  unsigned signedness;
};

// Has no key, because the types that use it take no parameters. IndexType and NoneType share this
// storage class and differ by their type class.
struct SingletonTypeStorage : public TypeStorage {
  static SingletonTypeStorage *construct(StorageAllocator &allocator) {
    return newStorage<SingletonTypeStorage>(allocator);
  }
};

struct FloatTypeStorage : public TypeStorage {
  using KeyTy = unsigned;
  explicit FloatTypeStorage(unsigned kind) : kind(kind) {}
  bool operator==(const KeyTy &key) const { return kind == key; }
  static FloatTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<FloatTypeStorage>(allocator, key);
  }
  // Holds a FloatType::Kind as a number, since that enumeration is declared further down.
  unsigned kind;
};

struct TupleTypeStorage : public TypeStorage {
  using KeyTy = ArrayRef<Type>;
  explicit TupleTypeStorage(ArrayRef<Type> types) : types(types) {}
  bool operator==(const KeyTy &key) const { return types == key; }
  // Has to agree with operator==: lists that compare equal must hash equally. Order matters in the
  // comparison, so tuple<i32, f32> and tuple<f32, i32> are different types.
  static unsigned hashKey(const KeyTy &key) { return hashArray(key); }
  // The key only views the caller's array, which may be gone after the call, so the elements are
  // copied into the allocator and the storage views that copy.
  static TupleTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<TupleTypeStorage>(allocator, allocator.copyInto(key));
  }
  ArrayRef<Type> types;
};

struct FunctionTypeStorage : public TypeStorage {
  using KeyTy = std::pair<ArrayRef<Type>, ArrayRef<Type>>;
  FunctionTypeStorage(ArrayRef<Type> inputs, ArrayRef<Type> results)
      : inputs(inputs), results(results) {}
  bool operator==(const KeyTy &key) const { return inputs == key.first && results == key.second; }
  // Each list is hashed by itself before the two are combined, in the same split that operator==
  // compares. `(i32) -> f32` and `(i32, f32) -> ()` hold the same types in sequence but are
  // unequal.
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(hashArray(key.first), hashArray(key.second)));
  }
  // Both lists are copied for the same reason as in a tuple: the storage must not keep views of
  // the caller's arrays.
  static FunctionTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<FunctionTypeStorage>(allocator, allocator.copyInto(key.first),
                                           allocator.copyInto(key.second));
  }
  ArrayRef<Type> inputs;
  ArrayRef<Type> results;
};

using OpaqueTypeStorage = OpaqueStorage<TypeStorage>;
} // namespace detail

/// An integer type of 1 to 16777215 bits: `i32`, `si8`, `ui64`.
class IntegerType : public Type::TypeBase<IntegerType, Type, detail::IntegerTypeStorage> {
public:
  using Base::Base;

  // These values are what the storage keeps and compares, and getSignedness casts them back
  // without a check.
  enum SignednessSemantics : unsigned { Signless = 0, Signed = 1, Unsigned = 2 };
  // This is 2^24 - 1, the largest number that fits in 24 bits.
  static constexpr unsigned kMaxWidth = 16777215;

  /// `width` must be from 1 to kMaxWidth.
  static IntegerType get(QuorContext *context, unsigned width,
                         SignednessSemantics signedness = Signless);

  unsigned getWidth() const { return getImpl()->width; }
  SignednessSemantics getSignedness() const {
    return static_cast<SignednessSemantics>(getImpl()->signedness);
  }
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
};

/// The type of sizes and indices, 64 bits wide when it holds a value.
class IndexType : public Type::TypeBase<IndexType, Type, detail::SingletonTypeStorage> {
public:
  using Base::Base;
  static constexpr unsigned kWidth = 64;
  static IndexType get(QuorContext *context) { return Base::get(context); }
};

/// The type of no value.
class NoneType : public Type::TypeBase<NoneType, Type, detail::SingletonTypeStorage> {
public:
  using Base::Base;
  static NoneType get(QuorContext *context) { return Base::get(context); }
};

/// The floating-point types f16, bf16, f32, f64, f80 and f128.
class FloatType : public Type::TypeBase<FloatType, Type, detail::FloatTypeStorage> {
public:
  using Base::Base;

  // A new kind also needs a case in getWidth and getFloatSemantics, whose final returns are the
  // answers for F128.
  enum class Kind : unsigned { F16, BF16, F32, F64, F80, F128 };

  static FloatType get(QuorContext *context, Kind kind) {
    return Base::get(context, static_cast<unsigned>(kind));
  }
  static FloatType getF16(QuorContext *context) { return get(context, Kind::F16); }
  static FloatType getBF16(QuorContext *context) { return get(context, Kind::BF16); }
  static FloatType getF32(QuorContext *context) { return get(context, Kind::F32); }
  static FloatType getF64(QuorContext *context) { return get(context, Kind::F64); }
  static FloatType getF80(QuorContext *context) { return get(context, Kind::F80); }
  static FloatType getF128(QuorContext *context) { return get(context, Kind::F128); }

  Kind getKind() const { return static_cast<Kind>(getImpl()->kind); }
  unsigned getWidth() const;
  const yolt::fltSemantics &getFloatSemantics() const;
};

/// A fixed list of types: `tuple<i32, f32>`.
class TupleType : public Type::TypeBase<TupleType, Type, detail::TupleTypeStorage> {
public:
  using Base::Base;

  // Without a list this gives the tuple of no elements, whose size is 0.
  static TupleType get(QuorContext *context, ArrayRef<Type> types = {}) {
    return Base::get(context, types);
  }

  ArrayRef<Type> getTypes() const { return getImpl()->types; }
  size_t size() const { return getTypes().size(); }
  // The index must be below size().
  Type getType(size_t index) const { return getTypes()[index]; }
};

/// The type of a function from its inputs to its results: `(i32) -> f32`.
class FunctionType : public Type::TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;

  static FunctionType get(QuorContext *context, ArrayRef<Type> inputs, ArrayRef<Type> results) {
    return Base::get(context, inputs, results);
  }

  // The returned list views the type's storage, not a copy made for the caller.
  ArrayRef<Type> getInputs() const { return getImpl()->inputs; }
  ArrayRef<Type> getResults() const { return getImpl()->results; }
  unsigned getNumInputs() const { return static_cast<unsigned>(getInputs().size()); }
  unsigned getNumResults() const { return static_cast<unsigned>(getResults().size()); }
  // The index must be below getNumInputs(); getResult has the same rule with getNumResults().
  Type getInput(unsigned index) const { return getInputs()[index]; }
  Type getResult(unsigned index) const { return getResults()[index]; }
};

/// A type of a dialect that need not be loaded, kept as its namespace and
/// body text: `!ns<"body">`.
class OpaqueType : public Type::TypeBase<OpaqueType, Type, detail::OpaqueTypeStorage> {
public:
  using Base::Base;

  // The context comes from the namespace attribute, so the caller does not pass one. The body is
  // taken as text and is not parsed here.
  static OpaqueType get(StringAttr dialectNamespace, StringRef typeData) {
    return Base::get(dialectNamespace.getContext(), dialectNamespace, typeData);
  }

  StringAttr getDialectNamespace() const { return getImpl()->dialectNamespace; }
  StringRef getTypeData() const { return getImpl()->data; }
};

} // namespace quor

#endif
