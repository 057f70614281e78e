/*
 * Checks which attributes and types receive numbers when a root operation is numbered, how often
 * each is counted and which dialect it is filed under. Each test puts attributes or types on a
 * root, sets up `config` with callbacks, versions or location elision, and then calls numberIR.
 * The results are read back through the fixture's `state` and records, and call logs on callbacks
 * and test dialects show which encoder ran. Configuration has to be in place before numberIR,
 * because callbacks and encoders run during that call.
 */
#include "numbering/NumberingFixture.h"

using namespace quor;
using namespace quor::test;

namespace {

class AttrTypeNumberingTest : public NumberingFixture {
protected:
  NamedAttribute named(StringRef name, Attribute value) {
    return builder.getNamedAttr(name, value);
  }

  // The log is kept by the dialect in the context, not by the numbering state, so it keeps growing
  // when a test numbers more than once.
  EncoderCallLog &testAttrEncoderCalls() {
    return getTestDialect(context).getAttributeEncoderCalls();
  }
  EncoderCallLog &testTypeEncoderCalls() { return getTestDialect(context).getTypeEncoderCalls(); }

  /// An unregistered root whose properties attribute and result types are
  /// numbered directly, not through an encoder.
  Operation *createUnregisteredRoot(Attribute properties, ArrayRef<Type> resultTypes) {
    OperationState opState(unknownLoc(), "other.op");
    opState.setProperties(properties);
    opState.addTypes(resultTypes);
    // Without an insertion point the new operation stays detached, as a root must be; otherwise it
    // would land in whatever block an earlier step left current.
    builder.clearInsertionPoint();
    Operation *root = builder.create(opState);
    // `roots` takes ownership, so callers may use the returned pointer but must not erase it.
    roots.emplace_back(root);
    return root;
  }

