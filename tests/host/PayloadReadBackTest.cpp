/*
 * Runs dialect encoders and readers against each other without real bytecode. TapeWriter turns the
 * encoder's calls into a list of typed fields, and TapeReader hands them back in order, failing as
 * soon as the reader asks for another kind of field. Round-trip tests expect the same attribute,
 * type or properties back with no field left over, while the malformed cases feed hand-made tapes
 * and compare the first error. The last test leaves tapes aside and passes resource entries to the
 * dialects' assembly interfaces.
 */
#include "dialects/TestDialects.h"

#include "helpers/PrintedText.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Location.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

/// The fields of a payload as its encoder wrote them, without their bytes:
/// reading them back checks that a reader mirrors its encoder field for
/// field, and a hand-made tape stands for a malformed payload.
struct OptionalAttribute {
  // May be null. The wrapper makes this a separate alternative of Field, so an encoder that writes
  // an optional attribute while its reader asks for a plain one is caught.
  Attribute value;
};
using Field = std::variant<Attribute, OptionalAttribute, Type, AsmDialectResourceHandle, uint64_t,
                           int64_t, APInt, APFloat, std::string, std::vector<char>, bool>;
using Tape = std::vector<Field>;

// Each call appends one field whose alternative follows from the method called. An unsigned and a
// signed integer of the same value are thus different fields, and mixing them up between encoder
// and reader fails.
class TapeWriter : public DialectBytecodeWriter {
public:
  // The version is what the encoder is told, and it can pick its form by it. The default 6 matches
  // what TapeReader reports.
  explicit TapeWriter(int64_t bytecodeVersion = 6) : bytecodeVersion(bytecodeVersion) {}

  void writeAttribute(Attribute attr) override { tape.emplace_back(attr); }
  void writeOptionalAttribute(Attribute attr) override {
    tape.emplace_back(OptionalAttribute{attr});
  }
  void writeType(Type type) override { tape.emplace_back(type); }
  void writeResourceHandle(const AsmDialectResourceHandle &handle) override {
    tape.emplace_back(handle);
  }
  void writeVarInt(uint64_t value) override { tape.emplace_back(value); }
  void writeSignedVarInt(int64_t value) override { tape.emplace_back(value); }
  void writeAPIntWithKnownWidth(const APInt &value) override { tape.emplace_back(value); }
  void writeAPFloatWithKnownSemantics(const APFloat &value) override { tape.emplace_back(value); }
  void writeOwnedString(StringRef str) override { tape.emplace_back(str.str()); }
  void writeOwnedBlob(ArrayRef<char> blob) override {
    // The bytes are copied, so the tape stays valid after the encoder's buffer is gone. Unowned
    // blobs take the same route.
    tape.emplace_back(std::vector<char>(blob.begin(), blob.end()));
  }
  void writeUnownedBlob(ArrayRef<char> blob) override { writeOwnedBlob(blob); }
  void writeOwnedBool(bool value) override { tape.emplace_back(value); }
  int64_t getBytecodeVersion() const override { return bytecodeVersion; }
  // No dialect version is on offer, so encoders have to work without one.
  FailureOr<const DialectVersion *> getDialectVersion(StringRef) const override {
    return failure();
  }

  Tape tape;

private:
  int64_t bytecodeVersion;
};

// Replays a tape from its start. It holds the tape by reference, and the strings and blobs it
// returns point into it, so the tape must outlive the reader and whatever still uses those views.
class TapeReader : public DialectBytecodeReader {
public:
  explicit TapeReader(const Tape &tape) : tape(tape) {}

