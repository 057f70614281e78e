/*
 * Checks the printed text, the bytecode encoding, the op properties, the resources and the writer
 * callbacks of the test dialects. Encoders run against a writer that turns each call into a
 * string, so one list comparison covers both the values written and their order; a resource
 * builder is logged the same way. A fresh fixture per test owns the context, and call counters and
 * recorded observations live in dialects reached through that context. They add up over a test, so
 * the totals expected near its end depend on how many encoder calls came before.
 */
#include "dialects/TestDialects.h"

#include "helpers/PrintedText.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// A writer that logs each call as text, so that tests can check what an
/// encoder wrote and in which order.
class RecordingWriter : public DialectBytecodeWriter {
public:
  // With no dialect version set, the versioned dialect picks its attribute form at the default of
  // 6 and its signed varint form at 4.
  explicit RecordingWriter(int64_t bytecodeVersion = 6) : bytecodeVersion(bytecodeVersion) {}

  void writeAttribute(Attribute attr) override { log.push_back("attr " + textOf(attr)); }
  // Null is tested before any text is made, so an absent attribute gets an entry of its own
  // instead of reaching textOf.
  void writeOptionalAttribute(Attribute attr) override {
    log.push_back(attr ? "optattr " + textOf(attr) : "optattr null");
  }
  void writeType(Type type) override { log.push_back("type " + textOf(type)); }
  // The cast is unchecked, so the handle must belong to a ResourceDialect. Logging the key rather
  // than the handle makes entries comparable across contexts.
  void writeResourceHandle(const AsmDialectResourceHandle &handle) override {
    const auto *dialect = static_cast<const ResourceDialect *>(handle.getDialect());
    log.push_back("resource " + dialect->getKey(handle).str());
  }
  void writeVarInt(uint64_t value) override { log.push_back("varint " + std::to_string(value)); }
  void writeSignedVarInt(int64_t value) override {
    log.push_back("svarint " + std::to_string(value));
  }
  // The bit width is logged ahead of the value, so an encoder that passes the right number in the
  // wrong width still fails the comparison.
  void writeAPIntWithKnownWidth(const APInt &value) override {
    log.push_back("apint " + std::to_string(value.getBitWidth()) + " " + value.toString(10, false));
  }
  // The raw bits are logged in hex, which makes the comparison exact and free of decimal rounding:
  // 1.0f appears as 3F800000.
  void writeAPFloatWithKnownSemantics(const APFloat &value) override {
    log.push_back("apfloat " + value.bitcastToAPInt().toString(16, false));
  }
  void writeOwnedString(StringRef str) override { log.push_back("string " + str.str()); }
  // Owned and unowned blobs get different prefixes, so a test also pins down which of the two
  // calls the encoder chose. The bytes are copied into the log, which therefore stays valid after
  // the blob is gone.
  void writeOwnedBlob(ArrayRef<char> blob) override {
    log.push_back("owned " + std::string(blob.begin(), blob.end()));
  }
  void writeUnownedBlob(ArrayRef<char> blob) override {
    log.push_back("unowned " + std::string(blob.begin(), blob.end()));
  }
  void writeOwnedBool(bool value) override { log.push_back(value ? "bool 1" : "bool 0"); }
  int64_t getBytecodeVersion() const override { return bytecodeVersion; }
  // Failure means that no version is configured for that name. On success the pointer refers to
  // the map entry itself, so it holds until that entry is erased; adding others to a std::map does
  // not move it.
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override {
    auto it = versions.find(dialectName.str());
    if (it == versions.end())
      return failure();
    return static_cast<const DialectVersion *>(&it->second);
  }

  // One entry per write call, in call order. Reusing a writer for several attributes appends to
  // the same log.
  std::vector<std::string> log;
  // Configured versions by dialect name. The lookup happens during encoding, so a test has to fill
  // this in before it calls the encoder.
  std::map<std::string, TestDialectVersion> versions;

private:
  int64_t bytecodeVersion;
};

