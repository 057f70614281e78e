/*
 * Checks how operations get their names, properties and interfaces from what a dialect registers.
 * RegDialect defines one operation with an int64_t of properties and one with none, and
 * LateDialect defines a name that a test has already used. The fixture loads RegDialect into a new
 * context per test and collects diagnostics as strings. Tests can therefore build operations from
 * bad states, then check both the message and what the operation still holds.
 */
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace quor;

namespace {

struct CountOp {};
struct PlainOp {};

/// Encodes nothing; only its identity matters here.
class NullPropertiesModel : public BytecodeOpInterface::Concept {
public:
  void writeProperties(Operation *, DialectBytecodeWriter &) const override {}
};

/// `reg.count` keeps an i64 `count` in its properties; `reg.plain` has no
/// properties and gets its bytecode interface from the dialect.
class RegDialect : public Dialect {
public:
  explicit RegDialect(QuorContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<RegDialect>()) {
    OperationDefinition count;
    count.name = "reg.count";
    count.typeID = TypeID::get<CountOp>();
    count.propertiesStorageSize = sizeof(int64_t);
    // The storage arrives raw, so the value is built in place. The 5 is what tests see when
    // nothing else sets the count. No destroy hook is given because an int64_t needs none, unlike
    // the string in LateDialect.
    count.initProperties = [](void *storage) { ::new (storage) int64_t(5); };
    count.populateInherentAttrs = [](Operation *op, NamedAttrList &attrs) {
      attrs.append("count", countAttr(op));
    };
    count.getPropertiesAsAttr = [](Operation *op) -> Attribute {
      NamedAttrList attrs;
      attrs.append("count", countAttr(op));
      return attrs.getDictionary(op->getContext());
    };
    // Takes a dictionary whose `count` is an integer attribute. The storage is written last, so a
    // rejected attribute leaves the previous value in place.
    count.setPropertiesFromAttr = [](Operation *op, Attribute attr,
                                     InFlightDiagnostic *diag) -> LogicalResult {
      auto dict = attr.dyn_cast<DictionaryAttr>();
      // `get` gives a null attribute for a missing name, hence the cast that accepts null. A
      // non-dictionary, a missing `count` and a `count` of another kind all end up as a null
      // value, so one check covers the three.
      auto value = dict ? dict.get("count").dyn_cast_or_null<IntegerAttr>() : IntegerAttr();
      if (!value) {
        // The caller may pass no diagnostic; the returned failure is then the sole signal.
        if (diag)
          *diag << "expected {count = <integer>}";
        return failure();
      }
      op->getPropertiesStorageAs<int64_t>() = value.getInt();
      return success();
    };
    count.addInterface<BytecodeOpInterface>(std::make_unique<NullPropertiesModel>());
    addOperation(std::move(count));

    OperationDefinition plain;
    plain.name = "reg.plain";
    plain.typeID = TypeID::get<PlainOp>();
    plain.addTrait<OpTrait::IsIsolatedFromAbove>();
    addOperation(std::move(plain));
  }
  static StringRef getDialectNamespace() { return "reg"; }

  // Answers for exactly one pair of interface and name. Other names in the namespace, such as
  // `reg.unknown`, get null, so an unregistered operation finds no bytecode interface here. The
  // returned pointer refers to a member and is valid as long as the dialect lives.
  const void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName name) const override {
    if (interfaceID == BytecodeOpInterface::getInterfaceID() && name.getStringRef() == "reg.plain")
      return &fallbackModel;
    return nullptr;
  }

  // Reads the storage as an int64_t without checking the operation, so it may be called for
  // `reg.count` alone.
  static IntegerAttr countAttr(Operation *op) {
    return IntegerAttr::get(IntegerType::get(op->getContext(), 64),
                            op->getPropertiesStorageAs<int64_t>());
  }

  NullPropertiesModel fallbackModel;
};

/// Registers `late.op`, with properties, after operations of that name exist.
class LateDialect : public Dialect {
public:
  explicit LateDialect(QuorContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<LateDialect>()) {
    OperationDefinition op;
    op.name = "late.op";
    // There is no class for `late.op`, so the dialect's own TypeID identifies the operation too.
    op.typeID = TypeID::get<LateDialect>();
    op.propertiesStorageSize = sizeof(std::string);
    op.initProperties = [](void *storage) { ::new (storage) std::string("registered"); };
    // A std::string can own heap memory, so its destructor has to be run by hand on the raw
    // storage. The alias gives that destructor a name that can be spelled in the call.
    op.destroyProperties = [](void *storage) {
      using String = std::string;
      static_cast<String *>(storage)->~String();
    };
    addOperation(std::move(op));
  }
  static StringRef getDialectNamespace() { return "late"; }
};