  // Keeps the first message alone, so a vaguer error raised by a caller on the way out can't hide
  // the cause. It always returns failure, which lets callers return its result directly.
  LogicalResult emitError(const Twine &message) override {
    if (error.empty())
      error = message.str();
    return failure();
  }
  LogicalResult readAttribute(Attribute &result) override { return take(result); }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    OptionalAttribute attr;
    if (failed(take(attr)))
      return failure();
    result = attr.value;
    return success();
  }
  LogicalResult readType(Type &result) override { return take(result); }
  FailureOr<AsmDialectResourceHandle> readResourceHandle() override {
    AsmDialectResourceHandle handle;
    if (failed(take(handle)))
      return failure();
    return handle;
  }
  LogicalResult readVarInt(uint64_t &result) override { return take(result); }
  LogicalResult readSignedVarInt(int64_t &result) override { return take(result); }
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) override {
    APInt value;
    if (failed(take(value)))
      return failure();
    // The field carries its own width, which makes a disagreement visible. An integer written with
    // 64 bits and asked for with 32 is refused, not truncated.
    if (value.getBitWidth() != bitWidth)
      return emitError("the integer was written with another width");
    return value;
  }
  // Looks at the field directly and not through `take`, so no APFloat has to exist before the
  // value is known.
  FailureOr<APFloat> readAPFloatWithKnownSemantics(const yolt::fltSemantics &semantics) override {
    const Field *field = next();
    const auto *value = field ? std::get_if<APFloat>(field) : nullptr;
    if (!value)
      return emitError("expected another field");
    // Formats are compared by the address of their semantics object, not by their contents.
    if (&value->getSemantics() != &semantics)
      return emitError("the float was written in another format");
    return *value;
  }
  LogicalResult readString(StringRef &result) override {
    const Field *field = next();
    // The tape stores a std::string while the caller wants a StringRef, so `take` can't be used
    // with the result's type. The result is a view into the tape.
    const auto *str = field ? std::get_if<std::string>(field) : nullptr;
    if (!str)
      return emitError("expected another field");
    result = *str;
    return success();
  }
  LogicalResult readBlob(ArrayRef<char> &result) override {
    const Field *field = next();
    // As with strings, the stored vector is looked up by its own type and returned as a view.
    const auto *blob = field ? std::get_if<std::vector<char>>(field) : nullptr;
    if (!blob)
      return emitError("expected another field");
    result = *blob;
    return success();
  }
  LogicalResult readBool(bool &result) override { return take(result); }
  // Tells whether every field was consumed. The round-trip tests use it to notice a reader that
  // stops early.
  bool atEnd() const override { return position == tape.size(); }
  // Stays 6 even for a tape written at version 4, so a reader has to tell the form from the
  // payload itself.
  int64_t getBytecodeVersion() const override { return 6; }
  FailureOr<const DialectVersion *> getDialectVersion(StringRef) const override {
    return failure();
  }

  std::string error;

private:
  // Steps past a field before its type is known, so a mismatch consumes it too. At the end of the
  // tape it returns null and the position stays where it is.
  const Field *next() { return position < tape.size() ? &tape[position++] : nullptr; }
  // Requires the exact alternative, with no conversion between the integer kinds. The end of the
  // tape and a field of another type give the same error, and `result` is left untouched in both
  // cases.
  template <class T> LogicalResult take(T &result) {
    const Field *field = next();
    const T *value = field ? std::get_if<T>(field) : nullptr;
    if (!value)
      return emitError("expected another field");
    result = *value;
    return success();
  }

  const Tape &tape;
  size_t position = 0;
};

/// A resource entry as a reader hands it to a dialect; blob data refers to
/// the caller's bytes.
class TestResourceEntry : public AsmParsedResourceEntry {
public:
  using Value = std::variant<ArrayRef<char>, bool, std::string>;
  TestResourceEntry(StringRef key, Value value, bool outlivesRead = false)
      : key(key.str()), value(std::move(value)), outlivesRead(outlivesRead) {}

  StringRef getKey() const override { return key; }
  // The kind is the index of the active alternative, so the order in Value has to match the
  // enumerators of AsmResourceEntryKind: blob 0, bool 1, string 2. Reordering either one would
  // mislabel entries.
  AsmResourceEntryKind getKind() const override {
    return static_cast<AsmResourceEntryKind>(value.index());
  }
  // std::get throws when the entry holds another alternative, so a dialect has to look at
  // `getKind` before it picks a parse method.
  FailureOr<bool> parseAsBool() const override { return std::get<bool>(value); }
  FailureOr<std::string> parseAsString() const override { return std::get<std::string>(value); }
  FailureOr<Blob> parseAsBlob() const override {
    // The alignment is fixed at 8, which the resource test checks on the stored blob. The flag
    // says whether the dialect may go on referring to these bytes or has to copy them.
    return Blob{std::get<ArrayRef<char>>(value), 8, outlivesRead};
  }
  LogicalResult emitError(const Twine &message) const override {
    error = message.str();
    return failure();
  }

  std::string key;
  Value value;
  bool outlivesRead;
  // Mutable because `emitError` is const in the interface. It keeps the latest message, unlike
  // TapeReader, which keeps the first.
  mutable std::string error;
};