/// Logs every resource that a dialect builds.
class RecordingResourceBuilder : public AsmResourceBuilder {
public:
  void buildBool(StringRef key, bool value) override {
    log.push_back(key.str() + " = " + (value ? "true" : "false"));
  }
  // The quotes keep a string apart from a bool: the string true logs as "true", the bool as a bare
  // true.
  void buildString(StringRef key, StringRef value) override {
    log.push_back(key.str() + " = \"" + value.str() + "\"");
  }
  // The alignment is part of the entry, so two blobs with equal bytes but different alignments do
  // not compare equal.
  void buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) override {
    log.push_back(key.str() + " = blob<" + std::to_string(alignment) + "> " +
                  std::string(data.begin(), data.end()));
  }

  std::vector<std::string> log;
};

// Gives each test a context with the test dialects already loaded, and a builder on that context.
class TestDialectsTest : public ::testing::Test {
protected:
  TestDialectsTest() : builder(&context) { loadTestDialects(context); }

  // Meant for dialects that register a bytecode interface, which the resource dialect does not.
  // The reference is to the dialect's own interface object, so state kept by the dialect carries
  // over between calls.
  const BytecodeDialectInterface &bytecodeInterfaceOf(Dialect &dialect) {
    auto *iface = dialect.getRegisteredInterface<BytecodeDialectInterface>();
    EXPECT_NE(iface, nullptr);
    return *iface;
  }

  // Runs the encoder of whichever dialect owns the attribute, on a new writer each time. The log
  // is returned even when encoding fails, which lets a test see what was written before the
  // failure. Each call also counts in that dialect's call log.
  std::vector<std::string> encode(Attribute attr, LogicalResult expected = success()) {
    RecordingWriter writer;
    LogicalResult result = bytecodeInterfaceOf(attr.getDialect()).writeAttribute(attr, writer);
    EXPECT_EQ(succeeded(result), succeeded(expected)) << textOf(attr);
    return writer.log;
  }

  // Declared before the builder because members are constructed in this order and the builder is
  // given the context's address.
  QuorContext context;
  OpBuilder builder;
};

