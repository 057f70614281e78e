/*
 * Checks how numbering builds dialect records, counts operation names and assigns numbers to
 * dialect resources. Dialects can be met by namespace, through operations or as a callback's
 * group, and each name is expected to lead to one record. Resource handles are collected from
 * attributes and from printed text, turned into keys by the dialect's asm interface and numbered
 * dialect by dialect. The small dialect defined here allows two handles with one key, which needs
 * checking separately from the fixture's resource dialect.
 */
#include "numbering/NumberingFixture.h"

#include "quor/IR/OpAsmDialectInterface.h"

#include <deque>
#include <string>

using namespace quor;
using namespace quor::test;

namespace {

/// A dialect whose resources are plain keys, so that two distinct resources
/// can share one key; every referenced resource is built as a boolean.
class KeyedResourceDialect : public Dialect {
public:
  // Defined below KeyedAsmInterface, because adding the interface needs that class to be complete.
  explicit KeyedResourceDialect(QuorContext *context);

  static StringRef getDialectNamespace() { return "keyed"; }

  AsmDialectResourceHandle createHandle(StringRef key) {
    // The handle keeps the address of the stored string. Every call adds a new string, even for a
    // key seen before, which is how two distinct handles come to share a key.
    keys.push_back(key.str());
    return AsmDialectResourceHandle(&keys.back(), TypeID::get<KeyedResourceDialect>(), this);
  }

private:
  // A deque does not move its elements on push_back, so addresses inside earlier handles stay
  // valid. A vector could reallocate and leave them dangling.
  std::deque<std::string> keys;
};

class KeyedAsmInterface : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  std::string getResourceKey(const AsmDialectResourceHandle &handle) const override {
    // The cast holds for handles from createHandle, whose resource pointer is the address of a
    // std::string.
    return *static_cast<const std::string *>(handle.getResource());
  }
  void buildResources(Operation *, const SetVector<AsmDialectResourceHandle> &referenced,
                      AsmResourceBuilder &builder) const override {
    for (const AsmDialectResourceHandle &handle : referenced)
      builder.buildBool(getResourceKey(handle), true);
  }
};

KeyedResourceDialect::KeyedResourceDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<KeyedResourceDialect>()) {
  addInterfaces<KeyedAsmInterface>();
}

class DialectResourceNumberingTest : public NumberingFixture {
protected:
  // Loads the dialect before any test body runs; keyed() dereferences the loaded dialect without a
  // null check.
  DialectResourceNumberingTest() { context.getOrLoadDialect<KeyedResourceDialect>(); }

  /// An unregistered operation at the builder's insertion point.
  Operation *createUnregistered(StringRef name, Attribute properties = {},
                                unsigned numRegions = 0) {
    OperationState opState(unknownLoc(), name);
    opState.setProperties(properties);
    for (unsigned i = 0; i != numRegions; ++i)
      opState.addRegion();
    return builder.create(opState);
  }

  unsigned resourceNumber(const AsmDialectResourceHandle &handle) {
    std::optional<unsigned> number = state->lookupNumber(handle);
    EXPECT_TRUE(number.has_value());
    // EXPECT_TRUE does not stop the test, so a missing number must still yield a value. ~0u
    // matches none of the numbers expected here and avoids reading an empty optional.
    return number.value_or(~0u);
  }

  ResourceDialect &res() { return getResourceDialect(context); }
  KeyedResourceDialect &keyed() { return *context.getLoadedDialect<KeyedResourceDialect>(); }
};