/// Logs the resources a dialect builds.
class RecordingBuilder : public AsmResourceBuilder {
public:
  void buildBool(StringRef key, bool value) override {
    log.push_back(key.str() + " = " + (value ? "true" : "false"));
  }
  void buildString(StringRef key, StringRef value) override {
    log.push_back(key.str() + " = " + value.str());
  }
  // Logs the size alone; neither the contents nor the alignment can be checked through this log.
  void buildBlob(StringRef key, ArrayRef<char> data, uint32_t) override {
    log.push_back(key.str() + " = " + std::to_string(data.size()) + " bytes");
  }

  std::vector<std::string> log;
};

class PayloadReadBackTest : public ::testing::Test {
protected:
  // `context` is declared before `builder`, so it is constructed by the time the builder receives
  // its address. The dialects are loaded before any test body asks for their interfaces.
  PayloadReadBackTest() : builder(&context) { loadTestDialects(context); }

  // Dereferences the lookup without a check, so the dialect must have registered a bytecode
  // interface.
  const BytecodeDialectInterface &bytecodeOf(Dialect &dialect) {
    return *dialect.getRegisteredInterface<BytecodeDialectInterface>();
  }
  Dialect &builtin() { return *context.getLoadedDialect<BuiltinDialect>(); }

  /// Encodes `attr` with its dialect and reads the fields back.
  void expectReadBack(Attribute attr) {
    // Callers loop over many values, so the trace puts the text of the current one into any
    // failure message.
    SCOPED_TRACE(textOf(attr));
    const BytecodeDialectInterface &iface = bytecodeOf(attr.getDialect());
    TapeWriter writer;
    ASSERT_TRUE(succeeded(iface.writeAttribute(attr, writer)));
    TapeReader reader(writer.tape);
    Attribute read = iface.readAttribute(reader);
    // A failed read gives a null handle, which has no text to print; the reader's error is shown
    // in its place.
    EXPECT_TRUE(read == attr) << (read ? textOf(read) : reader.error);
    // Equality alone would miss an encoder that writes more fields than its reader uses.
    EXPECT_TRUE(reader.atEnd());
  }
  // The same trip through `writeType` and `readType`. Both overloads return void, which the fatal
  // ASSERT macros need in order to leave the function.
  void expectReadBack(Type type) {
    SCOPED_TRACE(textOf(type));
    const BytecodeDialectInterface &iface = bytecodeOf(type.getDialect());
    TapeWriter writer;
    ASSERT_TRUE(succeeded(iface.writeType(type, writer)));
    TapeReader reader(writer.tape);
    Type read = iface.readType(reader);
    EXPECT_TRUE(read == type) << (read ? textOf(read) : reader.error);
    EXPECT_TRUE(reader.atEnd());
  }

  QuorContext context;
  OpBuilder builder;
};