TEST_F(TestDialectsTest, KindsPrintInTheirDialectForms) {
  Attribute str = builder.getStringAttr("a");
  // Each row pairs an attribute with its exact text. Blob bytes print as two upper-case hex digits
  // each, so 01 and ab give 01AB and an empty blob gives x"". A handle key prints bare when it
  // reads as a plain word, like key1, but is quoted and escaped when it contains a quote.
  struct Case {
    Attribute attr;
    const char *text;
  } cases[] = {
      {PairAttr::get(str, builder.getI32IntegerAttr(7)), "#test.pair<\"a\", 7 : i32>"},
      {makeBlob(context, "lbl", "\x01\xab", ""), "#test.blob<\"lbl\", x\"01AB\", x\"\">"},
      {makeNum(context, 1, -2, APInt(128, 5), APFloat(1.5f), true),
       "#test.num<1, -2, 5 : i128, 1.5 : f32, true>"},
      {makeRef(context, "k\"ey"), "#test.ref<\"k\\\"ey\">"},
      {OptAttr::get(&context, Attribute()), "#test.opt<none>"},
      {OptAttr::get(&context, builder.getUnitAttr()), "#test.opt<unit>"},
      {PartialAttr::get(str), "#test.partial<\"a\">"},
      {UnencodableAttr::get(&context, "t"), "#test.unencodable<\"t\">"},
      {MutableAttr::get(&context, "m"), "#test.mutable<\"m\">"},
      {VersionedValueAttr::get(&context, -7), "#versioned.value<-7>"},
      {makeResourceHandle(context, "k\"ey"), "#res.handle<\"k\\\"ey\">"},
      {makeResourceHandle(context, "key1"), "#res.handle<key1>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(textOf(c.attr), c.text);

  // Types print with a leading ! where attributes have #. A recursive type without a body shows
  // its name alone.
  EXPECT_EQ(textOf(WrapType::get(builder.getI32Type())), "!test.wrap<i32>");
  EXPECT_EQ(textOf(UnencodableType::get(&context)), "!test.unencodable");
  EXPECT_EQ(textOf(RecursiveType::get(&context, "r")), "!test.recursive<\"r\">");
}

TEST_F(TestDialectsTest, MutableKindsSetTheirBodyOnceAndPrintSelfReferencesFinitely) {
  auto attr = MutableAttr::get(&context, "m");
  EXPECT_TRUE(attr.hasTrait<AttributeTrait::IsMutable>());
  // The attribute is placed inside its own body, which is only possible because the body is set
  // after creation.
  EXPECT_TRUE(succeeded(attr.setBody(builder.getArrayAttr({attr}))));
  // Setting an equal body again is accepted; the builder hands back the same uniqued array. Only a
  // different body, like the unit attribute below, is refused.
  EXPECT_TRUE(succeeded(attr.setBody(builder.getArrayAttr({attr}))));
  EXPECT_TRUE(failed(attr.setBody(builder.getUnitAttr())));
  // The name alone identifies the attribute, so asking for "m" again finds the one that already
  // has a body.
  EXPECT_EQ(MutableAttr::get(&context, "m"), attr);
  // The inner mention prints just the name. Without that cut-off, printing a self-reference would
  // never end.
  EXPECT_EQ(textOf(attr), "#test.mutable<\"m\", [#test.mutable<\"m\">]>");

  auto type = RecursiveType::get(&context, "r");
  EXPECT_TRUE(type.hasTrait<TypeTrait::IsMutable>());
  EXPECT_FALSE(type.hasBody());
  EXPECT_TRUE(succeeded(type.setBody({builder.getI32Type(), WrapType::get(type)})));
  // An empty list counts as a body of its own, so it conflicts with the two-element body already
  // set.
  EXPECT_TRUE(failed(type.setBody({})));
  EXPECT_EQ(textOf(type), "!test.recursive<\"r\", (i32, !test.wrap<!test.recursive<\"r\">>)>");
  // An empty body differs from a missing one: it prints as () after the name, while a type with no
  // body prints nothing there.
  auto emptyBody = RecursiveType::get(&context, "empty");
  ASSERT_TRUE(succeeded(emptyBody.setBody({})));
  EXPECT_EQ(textOf(emptyBody), "!test.recursive<\"empty\", ()>");
  // Mutability belongs to the kind, not to its contents: a pair that holds a mutable attribute is
  // not mutable itself.
  EXPECT_FALSE(PairAttr::get(attr, attr).hasTrait<AttributeTrait::IsMutable>());
}

// The null results matter as much as the others: the resource dialect takes part through the
// assembly interface only, the test dialect through the bytecode interface only.
TEST_F(TestDialectsTest, DialectsRegisterTheirInterfaces) {
  Dialect &testDialect = getTestDialect(context);
  Dialect &versioned = getVersionedDialect(context);
  Dialect &res = getResourceDialect(context);
  EXPECT_NE(testDialect.getRegisteredInterface<BytecodeDialectInterface>(), nullptr);
  EXPECT_NE(versioned.getRegisteredInterface<BytecodeDialectInterface>(), nullptr);
  EXPECT_EQ(res.getRegisteredInterface<BytecodeDialectInterface>(), nullptr);
  EXPECT_NE(res.getRegisteredInterface<OpAsmDialectInterface>(), nullptr);
  EXPECT_EQ(testDialect.getRegisteredInterface<OpAsmDialectInterface>(), nullptr);
}

// Every successful encoding here starts with a varint that identifies the kind, followed by the
// fields in a fixed order. Reordering the fields or renumbering the kinds breaks these
// expectations.
TEST_F(TestDialectsTest, AttributeEncodersWriteTheirFieldsOrFailCleanly) {
  Attribute str = builder.getStringAttr("a");
  Attribute i32 = builder.getI32IntegerAttr(7);
  EXPECT_THAT(encode(PairAttr::get(str, i32)),
              ElementsAre("varint 0", "attr \"a\"", "attr 7 : i32"));
  EXPECT_THAT(encode(makeBlob(context, "lbl", "ab", "c")),
              ElementsAre("varint 1", "string lbl", "owned ab", "unowned c"));
  EXPECT_THAT(encode(makeNum(context, 300, -5, APInt(128, 9), APFloat(1.0f), false)),
              ElementsAre("varint 2", "varint 300", "svarint -5", "apint 128 9", "apfloat 3F800000",
                          "bool 0"));
  EXPECT_THAT(encode(makeRef(context, "k")), ElementsAre("varint 3", "resource k"));
  EXPECT_THAT(encode(OptAttr::get(&context, Attribute())), ElementsAre("varint 4", "optattr null"));
  EXPECT_THAT(encode(OptAttr::get(&context, str)), ElementsAre("varint 4", "optattr \"a\""));
  // This encoder fails after it has written its code and one attribute. A failed result therefore
  // does not imply that nothing was written.
  EXPECT_THAT(encode(PartialAttr::get(i32), failure()), ElementsAre("varint 5", "attr 7 : i32"));
  // Here the failure comes before the first write, so the log stays empty.
  EXPECT_THAT(encode(UnencodableAttr::get(&context, "t"), failure()), IsEmpty());

  const BytecodeDialectInterface &iface = bytecodeInterfaceOf(getTestDialect(context));
  RecordingWriter writer;
  // The opaque attribute carries the test dialect's name without being one of its kinds. It is
  // passed to the interface directly, and must fail without a trace: the shared log holds just the
  // mutable attribute's entries.
  auto opaque = OpaqueAttr::get(builder.getStringAttr("test"), "body");
  EXPECT_TRUE(failed(iface.writeAttribute(opaque, writer)));
  EXPECT_TRUE(succeeded(iface.writeAttribute(MutableAttr::get(&context, "m"), writer)));
  EXPECT_THAT(writer.log, ElementsAre("varint 6", "string m"));

  EncoderCallLog &calls = getTestDialect(context).getAttributeEncoderCalls();
  // Attributes are uniqued, so building an equal pair again gives the key under which the first
  // call was counted.
  EXPECT_EQ(calls.getCalls(PairAttr::get(str, i32)), 1u);
  EXPECT_EQ(calls.getCalls(opaque), 1u);
  // Eight calls went through encode and two straight to the interface. Failed calls count too.
  EXPECT_EQ(calls.getTotal(), 10u);
}

TEST_F(TestDialectsTest, TypeEncodersWriteTheirFieldsOrFailCleanly) {
  const BytecodeDialectInterface &iface = bytecodeInterfaceOf(getTestDialect(context));
  // One writer serves all three calls, so the log also shows that the failing type in the middle
  // adds nothing. Types are numbered separately from attributes, starting again at 0, and have
  // their own call log.
  RecordingWriter writer;
  EXPECT_TRUE(succeeded(iface.writeType(WrapType::get(builder.getI32Type()), writer)));
  EXPECT_TRUE(failed(iface.writeType(UnencodableType::get(&context), writer)));
  EXPECT_TRUE(succeeded(iface.writeType(RecursiveType::get(&context, "r"), writer)));
  EXPECT_THAT(writer.log, ElementsAre("varint 0", "type i32", "varint 1", "string r"));
  EXPECT_EQ(getTestDialect(context).getTypeEncoderCalls().getTotal(), 3u);
}

TEST_F(TestDialectsTest, VersionedDialectBranchesOnTheVersionsItIsAskedFor) {
  VersionedDialect &dialect = getVersionedDialect(context);
  const BytecodeDialectInterface &iface = bytecodeInterfaceOf(dialect);
  auto value = VersionedValueAttr::get(&context, -3);
  // The leading varint tells which form follows. With no configured version the bytecode version
  // decides: 6 gives the attribute form, 4 the signed varint. A configured 1.9 selects the varint
  // form even at bytecode version 6, and 2.0 gives the attribute form at 5.
  struct Case {
    int64_t bytecodeVersion;
    std::optional<TestDialectVersion> configured;
    std::vector<std::string> expected;
  } cases[] = {
      {6, std::nullopt, {"varint 1", "attr -3 : i64"}},
      {4, std::nullopt, {"varint 0", "svarint -3"}},
      {6, TestDialectVersion(1, 9), {"varint 0", "svarint -3"}},
      {5, TestDialectVersion(2, 0), {"varint 1", "attr -3 : i64"}},
  };
  for (const Case &c : cases) {
    RecordingWriter writer(c.bytecodeVersion);
    if (c.configured)
      writer.versions.emplace("versioned", *c.configured);
    EXPECT_TRUE(succeeded(iface.writeAttribute(value, writer)));
    EXPECT_EQ(writer.log, c.expected);
    // Stops the test here if nothing was observed, since back() on an empty list is undefined.
    ASSERT_FALSE(dialect.getEncoderObservations().empty());
    EXPECT_EQ(dialect.getEncoderObservations().back().bytecodeVersion, c.bytecodeVersion);
    // The dialect records what the writer answered: an unset value when the lookup failed,
    // otherwise the version found.
    EXPECT_EQ(dialect.getEncoderObservations().back().configuredVersion, c.configured);
  }
}

TEST_F(TestDialectsTest, VersionedDialectWritesItsVersionRecord) {
  VersionedDialect &dialect = getVersionedDialect(context);
  const BytecodeDialectInterface &iface = bytecodeInterfaceOf(dialect);

  RecordingWriter current;
  // With nothing configured the dialect falls back to 2.0. Major and minor come first, then a
  // fixed string.
  iface.writeVersion(current);
  EXPECT_THAT(current.log, ElementsAre("varint 2", "varint 0", "string versioned-dialect"));

  RecordingWriter configured;
  configured.versions.emplace("versioned", TestDialectVersion(1, 4));
  // The extra attribute is written last, after the string. It stays set on the dialect for later
  // calls.
  dialect.setVersionRecordAttribute(builder.getUnitAttr());
  iface.writeVersion(configured);
  EXPECT_THAT(configured.log,
              ElementsAre("varint 1", "varint 4", "string versioned-dialect", "attr unit"));

  RecordingWriter none;
  // This switch suppresses the whole record, including the attribute that is still set from the
  // step above.
  dialect.setWritesVersion(false);
  iface.writeVersion(none);
  EXPECT_THAT(none.log, IsEmpty());

  RecordingWriter testDialectVersion;
  bytecodeInterfaceOf(getTestDialect(context)).writeVersion(testDialectVersion);
  EXPECT_THAT(testDialectVersion.log, IsEmpty());
}

TEST_F(TestDialectsTest, OperationsFindTheirBytecodeInterface) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Location loc = builder.getUnknownLoc();
  // Expected in the log in this order. The type is preceded by a bool that tells whether it is
  // present, whereas the attribute uses the writer's optional call, which covers null by itself.
  PropsProperties props{-2, builder.getStringAttr("n"), builder.getUnitAttr(),
                        builder.getI32Type()};
  Operation *withProps = PropsOp::create(builder, loc, props);
  Operation *empty = EmptyPropsOp::create(builder, loc);
  Operation *viaDialect = DialectPropsOp::create(builder, loc, {9});
  Operation *noInterface = PropsNoInterfaceOp::create(builder, loc, {1});
  Operation *plain = GenericOp::create(builder, loc);

  // An op without the interface would yield an empty log, just like an op that writes nothing. The
  // check on the interface tells the two apart, and the op's name shows which one failed.
  auto encodeProperties = [](Operation *op) {
    RecordingWriter writer;
    BytecodeOpInterface iface = BytecodeOpInterface::getInterfaceFor(op);
    EXPECT_TRUE(iface) << op->getName().getStringRef().str();
    if (iface)
      iface.writeProperties(writer);
    return writer.log;
  };
  EXPECT_THAT(encodeProperties(withProps),
              ElementsAre("svarint -2", "string n", "optattr unit", "bool 1", "type i32"));
  EXPECT_THAT(encodeProperties(empty), IsEmpty());
  EXPECT_THAT(encodeProperties(viaDialect), ElementsAre("svarint 9"));
  EXPECT_FALSE(BytecodeOpInterface::getInterfaceFor(noInterface));
  EXPECT_FALSE(BytecodeOpInterface::getInterfaceFor(plain));

  // Having property storage says nothing about encoding: the empty op has storage but writes
  // nothing, and the op without the interface has storage as well. Only the generic op has none.
  EXPECT_NE(withProps->getPropertiesStorageSize(), 0u);
  EXPECT_NE(empty->getPropertiesStorageSize(), 0u);
  EXPECT_NE(noInterface->getPropertiesStorageSize(), 0u);
  EXPECT_EQ(plain->getPropertiesStorageSize(), 0u);
  EXPECT_TRUE(IsolatedOp::create(builder, loc)->hasTrait<OpTrait::IsIsolatedFromAbove>());
}

TEST_F(TestDialectsTest, PropertiesShowAsInherentAttributesAndConvertToAndFromAttributes) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  // The null attribute and null type must vanish from the dictionary views below instead of
  // showing up as empty entries.
  Operation *op = PropsOp::create(builder, builder.getUnknownLoc(),
                                  {5, builder.getStringAttr("n"), Attribute(), Type()}, {}, {},
                                  {builder.getNamedAttr("extra", builder.getUnitAttr())});
  // The full dictionary merges properties with discardable attributes, sorted by name. The
  // discardable view leaves the properties out.
  EXPECT_EQ(textOf(op->getAttrDictionary()), "{extra = unit, name = \"n\", value = 5 : i64}");
  EXPECT_EQ(textOf(op->getDiscardableAttrDictionary()), "{extra = unit}");

  std::string text;
  yolt::raw_string_ostream os(text);
  op->print(os);
  EXPECT_EQ(text, "\"test.props\"() <{name = \"n\", value = 5 : i64}> {extra = unit} : () -> ()\n");

  // Only properties are converted, so "extra" is missing here and is not carried over to the copy.
  Attribute asAttr = op->getPropertiesAsAttribute();
  EXPECT_EQ(textOf(asAttr), "{name = \"n\", value = 5 : i64}");
  Operation *copy = PropsOp::create(builder, builder.getUnknownLoc(), {});
  ASSERT_TRUE(succeeded(copy->setPropertiesFromAttribute(asAttr)));
  EXPECT_EQ(PropsOp::getProperties(copy), PropsOp::getProperties(op));

  // Four ways to be rejected: not a dictionary, an unknown name, a string where "value" needs an
  // integer, and a unit attribute where "type" needs a type.
  Attribute bad[] = {
      builder.getUnitAttr(),
      builder.getDictionaryAttr({builder.getNamedAttr("other", builder.getUnitAttr())}),
      builder.getDictionaryAttr({builder.getNamedAttr("value", builder.getStringAttr("x"))}),
      builder.getDictionaryAttr({builder.getNamedAttr("type", builder.getUnitAttr())}),
  };
  for (Attribute attr : bad)
    EXPECT_TRUE(failed(copy->setPropertiesFromAttribute(attr))) << textOf(attr);
  // A rejected attribute must leave the properties as they were, not half updated.
  EXPECT_EQ(PropsOp::getProperties(copy), PropsOp::getProperties(op));

  // Passing a diagnostic collects the reason for the failure in it. It is abandoned at the end so
  // that it is not reported when it goes out of scope.
  InFlightDiagnostic diag = copy->emitError();
  EXPECT_TRUE(failed(copy->setPropertiesFromAttribute(bad[1], &diag)));
  EXPECT_EQ(diag.getDiagnostic()->str(), "unknown property 'other' of 'test.props'");
  diag.abandon();
}