class OperationTest : public ::testing::Test {
protected:
  // `context` is declared before `dialect` and `b`, so it exists when both are initialised from
  // it. The order of these members must stay.
  OperationTest() : dialect(context.getOrLoadDialect<RegDialect>()) {
    context.setDiagnosticHandler([this](Diagnostic &diag) { errors.push_back(diag.str()); });
  }

  QuorContext context;
  RegDialect *dialect;
  OpBuilder b{&context};
  std::vector<std::string> errors;
};

TEST_F(OperationTest, NamesKnowTheirRegistration) {
  OperationName count("reg.count", &context);
  OperationName unknown("reg.unknown.op", &context);
  OperationName bare("nodots", &context);
  EXPECT_TRUE(count.isRegistered());
  EXPECT_EQ(count.getDialect(), dialect);
  EXPECT_EQ(count.getTypeID(), TypeID::get<CountOp>());
  EXPECT_EQ(count.getPropertiesStorageSize(), sizeof(int64_t));
  EXPECT_EQ(count, OperationName("reg.count", &context));

  // The namespace is loaded but no definition has this name, so the name has no dialect of its
  // own. Its identifier still finds the dialect through the prefix before the first dot.
  EXPECT_FALSE(unknown.isRegistered());
  EXPECT_EQ(unknown.getTypeID(), TypeID::get<void>());
  EXPECT_EQ(unknown.getDialect(), nullptr);
  EXPECT_EQ(unknown.getDialectNamespace(), "reg");
  EXPECT_EQ(unknown.getIdentifier().getReferencedDialect(), dialect);
  // An unregistered name reserves room for a single Attribute, which holds whatever properties it
  // is given.
  EXPECT_EQ(unknown.getPropertiesStorageSize(), sizeof(Attribute));
  // Without a dot the whole name counts as the namespace.
  EXPECT_EQ(bare.getDialectNamespace(), "nodots");
  EXPECT_EQ(bare.getIdentifier().getReferencedDialect(), nullptr);
  EXPECT_EQ(b.getStringAttr("other.x").getReferencedDialect(), nullptr);

  OperationName module(ModuleOp::getOperationName(), &context);
  EXPECT_TRUE(module.hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_FALSE(count.hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_EQ(module.getPropertiesStorageSize(), 0u);
}

TEST_F(OperationTest, RegisteredPropertiesAndInherentAttributes) {
  OperationState state(b.getUnknownLoc(), "reg.count");
  state.addAttribute("tag", b.getUnitAttr());
  OwningOpRef<Operation *> op(b.create(state));
  EXPECT_EQ(op.get()->getPropertiesStorageAs<int64_t>(), 5);
  // `count` lives in the properties, so the discardable dictionary holds `tag` alone; the full
  // dictionary merges both. Entries are sorted by name, which puts `count` at index 0.
  EXPECT_EQ(op.get()->getDiscardableAttrDictionary().size(), 1u);
  DictionaryAttr full = op.get()->getAttrDictionary();
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full.getValue()[0].getName().getValue(), "count");
  EXPECT_EQ(op.get()->getAttr("count"), b.getI64IntegerAttr(5));

  ASSERT_TRUE(succeeded(op.get()->setPropertiesFromAttribute(
      b.getDictionaryAttr({b.getNamedAttr("count", b.getI64IntegerAttr(9))}))));
  EXPECT_EQ(op.get()->getPropertiesAsAttribute(),
            b.getDictionaryAttr({b.getNamedAttr("count", b.getI64IntegerAttr(9))}));

  std::string text;
  yolt::raw_string_ostream os(text);
  op.get()->print(os);
  // Properties print between `<{` and `}>`, apart from the discardable attributes in plain braces.
  EXPECT_EQ(text, "\"reg.count\"() <{count = 9 : i64}> {tag = unit} : () -> ()\n");

  BytecodeOpInterface iface = BytecodeOpInterface::getInterfaceFor(op.get());
  EXPECT_TRUE(iface);
  EXPECT_EQ(iface.getOperation(), op.get());
}

TEST_F(OperationTest, InvalidPropertiesAreReported) {
  OperationState state(b.getFileLineColLoc("p.q", 1, 2), "reg.count");
  state.setProperties(b.getUnitAttr());
  // Creation still yields an operation when its properties are rejected. The failure shows up as a
  // diagnostic, and the count keeps the 5 from its initialiser.
  OwningOpRef<Operation *> op(b.create(state));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "invalid properties: expected {count = <integer>}");
  EXPECT_EQ(op.get()->getPropertiesStorageAs<int64_t>(), 5);

  OperationState plain(b.getUnknownLoc(), "reg.plain");
  plain.setProperties(b.getUnitAttr());
  OwningOpRef<Operation *> plainOp(b.create(plain));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "invalid properties: operation 'reg.plain' has no properties");
  EXPECT_EQ(plainOp.get()->getPropertiesStorage(), nullptr);
}