TEST_F(PayloadReadBackTest, BuiltinEntriesReadBackAsEncoded) {
  auto *builtinDialect = context.getLoadedDialect<BuiltinDialect>();
  // 4294967295 is the largest value of a 32-bit unsigned, so this line number sits at the upper
  // edge of the field. The malformed cases use 1 << 32, the first value beyond it.
  Location file = FileLineColLoc::get(&context, "a.q", 4294967295u, 7);
  Location unknown = UnknownLoc::get(&context);
  Type i32 = builder.getI32Type();
  // The values sit where an encoding could lose something: a string with an embedded NUL, which
  // needs its length given, integers of 65 and 200 bits that don't fit one 64-bit word, a negative
  // zero, and empty as well as nested containers. The dictionary is given as `b`, `a`, although
  // its entries are kept sorted by name.
  Attribute attrs[] = {
      builder.getStringAttr(std::string("a\0b", 3)),
      builder.getBoolAttr(true),
      IntegerAttr::get(IntegerType::get(&context, 8, IntegerType::Unsigned), 255),
      IntegerAttr::get(builder.getIndexType(), -1),
      IntegerAttr::get(IntegerType::get(&context, 65, IntegerType::Signed),
                       APInt::getSignedMinValue(65)),
      IntegerAttr::get(IntegerType::get(&context, 200), APInt::getAllOnes(200)),
      FloatAttr::get(FloatType::getF16(&context), 1.5),
      FloatAttr::get(FloatType::getBF16(&context), -2.0),
      FloatAttr::get(FloatType::getF32(&context), 0.1),
      FloatAttr::get(FloatType::getF64(&context), 1e300),
      FloatAttr::get(FloatType::getF80(&context), 3.0),
      FloatAttr::get(FloatType::getF128(&context), -0.0),
      builder.getUnitAttr(),
      builder.getArrayAttr({}),
      builder.getArrayAttr({builder.getUnitAttr(), builder.getArrayAttr({})}),
      builder.getDictionaryAttr({builder.getNamedAttr("b", builder.getUnitAttr()),
                                 builder.getNamedAttr("a", builder.getStringAttr("x"))}),
      DictionaryAttr::get(&context),
      TypeAttr::get(i32),
      SymbolRefAttr::get(&context, "root"),
      SymbolRefAttr::get(&context, "root",
                         {builder.getStringAttr("a"), builder.getStringAttr("b c")}),
      DenseResourceElementsAttr::get(i32, builtinDialect->getOrCreateResource("blob")),
      unknown,
      file,
      NameLoc::get(builder.getStringAttr("n")),
      NameLoc::get(builder.getStringAttr("n"), file),
      CallSiteLoc::get(file, NameLoc::get(builder.getStringAttr("caller"))),
      FusedLoc::get(&context, {file, unknown}),
      FusedLoc::get(&context, {file}, builder.getDictionaryAttr({})),
  };
  for (Attribute attr : attrs)
    expectReadBack(attr);

  // The text has no form for a fused location without parts, so its
  // encoding is refused rather than read into IR that prints unparseably.
  Attribute partless = FusedLoc::get(&context, {}, builder.getUnitAttr());
  TapeWriter writer;
  // Writing succeeds; it is the reader that turns the missing parts into an error.
  ASSERT_TRUE(succeeded(bytecodeOf(builtin()).writeAttribute(partless, writer)));
  TapeReader reader(writer.tape);
  EXPECT_FALSE(bytecodeOf(builtin()).readAttribute(reader));
  EXPECT_EQ(reader.error, "a fused location needs at least one location");

  // Covers the widest integer type allowed, the three kinds of signedness, and tuples and
  // functions both empty and nested.
  Type types[] = {
      builder.getI1Type(),
      IntegerType::get(&context, IntegerType::kMaxWidth, IntegerType::Signed),
      IntegerType::get(&context, 9, IntegerType::Unsigned),
      builder.getIndexType(),
      NoneType::get(&context),
      FloatType::getF16(&context),
      FloatType::getBF16(&context),
      FloatType::getF32(&context),
      FloatType::getF64(&context),
      FloatType::getF80(&context),
      FloatType::getF128(&context),
      TupleType::get(&context),
      TupleType::get(&context, {i32, TupleType::get(&context)}),
      FunctionType::get(&context, {}, {}),
      FunctionType::get(&context, {i32, i32}, {FunctionType::get(&context, {i32}, {})}),
  };
  for (Type type : types)
    expectReadBack(type);
}

TEST_F(PayloadReadBackTest, TestDialectEntriesReadBackAsEncoded) {
  Attribute str = builder.getStringAttr("s");
  MutableAttr mutableAttr = MutableAttr::get(&context, "m");
  // The body is set before encoding, so the mutable attribute goes through the trip with content.
  ASSERT_TRUE(succeeded(mutableAttr.setBody(str)));
  // The number attribute takes the extremes of its fields: the largest unsigned and the smallest
  // signed 64-bit value, and 128 one bits. The optional attribute appears both with null and with
  // a value.
  Attribute attrs[] = {
      PairAttr::get(str, builder.getUnitAttr()),
      makeBlob(context, "label", std::string("\0\1", 2), ""),
      makeNum(context, UINT64_MAX, INT64_MIN, APInt::getAllOnes(128), APFloat(-1.5f), true),
      makeRef(context, "key"),
      OptAttr::get(&context, Attribute()),
      OptAttr::get(&context, str),
      mutableAttr,
      VersionedValueAttr::get(&context, -3),
  };
  for (Attribute attr : attrs)
    expectReadBack(attr);
  expectReadBack(WrapType::get(builder.getI32Type()));
  expectReadBack(RecursiveType::get(&context, "r"));

  // Nothing is encoded that could not be read back as it was.
  TapeWriter writer;
  const BytecodeDialectInterface &iface = bytecodeOf(getTestDialect(context));
  // Both attributes depart from the accepted form in one field. The first has a 64-bit integer in
  // place of a 128-bit one, and the second has 1.5 as a double where the other cases pass a float.
  EXPECT_TRUE(failed(
      iface.writeAttribute(makeNum(context, 1, 2, APInt(64, 3), APFloat(1.5f), false), writer)));
  EXPECT_TRUE(failed(
      iface.writeAttribute(makeNum(context, 1, 2, APInt(128, 3), APFloat(1.5), false), writer)));
  // One writer serves both attempts, so an empty tape shows that the encoder refuses before it
  // writes its first field.
  EXPECT_TRUE(writer.tape.empty());
}