TEST_F(TestDialectsTest, ResourceDialectBuildsReferencedResourcesWithData) {
  ResourceDialect &res = getResourceDialect(context);
  // Static because the second blob is registered without a copy, so its bytes have to outlive the
  // resource entry.
  static const char bytes[] = "abcd";
  AsmDialectResourceHandle unaligned = res.setBlob("b1", {bytes, 2}, 1);
  AsmDialectResourceHandle aligned = res.setBlob("b16", {bytes, 4}, 16, /*copy=*/false);
  AsmDialectResourceHandle flag = res.setBool("flag", true);
  AsmDialectResourceHandle text = res.setString("text", "hi");
  // Creates a key with no data behind it. It can be referenced but is never built below.
  AsmDialectResourceHandle declared = res.getOrCreateHandle("declared");
  res.setBlob("unreferenced", {bytes, 1}, 4);
  EXPECT_EQ(res.getOrCreateHandle("b1"), unaligned);
  EXPECT_EQ(res.getKey(declared), "declared");

  const auto *iface = res.getRegisteredInterface<OpAsmDialectInterface>();
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->getResourceKey(aligned), "b16");

  // Keeps insertion order, which here differs on purpose from the order of registration.
  SetVector<AsmDialectResourceHandle> referenced;
  for (const AsmDialectResourceHandle &handle : {text, declared, aligned, flag, unaligned})
    referenced.insert(handle);
  RecordingResourceBuilder inOrder;
  // Follows the order of the referenced set. "declared" is skipped for lack of data,
  // "unreferenced" because it is not in the set.
  iface->buildResources(nullptr, referenced, inOrder);
  EXPECT_THAT(inOrder.log, ElementsAre("text = \"hi\"", "b16 = blob<16> abcd", "flag = true",
                                       "b1 = blob<1> ab"));

  // Drops the data of "flag" from the output although its handle is still referenced.
  res.setDeclarationOnly("flag");
  // From here on the output covers all resources with data, and its order no longer follows the
  // referenced set.
  res.setBuildsUnreferencedResources(true);
  RecordingResourceBuilder all;
  iface->buildResources(nullptr, referenced, all);
  EXPECT_THAT(all.log, ElementsAre("b1 = blob<1> ab", "b16 = blob<16> abcd", "text = \"hi\"",
                                   "unreferenced = blob<4> a"));
  EXPECT_EQ(res.getBuildResourcesCalls(), 2u);
}

