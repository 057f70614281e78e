#ifndef QUOR_TESTS_DIALECTS_VERSIONEDDIALECT_H
#define QUOR_TESTS_DIALECTS_VERSIONEDDIALECT_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/DialectVersion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

/// A version of the `versioned` dialect. Set in a writer configuration under
/// the name "versioned", it is the version the file is written for.
class TestDialectVersion : public DialectVersion {
public:
  TestDialectVersion(uint64_t majorVersion, uint64_t minorVersion)
      : majorVersion(majorVersion), minorVersion(minorVersion) {}

  bool operator==(const TestDialectVersion &other) const {
    return majorVersion == other.majorVersion && minorVersion == other.minorVersion;
  }

  uint64_t majorVersion;
  uint64_t minorVersion;
};

/// The version record that the `versioned` dialect read from a file: the
/// version and the fields that follow it, so that the record can be written
/// again as it was.
class TestDialectVersionRecord : public TestDialectVersion {
public:
  TestDialectVersionRecord(uint64_t majorVersion, uint64_t minorVersion, StringRef label,
                           Attribute attribute)
      : TestDialectVersion(majorVersion, minorVersion), label(label.str()), attribute(attribute) {}

  std::string label;
  /// Null when the record has none.
  Attribute attribute;
};

/// The dialect `versioned`: writes a version record and encodes its one
/// attribute kind depending on the versions its encoder is asked for.
///
/// The version record is: varint major, varint minor, string label, and,
/// when a record attribute is set, that attribute. The version written is
/// the configuration's TestDialectVersion for "versioned" if there is one,
/// else the dialect's current version.
///
/// `#versioned.value<N>` is encoded in the current form, varint 1 and the
/// attribute `N : i64`, when the version written has major 2 or more and the
/// bytecode version is 5 or more; otherwise in the legacy form, varint 0 and
/// N as a signed varint. Its readers take either form whatever the versions,
/// and read the record back as a TestDialectVersionRecord.
class VersionedDialect : public Dialect {
public:
  /// What one call of the attribute encoder saw.
  struct EncoderObservation {
    int64_t bytecodeVersion;
    /// The configuration's version for the dialect, if any.
    std::optional<TestDialectVersion> configuredVersion;
  };

  explicit VersionedDialect(QuorContext *context);

  static StringRef getDialectNamespace() { return "versioned"; }

  const TestDialectVersion &getCurrentVersion() const { return currentVersion; }
  void setCurrentVersion(const TestDialectVersion &version) { currentVersion = version; }
  StringRef getVersionLabel() const { return versionLabel; }
  void setVersionLabel(StringRef label) { versionLabel = label.str(); }
  /// When false the dialect writes no version record.
  void setWritesVersion(bool enable) { writesVersion = enable; }
  bool getWritesVersion() const { return writesVersion; }
  /// An attribute appended to the version record; null for none.
  void setVersionRecordAttribute(Attribute attr) { versionRecordAttribute = attr; }
  Attribute getVersionRecordAttribute() const { return versionRecordAttribute; }

  /// Every call of the attribute encoder, in order.
  std::vector<EncoderObservation> &getEncoderObservations() const { return observations; }

  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;

private:
  TestDialectVersion currentVersion{2, 0};
  std::string versionLabel = "versioned-dialect";
  bool writesVersion = true;
  Attribute versionRecordAttribute;
  mutable std::vector<EncoderObservation> observations;
};

namespace detail {
struct VersionedValueAttrStorage : public AttributeStorage {
  using KeyTy = int64_t;
  explicit VersionedValueAttrStorage(int64_t value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static VersionedValueAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
  int64_t value;
};
} // namespace detail

/// `#versioned.value<N>`.
class VersionedValueAttr
    : public Attribute::AttrBase<VersionedValueAttr, Attribute, detail::VersionedValueAttrStorage> {
public:
  using Base::Base;
  static VersionedValueAttr get(QuorContext *context, int64_t value) {
    return Base::get(context, value);
  }
  int64_t getValue() const { return getImpl()->value; }
};

} // namespace quor::test

#endif