TEST_F(PayloadReadBackTest, VersionedDialectReadsBothFormsAndItsRecord) {
  const BytecodeDialectInterface &iface = bytecodeOf(getVersionedDialect(context));
  auto value = VersionedValueAttr::get(&context, 41);
  // The writer announces version 4 or 6 while the reader reports 6 both times, so the same value
  // must come back whichever form the encoder chose.
  for (int64_t bytecodeVersion : {4, 6}) {
    TapeWriter writer(bytecodeVersion);
    ASSERT_TRUE(succeeded(iface.writeAttribute(value, writer)));
    TapeReader reader(writer.tape);
    EXPECT_EQ(iface.readAttribute(reader), value) << reader.error;
  }

  // The record is tried without an attribute and then with one. The setting stays on the dialect,
  // so each round has to replace the one before.
  for (Attribute recordAttr : {Attribute(), Attribute(builder.getUnitAttr())}) {
    getVersionedDialect(context).setVersionRecordAttribute(recordAttr);
    TapeWriter writer;
    iface.writeVersion(writer);
    TapeReader reader(writer.tape);
    FailureOr<std::unique_ptr<DialectVersion>> version = iface.readVersion(reader);
    ASSERT_TRUE(succeeded(version)) << reader.error;
    // `readVersion` returns the base class; the cast relies on this dialect producing its own
    // record type. The reference points into `version`, which owns the record.
    const auto &record = static_cast<const TestDialectVersionRecord &>(**version);
    EXPECT_EQ(record, TestDialectVersion(2, 0));
    EXPECT_EQ(record.label, "versioned-dialect");
    EXPECT_EQ(record.attribute, recordAttr);
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST_F(PayloadReadBackTest, PropertiesReadBackIntoAFreshOperation) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Location loc = builder.getUnknownLoc();
  PropsProperties full{-2, builder.getStringAttr("n"), builder.getUnitAttr(), builder.getI32Type()};
  // The full set checks that values are carried over. The default set checks that the reader also
  // accepts fields that were left unset.
  for (const PropsProperties &props : {full, PropsProperties{}}) {
    TapeWriter writer;
    BytecodeOpInterface::getInterfaceFor(PropsOp::create(builder, loc, props))
        .writeProperties(writer);
    // The copy starts from default properties and not from `props`, so in the first round a match
    // can come from the reader alone.
    Operation *copy = PropsOp::create(builder, loc, {});
    TapeReader reader(writer.tape);
    EXPECT_TRUE(succeeded(BytecodeOpInterface::getInterfaceFor(copy).readProperties(reader)))
        << reader.error;
    EXPECT_EQ(PropsOp::getProperties(copy), props);
  }

  TapeWriter writer;
  // The value is negative, so an encoding that drops the sign would show.
  BytecodeOpInterface::getInterfaceFor(DialectPropsOp::create(builder, loc, {-9}))
      .writeProperties(writer);
  Operation *copy = DialectPropsOp::create(builder, loc, {});
  TapeReader reader(writer.tape);
  EXPECT_TRUE(succeeded(BytecodeOpInterface::getInterfaceFor(copy).readProperties(reader)));
  EXPECT_EQ(DialectPropsOp::getProperties(copy).value, -9);
}

TEST_F(PayloadReadBackTest, MalformedPayloadsAreReportedNotTrusted) {
  Attribute unit = builder.getUnitAttr();
  Attribute str = builder.getStringAttr("s");
  Type i32 = builder.getI32Type();
  // This handle belongs to another dialect than the builtin one. It has the right field type, so
  // `readAttribute` has to check which dialect owns it.
  AsmDialectResourceHandle resHandle = getResourceDialect(context).getOrCreateHandle("k");
  auto *builtinDialect = context.getLoadedDialect<BuiltinDialect>();
  struct Case {
    Dialect *dialect;
    bool isType;
    // The first field is the entry's code, or the form for the versioned dialect, and the rest
    // follow in the order the reader asks for them. The explicit casts choose the alternative; a
    // bare literal would be ambiguous or land on another one.
    Tape tape;
    // Expected as part of the reader's first error, so a case may give just the telling words.
    const char *message;
  };
  Dialect *testDialect = &getTestDialect(context);
  Dialect *versioned = &getVersionedDialect(context);
  // An integer type packs its width above two bits of signedness: 32 << 2 | 3 is 131, which
  // unpacks to width 32 and signedness 3. Dictionary names must rise strictly, so `a` fails after
  // `b` and also after `a`. The array claims 1 << 60 elements but has one, so its reader has to
  // stop at the missing field and can't rely on the count.
  const Case cases[] = {
      {builtinDialect, false, {uint64_t(14)}, "unknown builtin attribute code 14"},
      {builtinDialect, true, {uint64_t(11)}, "unknown builtin type code 11"},
      {builtinDialect, true, {uint64_t(0), uint64_t(0)}, "integer type width 0 is out of range"},
      {builtinDialect,
       true,
       {uint64_t(0), uint64_t(16777216) << 2},
       "integer type width 16777216 is out of range"},
      {builtinDialect, true, {uint64_t(0), uint64_t(32 << 2 | 3)}, "signedness 3 is not 0, 1 or 2"},
      {builtinDialect,
       false,
       {uint64_t(1), Type(FloatType::getF32(&context)), APInt(32, 1)},
       "an integer attribute needs an integer or index type"},
      {builtinDialect,
       false,
       {uint64_t(2), i32, APFloat(1.0f)},
       "a float attribute needs a float type"},
      {builtinDialect,
       false,
       {uint64_t(5), uint64_t(2), std::string("b"), unit, std::string("a"), unit},
       "dictionary entry 'a' is out of order or repeated after 'b'"},
      {builtinDialect,
       false,
       {uint64_t(5), uint64_t(2), std::string("a"), unit, std::string("a"), str},
       "dictionary entry 'a' is out of order or repeated after 'a'"},
      {builtinDialect, false, {uint64_t(4), uint64_t(1) << 60, unit}, "expected another field"},
      {builtinDialect,
       false,
       {uint64_t(8), resHandle, i32},
       "a dense_resource attribute needs a resource of the builtin dialect"},
      {builtinDialect,
       false,
       {uint64_t(10), std::string("f"), uint64_t(1) << 32, uint64_t(1)},
       "does not fit its field"},
      {builtinDialect,
       false,
       {uint64_t(11), std::string("n"), str},
       "the child of a name location must be a location"},
      {builtinDialect,
       false,
       {uint64_t(12), Attribute(UnknownLoc::get(&context)), unit},
       "the caller of a call-site location must be a location"},
      {builtinDialect,
       false,
       {uint64_t(13), OptionalAttribute{}, uint64_t(1), str},
       "each part of a fused location must be a location"},
      {testDialect, false, {uint64_t(5), unit}, "#test.partial is never encoded"},
      {testDialect, false, {uint64_t(7)}, "unknown attribute code 7 of dialect 'test'"},
      {testDialect, true, {uint64_t(2)}, "unknown type code 2 of dialect 'test'"},
      {testDialect,
       false,
       {uint64_t(3), builtinDialect->getOrCreateResource("b")},
       "#test.ref needs a resource of the 'res' dialect"},
      {versioned, false, {uint64_t(2)}, "unknown form 2 of #versioned.value"},
      {versioned,
       false,
       {uint64_t(1), Attribute(builder.getI32IntegerAttr(1))},
       "#versioned.value needs an i64 integer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const BytecodeDialectInterface &iface = bytecodeOf(*c.dialect);
    TapeReader reader(c.tape);
    // The flag decides which reader sees the tape, as attribute and type codes are numbered
    // separately.
    if (c.isType)
      EXPECT_FALSE(iface.readType(reader));
    else
      EXPECT_FALSE(iface.readAttribute(reader));
    EXPECT_THAT(reader.error, HasSubstr(c.message));
  }
}

TEST_F(PayloadReadBackTest, ResourceEntriesFillDeclaredResourcesButNeverReplaceData) {
  std::vector<char> bytes = {1, 2, 3};
  std::vector<char> other = {4};

  auto *builtinDialect = context.getLoadedDialect<BuiltinDialect>();
  const auto &builtinAsm = *builtinDialect->getRegisteredInterface<OpAsmDialectInterface>();
  FailureOr<AsmDialectResourceHandle> copied = builtinAsm.declareResource("copied");
  FailureOr<AsmDialectResourceHandle> referenced = builtinAsm.declareResource("referenced");
  ASSERT_TRUE(succeeded(copied) && succeeded(referenced));
  // Declaring a resource creates its handle without data; the blob appears once an entry is
  // parsed.
  EXPECT_FALSE(builtinDialect->getBlob(*copied));
  TestResourceEntry copiedEntry("copied", ArrayRef<char>(bytes));
  // Marked as outliving the read, so the dialect may keep a reference. The first entry is not, so
  // its bytes have to be copied. The pointer comparisons below tell the two apart: a new address
  // for the copy, the address of `bytes` for the reference.
  TestResourceEntry referencedEntry("referenced", ArrayRef<char>(bytes), true);
  ASSERT_TRUE(succeeded(builtinAsm.parseResource(copiedEntry)));
  ASSERT_TRUE(succeeded(builtinAsm.parseResource(referencedEntry)));
  std::optional<BuiltinDialect::Blob> copiedBlob = builtinDialect->getBlob(*copied);
  ASSERT_TRUE(copiedBlob);
  EXPECT_EQ(copiedBlob->data, ArrayRef<char>(bytes));
  EXPECT_NE(copiedBlob->data.data(), bytes.data());
  EXPECT_EQ(copiedBlob->alignment, 8u);
  EXPECT_EQ(builtinDialect->getBlob(*referenced)->data.data(), bytes.data());

  // Parsing equal data again is accepted, so the same resource can be read twice into one context.
  TestResourceEntry same("copied", ArrayRef<char>(bytes));
  TestResourceEntry differs("copied", ArrayRef<char>(other)), notABlob("flag", true);
  EXPECT_TRUE(succeeded(builtinAsm.parseResource(same)));
  // Different data under a known key is an error and leaves the stored bytes alone, which the last
  // check on the blob confirms. Replacing them would change attributes that already use the
  // resource.
  EXPECT_TRUE(failed(builtinAsm.parseResource(differs)));
  EXPECT_EQ(differs.error, "resource 'copied' already holds different data in this context");
  EXPECT_TRUE(failed(builtinAsm.parseResource(notABlob)));
  EXPECT_EQ(notABlob.error, "resource 'flag' of the builtin dialect must be a blob");
  EXPECT_EQ(builtinDialect->getBlob(*copied)->data, ArrayRef<char>(bytes));

  ResourceDialect &res = getResourceDialect(context);
  const auto &resAsm = *res.getRegisteredInterface<OpAsmDialectInterface>();
  FailureOr<AsmDialectResourceHandle> declared = resAsm.declareResource("flag");
  ASSERT_TRUE(succeeded(declared));
  // Declaring by name and asking for the handle directly lead to the same resource.
  EXPECT_EQ(*declared, res.getOrCreateHandle("flag"));
  // One entry per kind, since this dialect, unlike the builtin one, also takes bools and strings.
  TestResourceEntry entries[] = {
      {"flag", true}, {"name", std::string("x")}, {"blob", ArrayRef<char>(bytes)}};
  for (TestResourceEntry &entry : entries)
    EXPECT_TRUE(succeeded(resAsm.parseResource(entry))) << entry.error;
  TestResourceEntry sameFlag("flag", true), otherFlag("flag", false);
  // The key `name` already holds a string, so a blob conflicts with it by kind, before any
  // contents could match.
  TestResourceEntry otherKind("name", ArrayRef<char>(bytes));
  EXPECT_TRUE(succeeded(resAsm.parseResource(sameFlag)));
  EXPECT_TRUE(failed(resAsm.parseResource(otherFlag)));
  EXPECT_TRUE(failed(resAsm.parseResource(otherKind)));
  EXPECT_EQ(otherKind.error, "resource 'name' already holds different data in this context");

  // The set keeps insertion order, and the log is compared in that order.
  SetVector<AsmDialectResourceHandle> handles;
  for (const char *key : {"flag", "name", "blob"})
    handles.insert(res.getOrCreateHandle(key));
  RecordingBuilder built;
  // No operation is passed, so what gets built follows from the handles alone.
  resAsm.buildResources(nullptr, handles, built);
  EXPECT_THAT(built.log, ::testing::ElementsAre("flag = true", "name = x", "blob = 3 bytes"));
}

} // namespace