TEST_F(DialectResourceNumberingTest, DialectsMetByNameAndLaterAsObjectShareOneRecord) {
  builder.clearInsertionPoint();
  // Names the dialect "test" by string before any operation of that dialect is reached, so the
  // record starts from a name alone.
  OpaqueAttr opaque = OpaqueAttr::get(builder.getStringAttr("test"), "x");
  Operation *root = createUnregistered("nowhere.root", opaque, 1);
  roots.emplace_back(root);
  addOp(addBlock(root));

  numberIR(root);
  // "test" appears once, at index 1, although it is met first through the opaque attribute and
  // again through test.op.
  EXPECT_EQ(dialectNames(), (std::vector<std::string>{"nowhere", "test", "builtin"}));
  const DialectNumbering *testDialect = dialectRecord("test");
  EXPECT_EQ(record(opaque).dialect, testDialect);
  EXPECT_EQ(testDialect->number, 1u);
  // The record made from a name must gain its interface when the loaded dialect turns up, or its
  // entries could not be encoded later.
  EXPECT_NE(testDialect->bytecodeInterface, nullptr);
  EXPECT_EQ(dialectRecord("nowhere")->bytecodeInterface, nullptr);
  EXPECT_EQ(dialectRecord("nowhere")->asmInterface, nullptr);
}

TEST_F(DialectResourceNumberingTest, OperationNamesAreCountedUnderTheirDialects) {
  Operation *root = createRoot({}, {}, {}, 1);
  Block *body = addBlock(root);
  for (int i = 0; i != 3; ++i)
    addOp(body);
  builder.setInsertionPointToEnd(body);
  // Unregistered names belong to the loaded dialect of their namespace, if
  // any.
  Operation *unregisteredInTest = createUnregistered("test.not_registered");
  createUnregistered("unknown.op");

  IRNumberingState &state = numberIR(root);
  // The names are test.op with 4 uses (the root and three in the body), then test.not_registered
  // and unknown.op with one each. The tie keeps the order in which they were met.
  ASSERT_EQ(state.getOpNames().size(), 3u);
  const OpNameNumbering *generic = state.getOpNames()[0];
  EXPECT_EQ(generic->name.getStringRef(), "test.op");
  EXPECT_EQ(generic->refCount, 4u);
  EXPECT_EQ(state.getNumber(unregisteredInTest->getName()), 1u);
  EXPECT_EQ(state.getOpNames()[1]->dialect, dialectRecord("test"));
  EXPECT_EQ(state.getOpNames()[2]->dialect, dialectRecord("unknown"));
  EXPECT_EQ(dialectRecord("unknown")->bytecodeInterface, nullptr);
}

TEST_F(DialectResourceNumberingTest, BuiltResourcesFirstThenDeclarationsAcrossDialects) {
  res().setBuildsUnreferencedResources(true);
  res().setBool("unreferenced", true);
  // Creates the key without giving it data, so the builder has nothing to hand over and the
  // resource remains a declaration.
  AsmDialectResourceHandle declared = res().getOrCreateHandle("declared");
  AsmDialectResourceHandle blob = res().setBlob("blob", ArrayRef<char>("xy", 2), 1);
  AsmDialectResourceHandle flag = res().setBool("flag", false);
  AsmDialectResourceHandle keyedHandle = keyed().createHandle("k");
  // References come in the order declared, blob, flag, blob, k. The numbers do not follow it: blob
  // 0 and flag 1 have data, declared 2 comes after them, and k is 3 because its dialect's
  // resources follow those of "res".
  Operation *root = rootWithPayloads({makeRef(context, "declared"), makeRef(context, "blob"),
                                      makeResourceHandle(context, "flag"), makeRef(context, "blob"),
                                      RefAttr::get(&context, keyedHandle)});

  numberIR(root);
  // The builder hands over what has data, in creation order; the key it
  // builds that nothing refers to takes no number.
  EXPECT_EQ(resourceNumber(blob), 0u);
  EXPECT_EQ(resourceNumber(flag), 1u);
  EXPECT_EQ(resourceNumber(declared), 2u);
  EXPECT_EQ(resourceNumber(keyedHandle), 3u);
  const DialectNumbering *resDialect = dialectRecord("res");
  ASSERT_NE(resDialect, nullptr);
  // Four references to this dialect name three resources, since "blob" is used twice.
  EXPECT_EQ(resDialect->referencedResources.size(), 3u);
  EXPECT_TRUE(resDialect->resourcesByKey.lookup("declared")->declarationOnly);
  EXPECT_FALSE(resDialect->resourcesByKey.lookup("blob")->declarationOnly);
  EXPECT_EQ(resDialect->resourcesByKey.lookup("unreferenced"), nullptr);
  EXPECT_EQ(res().getBuildResourcesCalls(), 1u);
}