TEST_F(TestDialectsTest, PrintingRecordsReferencedResourcesInTheState) {
  auto mutableAttr = MutableAttr::get(&context, "m");
  ASSERT_TRUE(succeeded(mutableAttr.setBody(makeResourceHandle(context, "r3"))));
  // r1 occurs twice, r2 through a reference attribute and r3 only inside a mutable body, so nested
  // handles and duplicates are both covered.
  Attribute attrs[] = {makeResourceHandle(context, "r1"),
                       PairAttr::get(makeRef(context, "r2"), makeResourceHandle(context, "r1")),
                       mutableAttr};
  // One state is shared by all the prints and gathers the handles as a side effect; the text
  // itself is discarded.
  AsmState state(&context);
  for (Attribute attr : attrs) {
    yolt::raw_null_ostream os;
    attr.print(os, state);
  }
  ResourceDialect &res = getResourceDialect(context);
  const AsmState::DialectResources &resources = state.getDialectResources();
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources.begin()->first, &res);
  const SetVector<AsmDialectResourceHandle> &handles = resources.begin()->second;
  // Each handle appears once, in the order in which printing first met it.
  EXPECT_THAT(std::vector<AsmDialectResourceHandle>(handles.begin(), handles.end()),
              ElementsAre(res.getOrCreateHandle("r1"), res.getOrCreateHandle("r2"),
                          res.getOrCreateHandle("r3")));
}

