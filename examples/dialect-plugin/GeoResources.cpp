#include "GeoDialect.h"
#include "GeoInterfaces.h"

namespace geo {

namespace {
/// Meshes hold 4-byte coordinates.
constexpr uint32_t kMeshAlignment = 4;

GeoDialect &getGeoDialect(const DialectInterface &iface) {
  return *static_cast<GeoDialect *>(iface.getDialect());
}
} // namespace

std::string GeoResourceInterface::getResourceKey(const AsmDialectResourceHandle &handle) const {
  return getGeoDialect(*this).getMesh(handle).key;
}

// The writer and the text printer ask for the meshes that the IR refers
// to; one declared without data is written as its key alone.
void GeoResourceInterface::buildResources(
    Operation *, const SetVector<AsmDialectResourceHandle> &referencedResources,
    AsmResourceBuilder &builder) const {
  for (const AsmDialectResourceHandle &handle : referencedResources) {
    const Mesh &mesh = getGeoDialect(*this).getMesh(handle);
    if (mesh.hasData)
      builder.buildBlob(mesh.key, mesh.data, kMeshAlignment);
  }
}

// The reader and the text parser declare each key they find before any IR
// refers to it, then hand over the data of the entries that have some.
FailureOr<AsmDialectResourceHandle> GeoResourceInterface::declareResource(StringRef key) const {
  return getGeoDialect(*this).getOrCreateMesh(key);
}

LogicalResult GeoResourceInterface::parseResource(AsmParsedResourceEntry &entry) const {
  FailureOr<AsmParsedResourceEntry::Blob> blob = entry.parseAsBlob();
  if (failed(blob))
    return failure();
  if (blob->data.size() % kMeshAlignment != 0)
    return entry.emitError("a mesh holds 4-byte coordinates, but '" + entry.getKey() + "' has " +
                           Twine(blob->data.size()) + " bytes");
  GeoDialect &dialect = getGeoDialect(*this);
  Mesh &mesh = dialect.getMesh(dialect.getOrCreateMesh(entry.getKey()));
  // The buffer being read may go away after the read: keep a copy.
  mesh.data.assign(blob->data.begin(), blob->data.end());
  mesh.hasData = true;
  return success();
}

} // namespace geo
