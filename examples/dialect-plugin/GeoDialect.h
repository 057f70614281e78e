// The `geo` dialect of the example dialect plugin: points, vectors,
// polygons and meshes, each with its own bytecode encoding.
#ifndef GEO_GEODIALECT_H
#define GEO_GEODIALECT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/Types.h"
#include "yolt/Hashing.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace geo {

using namespace quor;

/// A named blob of vertex data owned by the dialect: the dialect's
/// resources. A mesh read from a file without its data is declared only.
struct Mesh {
  std::string key;
  std::vector<char> data;
  bool hasData = false;
};

/// The dialect. Its constructor registers the kinds below, the operation
/// `geo.polygon` (GeoOps.cpp), the bytecode encodings (GeoBytecode.cpp) and
/// the resource interface (GeoResources.cpp).
class GeoDialect : public Dialect {
public:
  explicit GeoDialect(QuorContext *context);

  static StringRef getDialectNamespace() { return "geo"; }

  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  Type parseType(DialectAsmParser &parser) const override;

  /// The handle of the mesh `key`, created without data when new.
  AsmDialectResourceHandle getOrCreateMesh(StringRef key);
  AsmDialectResourceHandle makeHandle(Mesh &mesh);
  Mesh &getMesh(const AsmDialectResourceHandle &handle) const {
    return *static_cast<Mesh *>(handle.getResource());
  }

private:
  void registerOperations();

  std::vector<std::unique_ptr<Mesh>> meshes;
  StringMap<Mesh *> meshesByKey;
};

namespace detail {
struct PointAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<int64_t, int64_t>;
  explicit PointAttrStorage(const KeyTy &key) : x(key.first), y(key.second) {}
  bool operator==(const KeyTy &key) const { return x == key.first && y == key.second; }
  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(yolt::hashCombine(yolt::hashInteger(uint64_t(key.first)),
                                                   yolt::hashInteger(uint64_t(key.second))));
  }
  static PointAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<PointAttrStorage>()) PointAttrStorage(key);
  }
  int64_t x, y;
};

struct MeshAttrStorage : public AttributeStorage {
  using KeyTy = AsmDialectResourceHandle;
  explicit MeshAttrStorage(const KeyTy &handle) : handle(handle) {}
  bool operator==(const KeyTy &key) const { return handle == key; }
  static MeshAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<MeshAttrStorage>()) MeshAttrStorage(key);
  }
  AsmDialectResourceHandle handle;
};

struct VectorTypeStorage : public TypeStorage {
  using KeyTy = uint64_t;
  explicit VectorTypeStorage(uint64_t size) : size(size) {}
  bool operator==(const KeyTy &key) const { return size == key; }
  static VectorTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<VectorTypeStorage>()) VectorTypeStorage(key);
  }
  uint64_t size;
};
} // namespace detail

/// `#geo.point<x, y>`: a point with integer coordinates.
class PointAttr : public Attribute::AttrBase<PointAttr, Attribute, detail::PointAttrStorage> {
public:
  using Base::Base;
  static PointAttr get(QuorContext *context, int64_t x, int64_t y) {
    return Base::get(context, std::make_pair(x, y));
  }
  int64_t getX() const { return getImpl()->x; }
  int64_t getY() const { return getImpl()->y; }
};

/// `#geo.mesh<key>`: a reference to the dialect's mesh resource `key`.
class MeshAttr : public Attribute::AttrBase<MeshAttr, Attribute, detail::MeshAttrStorage> {
public:
  using Base::Base;
  static MeshAttr get(QuorContext *context, const AsmDialectResourceHandle &handle) {
    return Base::get(context, handle);
  }
  const AsmDialectResourceHandle &getHandle() const { return getImpl()->handle; }
};

/// `!geo.vector<n>`: a vector of n coordinates.
class VectorType : public Type::TypeBase<VectorType, Type, detail::VectorTypeStorage> {
public:
  using Base::Base;
  static VectorType get(QuorContext *context, uint64_t size) { return Base::get(context, size); }
  uint64_t getSize() const { return getImpl()->size; }
};

/// The properties of `geo.polygon`: its number of sides and its label.
struct PolygonProperties {
  int64_t sides = 0;
  std::string label;
};

} // namespace geo

#endif