  /// Attaches an attribute and a type callback that accept everything and
  /// share the returned counters.
  std::shared_ptr<CallbackCounters> countEveryCall() {
    auto counters = std::make_shared<CallbackCounters>();
    CallbackOptions<Attribute> attrOptions;
    // Both callbacks hold the same counters object, so one `calls` log answers for attributes and
    // types alike.
    attrOptions.counters = counters;
    config.attachAttributeCallback(makeAttributeCallback(attrOptions));
    CallbackOptions<Type> typeOptions;
    typeOptions.counters = counters;
    config.attachTypeCallback(makeTypeCallback(typeOptions));
    return counters;
  }
};

TEST_F(AttrTypeNumberingTest, RepeatedReferencesCountAndEncodeOnce) {
  StringAttr inner = builder.getStringAttr("inner");
  PairAttr pair = PairAttr::get(inner, inner);
  PairAttr outer = PairAttr::get(pair, builder.getUnitAttr());
  // Ten payloads hold `pair` directly and five hold `outer`, which in turn encodes `pair` once.
  // That gives 15 payload operations and 10 + 1 = 11 references to `pair`, not 10 + 5.
  std::vector<Attribute> payloads(10, pair);
  payloads.insert(payloads.end(), 5, outer);
  Operation *root = rootWithPayloads(payloads);

  numberIR(root);
  // Ten references by properties, one by the encoding of the one distinct
  // attribute that holds it, however often that one is referenced.
  EXPECT_EQ(record(pair).refCount, 11u);
  // Nothing nests `outer`, so its count is just the five payloads.
  EXPECT_EQ(record(outer).refCount, 5u);
  EXPECT_EQ(testAttrEncoderCalls().getCalls(pair), 1u);
  EXPECT_EQ(testAttrEncoderCalls().getCalls(outer), 1u);
  // Each reference of the pair's one encoding counts.
  EXPECT_EQ(record(inner).refCount, 2u);
  // The root and fifteen operations at the unknown location.
  EXPECT_EQ(record(unknownLoc()).refCount, 16u);
}

TEST_F(AttrTypeNumberingTest, EntryPrecedesWhatItsEncodingReaches) {
  UnencodableAttr first = UnencodableAttr::get(&context, "first");
  UnencodableAttr second = UnencodableAttr::get(&context, "second");
  PairAttr pair = PairAttr::get(first, second);
  // The payload refers to `pair` alone; `first` and `second` are reached through its encoding. All
  // three end with a count of one, so the order among them shows when each was met.
  Operation *root = rootWithPayloads({pair});

  numberIR(root);
  // Equal counts of one dialect keep the first-seen order.
  EXPECT_LT(record(pair).number, record(first).number);
  EXPECT_LT(record(first).number, record(second).number);
}

TEST_F(AttrTypeNumberingTest, FailedEncodersKeepWhatTheyNumbered) {
  StringAttr nested = builder.getStringAttr("nested");
  PartialAttr partial = PartialAttr::get(nested);
  StringAttr fromPrelude = builder.getStringAttr("prelude");
  UnencodableAttr declined = UnencodableAttr::get(&context, "declined");
  CallbackOptions<Attribute> options;
  // The callback declines every attribute, but its prelude has already written a nested attribute
  // for `declined`. This checks that a reference made during a failed attempt is kept and not
  // rolled back.
  options.accepts = [](Attribute) { return false; };
  options.prelude = [&](Attribute attr, DialectBytecodeWriter &writer) {
    if (attr == declined)
      writer.writeAttribute(fromPrelude);
  };
  config.attachAttributeCallback(makeAttributeCallback(options));
  Operation *root = rootWithPayloads({partial, declined});

  numberIR(root);
  // `nested` is reachable only through the encoding of `partial`, so its number shows that the
  // dialect's encoder also keeps what it reached.
  EXPECT_TRUE(isNumbered(nested));
  EXPECT_TRUE(isNumbered(fromPrelude));
  EXPECT_EQ(record(partial).dialect->name, "test");
}

TEST_F(AttrTypeNumberingTest, OpaqueEntriesAreFiledByNamespaceWithoutEncoding) {
  auto counters = countEveryCall();
  // The namespaces are given as plain strings. "other" is also the namespace of the root's name,
  // other.op, so the type and the operation name are expected to share one dialect record.
  OpaqueAttr opaqueAttr = OpaqueAttr::get(builder.getStringAttr("elsewhere"), "data");
  OpaqueType opaqueType = OpaqueType::get(builder.getStringAttr("other"), "t");
  Operation *root = createUnregisteredRoot(opaqueAttr, {opaqueType});

  numberIR(root);
  // The callbacks accept everything, so a zero count means that they were not asked at all, rather
  // than asked and declined.
  EXPECT_EQ(counters->calls.getCalls(opaqueAttr), 0u);
  EXPECT_EQ(counters->calls.getCalls(opaqueType), 0u);
  EXPECT_EQ(record(opaqueAttr).dialect, dialectRecord("elsewhere"));
  EXPECT_EQ(record(opaqueType).dialect, dialectRecord("other"));
  EXPECT_EQ(dialectRecord("elsewhere")->bytecodeInterface, nullptr);
}

TEST_F(AttrTypeNumberingTest, MutableEntriesArePrintedForTheirResources) {
  auto counters = countEveryCall();
  MutableAttr mutableAttr = MutableAttr::get(&context, "m");
  // The body is set after creation, which is what makes the attribute mutable. It refers to the
  // resource "inside", so the handle can be found through the printed text.
  ASSERT_TRUE(succeeded(mutableAttr.setBody(makeRef(context, "inside"))));
  RecursiveType recursive = RecursiveType::get(&context, "r");
  ASSERT_TRUE(succeeded(recursive.setBody({i32()})));
  Operation *root = createUnregisteredRoot(mutableAttr, {recursive});

  numberIR(root);
  EXPECT_EQ(counters->calls.getCalls(mutableAttr), 0u);
  EXPECT_EQ(counters->calls.getCalls(recursive), 0u);
  // Neither the callbacks nor the dialect's own encoders may run here, so both logs are checked.
  EXPECT_EQ(testAttrEncoderCalls().getCalls(mutableAttr), 0u);
  EXPECT_EQ(testTypeEncoderCalls().getCalls(recursive), 0u);
  // The printed body refers to a resource, which is numbered; the attribute
  // nested in the text is not.
  AsmDialectResourceHandle inside = getResourceDialect(context).getOrCreateHandle("inside");
  // getOrCreateHandle looks the resource up by key, which gives the handle that the body already
  // refers to.
  EXPECT_TRUE(state->lookupNumber(inside).has_value());
  EXPECT_FALSE(isNumbered(makeRef(context, "inside")));
  EXPECT_FALSE(isNumbered(i32()));
}

TEST_F(AttrTypeNumberingTest, FirstSuccessfulCallbackFilesUnderItsGroup) {
  CallbackOptions<Attribute> grouping;
  grouping.accepts = ofKind<UnencodableAttr>();
  grouping.dialectGroup = "group";
  config.attachAttributeCallback(makeAttributeCallback(grouping));
  CallbackOptions<Attribute> alsoAccepting;
  alsoAccepting.accepts = ofKind<UnencodableAttr>();
  alsoAccepting.counters = std::make_shared<CallbackCounters>();
  // Keeps a second reference to the counters, so that they can be read after the callback has been
  // attached.
  std::shared_ptr<CallbackCounters> second = alsoAccepting.counters;
  config.attachAttributeCallback(makeAttributeCallback(alsoAccepting));
  UnencodableAttr grouped = UnencodableAttr::get(&context, "g");
  Operation *root = rootWithPayloads({grouped});

  numberIR(root);
  // The first callback accepts the attribute, which ends the search: neither the later callback
  // nor the dialect's encoder is called.
  EXPECT_EQ(second->calls.getCalls(grouped), 0u);
  EXPECT_EQ(testAttrEncoderCalls().getCalls(grouped), 0u);
  const DialectNumbering *group = dialectRecord("group");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(record(grouped).dialect, group);
  // The group is a name chosen by the callback, not a loaded dialect, so its record has no
  // interface to encode with.
  EXPECT_EQ(group->bytecodeInterface, nullptr);
  // The entry's own dialect was met first.
  ASSERT_NE(dialectRecord("test"), nullptr);
  EXPECT_LT(dialectRecord("test")->number, group->number);
}

TEST_F(AttrTypeNumberingTest, FailingCallbacksFallBackToTheDialectEncoder) {
  CallbackOptions<Type> declining;
  declining.accepts = [](Type) { return false; };
  declining.counters = std::make_shared<CallbackCounters>();
  std::shared_ptr<CallbackCounters> counters = declining.counters;
  config.attachTypeCallback(makeTypeCallback(declining));
  WrapType wrap = WrapType::get(builder.getF32Type());
  Operation *root = createRoot({}, {wrap});

  numberIR(root);
  // One call to the declining callback is followed by one call to the dialect's encoder. The
  // encoder then reaches the f32 type, and the entry is filed under its own dialect, "test".
  EXPECT_EQ(counters->calls.getCalls(wrap), 1u);
  EXPECT_EQ(testTypeEncoderCalls().getCalls(wrap), 1u);
  EXPECT_TRUE(isNumbered(builder.getF32Type()));
  EXPECT_EQ(record(wrap).dialect->name, "test");
}

TEST_F(AttrTypeNumberingTest, OptionalAttributeNumbersOnlyWhenPresent) {
  StringAttr value = builder.getStringAttr("present");
  OptAttr present = OptAttr::get(&context, value);
  OptAttr absent = OptAttr::get(&context, Attribute());
  // The root is built and numbered in one step, and the size is saved before the next numberIR
  // call replaces the results.
  numberIR(rootWithPayloads({absent}));
  // The unknown location and the option.
  size_t baseline = state->getAttributes().size();

  numberIR(rootWithPayloads({present}));
  // The unknown location, the option and its value make 2 + 1 = 3 entries. Were the first run's
  // entries carried over, there would be four.
  EXPECT_EQ(state->getAttributes().size(), baseline + 1);
  EXPECT_TRUE(isNumbered(value));
}

TEST_F(AttrTypeNumberingTest, EncodersSeeTheVersionsOfTheWrite) {
  auto &observations = getVersionedDialect(context).getEncoderObservations();
  config.setDesiredBytecodeVersion(5);
  numberIR(rootWithPayloads({VersionedValueAttr::get(&context, 1)}));
  ASSERT_EQ(observations.size(), 1u);
  EXPECT_EQ(observations[0].bytecodeVersion, 5);
  // No version has been set for this dialect yet, so its encoder finds none, although the bytecode
  // version is already 5.
  EXPECT_FALSE(observations[0].configuredVersion.has_value());

  // The version object is the configuration's, and the current form of the
  // encoding it selects refers to a nested attribute, which gets numbered.
  config.setDialectVersion("versioned", std::make_unique<TestDialectVersion>(3, 1));
  // A new value, 2, gives the second write an attribute of its own. The observations belong to the
  // dialect and add up, so this write appears at index 1.
  numberIR(rootWithPayloads({VersionedValueAttr::get(&context, 2)}));
  ASSERT_EQ(observations.size(), 2u);
  EXPECT_EQ(observations[1].configuredVersion, TestDialectVersion(3, 1));
  EXPECT_TRUE(isNumbered(builder.getI64IntegerAttr(2)));
}

TEST_F(AttrTypeNumberingTest, ElidedLocationsAllBecomeTheUnknownLocation) {
  config.setElideLocations();
  Location fileLoc = builder.getFileLineColLoc("a.q", 3, 7);
  Operation *root = createRoot({}, {}, {}, 1);
  root->setLoc(fileLoc);
  // The block arguments carry their own locations, so elision has to cover them as well as the
  // operations.
  Block *body = builder.createBlock(&root->getRegion(0), {i32(), i32()}, {fileLoc, fileLoc});
  addOp(body)->setLoc(builder.getNameLoc("n"));

  IRNumberingState &state = numberIR(root);
  EXPECT_FALSE(isNumbered(fileLoc));
  // Two operations and two block arguments.
  EXPECT_EQ(record(unknownLoc()).refCount, 4u);
  // The file location has no record of its own, yet asking for its number gives that of the
  // unknown location, so code that looks up numbers needs no special case for elision.
  EXPECT_EQ(state.getNumber(fileLoc), state.getNumber(static_cast<Attribute>(unknownLoc())));
}

TEST_F(AttrTypeNumberingTest, PropertiesAreNumberedFromVersionFive) {
  StringAttr payload = builder.getStringAttr("payload");
  StringAttr discardable = builder.getStringAttr("discardable");
  // Builds a fresh root for each version, with the same inherent properties and one discardable
  // attribute named "extra".
  auto build = [&] {
    Operation *root = createRoot({}, {}, {}, 1);
    builder.setInsertionPointToEnd(addBlock(root));
    PropsProperties properties;
    properties.value = 7;
    properties.payload = payload;
    properties.type = builder.getF64Type();
    PropsOp::create(builder, unknownLoc(), properties, {}, {}, {named("extra", discardable)});
    return root;
  };

  config.setDesiredBytecodeVersion(5);
  numberIR(build());
  EXPECT_TRUE(isNumbered(payload));
  EXPECT_TRUE(isNumbered(builder.getF64Type()));
  // Only the stored dictionary is numbered as an attribute.
  DictionaryAttr stored = builder.getDictionaryAttr({named("extra", discardable)});
  EXPECT_TRUE(isNumbered(stored));

  // Up to version 4 the full dictionary, inherent attributes included, is
  // numbered and the properties are not encoded.
  config.setDesiredBytecodeVersion(4);
  Operation *root = build();
  numberIR(root);
  // The full dictionary also holds the inherent attributes, so it is a different attribute from
  // `stored`, which nothing refers to at this version.
  EXPECT_FALSE(isNumbered(stored));
  DictionaryAttr full = root->getRegion(0).front().front().getAttrDictionary();
  EXPECT_TRUE(full.contains("payload"));
  EXPECT_TRUE(isNumbered(full));
}

TEST_F(AttrTypeNumberingTest, UnregisteredPropertiesAttributeIsNumbered) {
  config.setDesiredBytecodeVersion(5);
  StringAttr properties = builder.getStringAttr("props");
  Operation *root = createUnregisteredRoot(properties, {});

  numberIR(root);
  EXPECT_TRUE(isNumbered(properties));
  // Here the properties are themselves an attribute and can be numbered directly, so no operation
  // is reported as lacking the interface.
  EXPECT_EQ(state->getOpWithoutPropertiesInterface(), nullptr);
}

TEST_F(AttrTypeNumberingTest, PropertiesWithoutInterfaceAreRecorded) {
  Operation *root = createRoot({}, {}, {}, 1);
  builder.setInsertionPointToEnd(addBlock(root));
  Operation *first = PropsNoInterfaceOp::create(builder, unknownLoc(), {1});
  PropsNoInterfaceOp::create(builder, unknownLoc(), {2});
  DialectPropsOp::create(builder, unknownLoc(), {3});

  config.setDesiredBytecodeVersion(4);
  numberIR(root);
  // Version 4 does not encode properties, so a missing interface does not matter and nothing is
  // recorded.
  EXPECT_EQ(state->getOpWithoutPropertiesInterface(), nullptr);

  config.setDesiredBytecodeVersion(5);
  numberIR(root);
  // The same root now reports the first offending operation; the second one of the same kind does
  // not replace it.
  EXPECT_EQ(state->getOpWithoutPropertiesInterface(), first);
}

} // namespace