TEST_F(DialectResourceNumberingTest, HandlesAfterAKnownOneInOneTextFormAreRegistered) {
  // The mutable attribute is printed, and its text refers to both
  // resources, the first of which is already known.
  MutableAttr both = MutableAttr::get(&context, "both");
  ASSERT_TRUE(succeeded(both.setBody(
      builder.getArrayAttr({makeResourceHandle(context, "a"), makeResourceHandle(context, "b")}))));
  // "a" is referenced directly first, so it already has a record when the text of `both` is
  // scanned. Stopping at that known handle would lose "b".
  Operation *root = rootWithPayloads({makeResourceHandle(context, "a"), both});

  numberIR(root);
  AsmDialectResourceHandle b = res().getOrCreateHandle("b");
  EXPECT_EQ(resourceNumber(res().getOrCreateHandle("a")), 0u);
  EXPECT_EQ(resourceNumber(b), 1u);
  // Having a number is not enough: the handle must also be in the set of referenced resources,
  // which is what a dialect is given when it builds them.
  EXPECT_TRUE(dialectRecord("res")->referencedResources.contains(b));
}

TEST_F(DialectResourceNumberingTest, HandlesWithOneKeyShareTheFirstRecord) {
  AsmDialectResourceHandle first = keyed().createHandle("same");
  AsmDialectResourceHandle second = keyed().createHandle("same");
  // The handles differ because their strings have different addresses, so any sharing below must
  // come from the key.
  ASSERT_NE(first, second);
  Operation *root =
      rootWithPayloads({RefAttr::get(&context, first), RefAttr::get(&context, second)});

  numberIR(root);
  // Both handles resolve to a number, but the second adds no record: the dialect ends up with one
  // entry for "same".
  EXPECT_EQ(resourceNumber(second), resourceNumber(first));
  EXPECT_EQ(dialectRecord("keyed")->resourcesByKey.size(), 1u);
}

TEST_F(DialectResourceNumberingTest, HandlesThatCannotBeKeyedStayUnnumbered) {
  // Two elements give the handles distinct addresses, so neither can be mistaken for the other.
  int resources[2] = {};
  AsmDialectResourceHandle orphan(&resources[0], TypeID(), &getTestDialect(context));
  AsmDialectResourceHandle ownerless(&resources[1], TypeID(), nullptr);
  Operation *root =
      rootWithPayloads({RefAttr::get(&context, orphan), RefAttr::get(&context, ownerless)});

  numberIR(root);
  EXPECT_FALSE(state->lookupNumber(orphan).has_value());
  EXPECT_FALSE(state->lookupNumber(ownerless).has_value());
  // The first handle names the test dialect as its owner, so this also checks that the failed
  // attempt left nothing behind in that dialect's record.
  EXPECT_TRUE(dialectRecord("test")->referencedResources.empty());
}

TEST_F(DialectResourceNumberingTest, DialectGroupsGetNoResources) {
  CallbackOptions<Attribute> grouping;
  grouping.accepts = ofKind<UnencodableAttr>();
  grouping.dialectGroup = "group";
  config.attachAttributeCallback(makeAttributeCallback(grouping));
  Operation *root = rootWithPayloads({UnencodableAttr::get(&context, "u")});

  numberIR(root);
  const DialectNumbering *group = dialectRecord("group");
  ASSERT_NE(group, nullptr);
  // A group has a record but no asm interface, and so nothing that could turn handles into keys or
  // build resources for it.
  EXPECT_EQ(group->asmInterface, nullptr);
  EXPECT_TRUE(group->resourcesByKey.empty());
}

} // namespace