TEST_F(OperationTest, UnregisteredOperationsHoldOneAttribute) {
  OwningOpRef<Operation *> op(
      b.create(b.getUnknownLoc(), "reg.unknown", {}, {}, {b.getNamedAttr("a", b.getUnitAttr())}));
  ASSERT_NE(op.get()->getPropertiesStorage(), nullptr);
  // The single Attribute slot exists from the start but holds null until it is set.
  EXPECT_FALSE(op.get()->getPropertiesAsAttribute());
  ASSERT_TRUE(succeeded(op.get()->setPropertiesFromAttribute(b.getStringAttr("p"))));
  EXPECT_EQ(op.get()->getPropertiesAsAttribute(), b.getStringAttr("p"));
  // The properties never join the attribute dictionary.
  EXPECT_EQ(op.get()->getAttrDictionary(), op.get()->getDiscardableAttrDictionary());
  EXPECT_EQ(op.get()->getAttrDictionary().size(), 1u);
  // The operation reports the loaded dialect of its namespace even though its name is
  // unregistered.
  EXPECT_EQ(op.get()->getDialect(), dialect);
  EXPECT_FALSE(BytecodeOpInterface::getInterfaceFor(op.get()));

  op.get()->setAttr("b", b.getI32IntegerAttr(1));
  // Setting a null attribute removes the entry, so `b` alone is left.
  op.get()->setAttr("a", Attribute());
  EXPECT_EQ(op.get()->getAttrDictionary(),
            b.getDictionaryAttr({b.getNamedAttr("b", b.getI32IntegerAttr(1))}));
}

TEST_F(OperationTest, DialectSuppliesInterfacesItsOperationsLack) {
  OwningOpRef<Operation *> plain(b.create(b.getUnknownLoc(), "reg.plain"));
  EXPECT_TRUE(BytecodeOpInterface::getInterfaceFor(plain.get()));
  EXPECT_TRUE(plain.get()->hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_EQ(dialect->getRegisteredInterface<OpAsmDialectInterface>(), nullptr);
  auto *builtinAsm =
      context.getLoadedDialect<BuiltinDialect>()->getRegisteredInterface<OpAsmDialectInterface>();
  ASSERT_NE(builtinAsm, nullptr);
  EXPECT_EQ(builtinAsm->getDialect(), context.getLoadedDialect("builtin"));
}

TEST_F(OperationTest, RegisteringANameLeavesEarlierOperationsUnregistered) {
  OperationState early(b.getUnknownLoc(), "late.op");
  early.setProperties(b.getStringAttr("kept"));
  // This must be created before LateDialect is loaded, as it has to capture the unregistered form
  // of the name.
  OwningOpRef<Operation *> before(b.create(early));
  context.getOrLoadDialect<LateDialect>();
  OwningOpRef<Operation *> after(b.create(b.getUnknownLoc(), "late.op"));

  EXPECT_FALSE(before.get()->isRegistered());
  EXPECT_EQ(before.get()->getPropertiesAsAttribute(), b.getStringAttr("kept"));
  EXPECT_TRUE(after.get()->isRegistered());
  EXPECT_EQ(after.get()->getPropertiesStorageAs<std::string>(), "registered");
  // The two names share one identifier but are different names, so each operation keeps the
  // storage layout it was created with: an Attribute before, a std::string after.
  EXPECT_NE(before.get()->getName(), after.get()->getName());
  EXPECT_EQ(before.get()->getName().getIdentifier(), after.get()->getName().getIdentifier());
}

} // namespace