TEST_F(TestDialectsTest, CallbacksAcceptDeclineAndCount) {
  auto counters = std::make_shared<CallbackCounters>();
  CallbackOptions<Attribute> options;
  options.accepts = ofKind<PairAttr>();
  options.marker = 42;
  options.dialectGroup = "grouped";
  // Runs before the attribute is accepted or declined, so its 7 is in the log even after a
  // decline.
  options.prelude = [](Attribute, DialectBytecodeWriter &writer) { writer.writeVarInt(7); };
  // Shared ownership lets the test read the counts after the callback has taken its options.
  options.counters = counters;
  std::unique_ptr<AttrTypeBytecodeWriter<Attribute>> callback = makeAttributeCallback(options);

  Attribute str = builder.getStringAttr("a");
  RecordingWriter accepted;
  std::optional<StringRef> group;
  EXPECT_TRUE(succeeded(callback->write(PairAttr::get(str, str), group, accepted)));
  EXPECT_THAT(accepted.log, ElementsAre("varint 7", "varint 42"));
  EXPECT_EQ(group, StringRef("grouped"));

  RecordingWriter declined;
  std::optional<StringRef> noGroup;
  // A declined attribute gets neither marker nor group, and the group argument is left unset.
  EXPECT_TRUE(failed(callback->write(str, noGroup, declined)));
  EXPECT_THAT(declined.log, ElementsAre("varint 7"));
  EXPECT_FALSE(noGroup);
  // Calls count both outcomes, successes only the accepted one.
  EXPECT_EQ(counters->calls.getTotal(), 2u);
  EXPECT_EQ(counters->calls.getCalls(str), 1u);
  EXPECT_EQ(counters->successes, 1u);

  // Without a marker an accepted type writes 0, and without a group none is set. The builtin i32
  // is outside "test", so it is declined and adds nothing.
  CallbackOptions<Type> typeOptions;
  typeOptions.accepts = inDialect<Type>("test");
  std::unique_ptr<AttrTypeBytecodeWriter<Type>> typeCallback = makeTypeCallback(typeOptions);
  RecordingWriter types;
  EXPECT_TRUE(succeeded(typeCallback->write(UnencodableType::get(&context), noGroup, types)));
  EXPECT_TRUE(failed(typeCallback->write(builder.getI32Type(), noGroup, types)));
  EXPECT_THAT(types.log, ElementsAre("varint 0"));
  EXPECT_FALSE(noGroup);
}

} // namespace
