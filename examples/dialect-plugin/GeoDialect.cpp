/*
 * Registers the geo kinds with a context, hands out handles to meshes, and converts attributes and
 * types to and from their text form. The print and parse methods mirror each other, so a change to
 * one spelling needs the same change on the other side. Handles carry a plain pointer to a Mesh
 * that the dialect owns, so they must not outlive it. Parsing signals failure by returning a null
 * attribute or type.
 */
#include "GeoDialect.h"

#include "GeoInterfaces.h"

#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/DialectAsmPrinter.h"

namespace geo {

GeoDialect::GeoDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<GeoDialect>()) {
  addAttributes<PointAttr, MeshAttr>();
  addTypes<VectorType>();
  addInterfaces<GeoBytecodeInterface, GeoResourceInterface>();
  registerOperations();
}

AsmDialectResourceHandle GeoDialect::getOrCreateMesh(StringRef key) {
  auto [it, inserted] = meshesByKey.try_emplace(key, nullptr);
  if (inserted) {
    // Each Mesh sits behind its own unique_ptr, so its address stays put when the vector grows;
    // the map and the handles rely on that.
    meshes.push_back(std::make_unique<Mesh>());
    meshes.back()->key = key.str();
    it->second = meshes.back().get();
  }
  return makeHandle(*it->second);
}

AsmDialectResourceHandle GeoDialect::makeHandle(Mesh &mesh) {
  return AsmDialectResourceHandle(&mesh, TypeID::get<Mesh>(), this);
}

// The text after `#geo.` and `!geo.`: `point<3, -4>`, `mesh<key>`,
// `vector<3>`.
void GeoDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (auto point = attr.dyn_cast<PointAttr>()) {
    printer << "point<" << point.getX() << ", " << point.getY() << '>';
  } else if (auto mesh = attr.dyn_cast<MeshAttr>()) {
    printer << "mesh<";
    printer.printResourceHandle(mesh.getHandle());
    printer << '>';
  }
}

void GeoDialect::printType(Type type, DialectAsmPrinter &printer) const {
  // The constructor registers no type but VectorType, so the cast needs no test; a second type
  // would need a branch here and in parseType.
  printer << "vector<" << type.cast<VectorType>().getSize() << '>';
}

Attribute GeoDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  if (parser.parseOptionalKeyword("point")) {
    int64_t x, y;
    if (failed(parser.parseLess()) || failed(parser.parseInteger(x)) ||
        failed(parser.parseComma()) || failed(parser.parseInteger(y)) ||
        failed(parser.parseGreater()))
      return {};
    return PointAttr::get(getContext(), x, y);
  }
  if (parser.parseOptionalKeyword("mesh")) {
    if (failed(parser.parseLess()))
      return {};
    FailureOr<AsmDialectResourceHandle> handle =
        parser.parseResourceHandle(const_cast<GeoDialect *>(this));
    if (failed(handle) || failed(parser.parseGreater()))
      return {};
    return MeshAttr::get(getContext(), *handle);
  }
  (void)parser.emitError("expected 'point' or 'mesh'");
  return {};
}

Type GeoDialect::parseType(DialectAsmParser &parser) const {
  uint64_t size;
  if (failed(parser.parseKeyword("vector")) || failed(parser.parseLess()) ||
      failed(parser.parseInteger(size)) || failed(parser.parseGreater()))
    return {};
  return VectorType::get(getContext(), size);
}

} // namespace geo
