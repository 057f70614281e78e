/*
 * Encodes and decodes `#versioned.value` and the dialect's version record in bytecode, and prints
 * and parses the attribute's text form. The constructor registers the attribute kind and the
 * bytecode interface, and that interface reaches back to the dialect for its current version,
 * label and record settings. Writing chooses between two encodings from the target version and the
 * bytecode version, while reading goes by the leading form number alone. Each accepted attribute
 * write also appends an observation to the dialect.
 */
#include "dialects/VersionedDialect.h"

#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "yolt/raw_ostream.h"

#include <memory>
#include <new>

namespace quor::test {

namespace {
// These numbers are the first varint of every encoded value, so changing one makes bytes already
// written unreadable.
enum ValueForm : uint64_t { LegacyForm = 0, CurrentForm = 1 };

/// The first major version, and the first bytecode version, that the
/// current form of `#versioned.value` needs.
constexpr uint64_t kCurrentFormMajorVersion = 2;
constexpr int64_t kCurrentFormBytecodeVersion = 5;

class VersionedBytecodeInterface final : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override {
    auto valueAttr = attr.dyn_cast<VersionedValueAttr>();
    if (!valueAttr)
      return failure();
    // Copied by value, so the observation does not point into the configuration. It stays empty
    // when no version is configured, even though the encoder then falls back to the dialect's
    // current one.
    std::optional<TestDialectVersion> configuredVersion;
    if (FailureOr<const TestDialectVersion *> configured = getConfiguredVersion(writer);
        succeeded(configured))
      configuredVersion = **configured;
    // Recorded after the kind check and before the form is chosen, so both forms leave an
    // observation but a rejected attribute leaves none.
    getVersionedDialect().getEncoderObservations().push_back(
        {writer.getBytecodeVersion(), configuredVersion});
    const TestDialectVersion &version = getTargetVersion(writer);
    // Both conditions must hold, and the minor version plays no part: 2.0 with bytecode version 5
    // gives the current form, while 2.0 with version 4, or 1.9 with version 5, gives the legacy
    // one.
    if (version.majorVersion >= kCurrentFormMajorVersion &&
        writer.getBytecodeVersion() >= kCurrentFormBytecodeVersion) {
      writer.writeVarInt(CurrentForm);
      writer.writeAttribute(
          IntegerAttr::get(IntegerType::get(attr.getContext(), 64), valueAttr.getValue()));
    } else {
      writer.writeVarInt(LegacyForm);
      writer.writeSignedVarInt(valueAttr.getValue());
    }
    return success();
  }

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    uint64_t form;
    if (failed(reader.readVarInt(form)))
      return {};
    if (form == LegacyForm) {
      int64_t value;
      if (failed(reader.readSignedVarInt(value)))
        return {};
      return VersionedValueAttr::get(getContext(), value);
    }
    if (form != CurrentForm) {
      (void)reader.emitError("unknown form " + Twine(form) + " of #versioned.value");
      return {};
    }
    Attribute value;
    if (failed(reader.readAttribute(value)))
      return {};
    auto integer = value.dyn_cast<IntegerAttr>();
    // The null test has to come before `getType`. The width must match exactly: an i32 integer is
    // refused even when its value would fit.
    if (!integer || integer.getType() != IntegerType::get(getContext(), 64)) {
      (void)reader.emitError("#versioned.value needs an i64 integer");
      return {};
    }
    return VersionedValueAttr::get(getContext(), integer.getInt());
  }

  FailureOr<std::unique_ptr<DialectVersion>>
  readVersion(DialectBytecodeReader &reader) const override {
    uint64_t majorVersion, minorVersion;
    StringRef label;
    Attribute attr;
    // The order must match `writeVersion`. No flag announces the attribute: bytes left after the
    // label mean that one follows, so it has to stay the last field.
    if (failed(reader.readVarInt(majorVersion)) || failed(reader.readVarInt(minorVersion)) ||
        failed(reader.readString(label)) || (!reader.atEnd() && failed(reader.readAttribute(attr))))
      return failure();
    return std::unique_ptr<DialectVersion>(
        std::make_unique<TestDialectVersionRecord>(majorVersion, minorVersion, label, attr));
  }

  void writeVersion(DialectBytecodeWriter &writer) const override {
    const VersionedDialect &dialect = getVersionedDialect();
    if (!dialect.getWritesVersion())
      return;
    // Only the two numbers follow the configuration; the label and the attribute come from the
    // dialect. With 1.3 configured and 2.0 current, the record starts with 1 and 3.
    const TestDialectVersion &version = getTargetVersion(writer);
    writer.writeVarInt(version.majorVersion);
    writer.writeVarInt(version.minorVersion);
    writer.writeOwnedString(dialect.getVersionLabel());
    if (Attribute attr = dialect.getVersionRecordAttribute())
      writer.writeAttribute(attr);
  }

private:
  const VersionedDialect &getVersionedDialect() const {
    // The cast holds because the constructor of VersionedDialect adds this interface to itself.
    return *static_cast<const VersionedDialect *>(getDialect());
  }

  static FailureOr<const TestDialectVersion *>
  getConfiguredVersion(const DialectBytecodeWriter &writer) {
    return writer.getDialectVersion<TestDialectVersion>(VersionedDialect::getDialectNamespace());
  }

  /// The configuration's version when it has one, else the current one.
  const TestDialectVersion &getTargetVersion(const DialectBytecodeWriter &writer) const {
    FailureOr<const TestDialectVersion *> configured = getConfiguredVersion(writer);
    return succeeded(configured) ? **configured : getVersionedDialect().getCurrentVersion();
  }
};
} // namespace

VersionedDialect::VersionedDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<VersionedDialect>()) {
  addAttributes<VersionedValueAttr>();
  addInterfaces<VersionedBytecodeInterface>();
}

void VersionedDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printer.getStream() << "value<" << attr.cast<VersionedValueAttr>().getValue() << '>';
}

Attribute VersionedDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  int64_t value;
  // The checks stop at the first failure, so `value` is used only once `parseInteger` has set it.
  // The accepted text, such as `value<5>`, is what `printAttribute` writes.
  if (failed(parser.parseKeyword("value")) || failed(parser.parseLess()) ||
      failed(parser.parseInteger(value)) || failed(parser.parseGreater()))
    return {};
  return VersionedValueAttr::get(getContext(), value);
}

namespace detail {
VersionedValueAttrStorage *VersionedValueAttrStorage::construct(StorageAllocator &allocator,
                                                                const KeyTy &key) {
  return ::new (allocator.allocate<VersionedValueAttrStorage>()) VersionedValueAttrStorage(key);
}
} // namespace detail

} // namespace quor::test
