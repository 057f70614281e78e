/*
 * Checks that asking a context twice for the same attribute, type or location gives the same
 * handle, and that different contents or different contexts do not. StructDialect adds a type
 * whose body can be set once after creation and a plain counter attribute, each with a storage
 * class that defines its key. Further tests cover many file locations, repeated dictionary names
 * and printing. The TypeID tests run without the fixture, two of them on several threads, to check
 * registration by name and contexts used side by side.
 */
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "quor/IR/OpTraits.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/TypeID.h"
#include "yolt/raw_ostream.h"

#include "helpers/PrintedText.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace quor;
using quor::test::textOf;

namespace {

/// A named structure whose body is set once after creation.
struct StructTypeStorage : public TypeStorage {
  using KeyTy = StringRef;
  explicit StructTypeStorage(StringRef name) : name(name) {}
  // The name alone is the key. The body stays out of both equality and hash, so setting it later
  // can't make the stored entry unfindable.
  bool operator==(const KeyTy &key) const { return name == key; }
  static unsigned hashKey(const KeyTy &key) { return yolt::hashString(key); }
  // The key refers to the caller's characters, which may be gone after the call. The copy in the
  // allocator is what the storage keeps.
  static StructTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return detail::newStorage<StructTypeStorage>(allocator, allocator.copyInto(key));
  }
  // Succeeds once. The body is copied into the allocator because the caller's array may be
  // temporary.
  LogicalResult mutate(StorageAllocator &allocator, ArrayRef<Type> newBody) {
    if (hasBody)
      return failure();
    body = allocator.copyInto(newBody);
    hasBody = true;
    return success();
  }
  StringRef name;
  ArrayRef<Type> body;
  // Kept apart from `body` because an empty body is a valid one: after `setBody({})` the array is
  // still empty, but a second call has to fail.
  bool hasBody = false;
};

class StructType
    : public Type::TypeBase<StructType, Type, StructTypeStorage, TypeTrait::IsMutable> {
public:
  using Base::Base;
  static StructType get(QuorContext *context, StringRef name) { return Base::get(context, name); }
  // The inherited `mutate` supplies the allocator and forwards to the storage. The handle stays
  // the same, so everyone who holds this type sees the new body.
  LogicalResult setBody(ArrayRef<Type> body) { return mutate(body); }
  StringRef getName() const { return getImpl()->name; }
  // Empty before the body is set as well as after setting an empty one, so the two can't be told
  // apart here.
  ArrayRef<Type> getBody() const { return getImpl()->body; }
};

// The key is a plain integer, so nothing has to be copied and no hash function is defined, in
// contrast to StructTypeStorage.
struct CounterAttrStorage : public AttributeStorage {
  using KeyTy = int64_t;
  explicit CounterAttrStorage(int64_t value) : value(value) {}
  bool operator==(const KeyTy &key) const { return value == key; }
  static CounterAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return detail::newStorage<CounterAttrStorage>(allocator, key);
  }
  int64_t value;
};

class CounterAttr : public Attribute::AttrBase<CounterAttr, Attribute, CounterAttrStorage> {
public:
  using Base::Base;
  static CounterAttr get(QuorContext *context, int64_t value) { return Base::get(context, value); }
  int64_t getValue() const { return getImpl()->value; }
};

class StructDialect : public Dialect {
public:
  explicit StructDialect(QuorContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<StructDialect>()) {
    addTypes<StructType>();
    addAttributes<CounterAttr>();
  }
  static StringRef getDialectNamespace() { return "st"; }

  void printType(Type type, DialectAsmPrinter &printer) const override {
    // StructType is the one type this dialect registers, so the cast needs no test. A second type
    // would need a branch here.
    auto structType = type.cast<StructType>();
    printer << "struct<";
    // Adds the quotes around the name. The `!st.` prefix isn't written here; it comes from the
    // printer that calls this method.
    printer.printString(structType.getName());
    for (Type element : structType.getBody())
      printer << ", " << element;
    printer << '>';
  }
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override {
    printer << "counter<" << attr.cast<CounterAttr>().getValue() << '>';
  }
};

class StorageUniquingTest : public ::testing::Test {
protected:
  // Loads the dialect before a test asks for its types or attributes.
  StorageUniquingTest() { context.getOrLoadDialect<StructDialect>(); }
  QuorContext context;
  OpBuilder b{&context};
};

TEST_F(StorageUniquingTest, EqualKeysGiveTheSameHandle) {
  EXPECT_EQ(b.getStringAttr("x"), b.getStringAttr("x"));
  EXPECT_NE(b.getStringAttr("x"), b.getStringAttr("y"));
  EXPECT_EQ(b.getI32IntegerAttr(5), b.getIntegerAttr(b.getI32Type(), 5));
  // The type is part of an integer attribute's key, so an equal value isn't enough.
  EXPECT_NE(b.getI32IntegerAttr(5), b.getI64IntegerAttr(5));
  // A signed 8-bit integer and the signless `i8` are different types, hence different attributes.
  EXPECT_NE(b.getIntegerAttr(b.getIntegerType(8, IntegerType::Signed), 1),
            b.getIntegerAttr(b.getI8Type(), 1));
  EXPECT_EQ(b.getIntegerAttr(b.getIntegerType(200), APInt::getAllOnes(200)),
            b.getIntegerAttr(b.getIntegerType(200), APInt::getAllOnes(200)));
  EXPECT_EQ(b.getF64FloatAttr(0.5), b.getF64FloatAttr(0.5));
  // The two zeros compare equal as numbers, so the key has to look at the representation and not
  // the numeric value. Merging them would lose the sign.
  EXPECT_NE(b.getF64FloatAttr(0.0), b.getF64FloatAttr(-0.0));
  EXPECT_EQ(b.getFunctionType({b.getI32Type()}, {}), b.getFunctionType({b.getI32Type()}, {}));
  EXPECT_NE(b.getFunctionType({b.getI32Type()}, {}), b.getFunctionType({}, {b.getI32Type()}));
  EXPECT_EQ(b.getFileLineColLoc("a", 1, 2), b.getFileLineColLoc("a", 1, 2));
  EXPECT_EQ(CounterAttr::get(&context, 3), CounterAttr::get(&context, 3));
  EXPECT_EQ(UnknownLoc::get(&context), b.getUnknownLoc());

  // Entries are sorted whatever the order they are given in.
  NamedAttribute x = b.getNamedAttr("x", b.getUnitAttr());
  NamedAttribute y = b.getNamedAttr("y", b.getUnitAttr());
  EXPECT_EQ(b.getDictionaryAttr({x, y}), b.getDictionaryAttr({y, x}));
  EXPECT_EQ(b.getDictionaryAttr({y, x}).getValue()[0].getName().getValue(), "x");

  // A fused location of one location is kept as it is.
  Location single = b.getFusedLoc({b.getNameLoc("n")});
  EXPECT_TRUE(single.isa<FusedLoc>());
  EXPECT_NE(single, Location(b.getNameLoc("n")));
}

TEST_F(StorageUniquingTest, ContextsAreIndependent) {
  QuorContext other;
  StringAttr here = b.getStringAttr("same");
  StringAttr there = StringAttr::get(&other, "same");
  // Equality goes by storage, not by contents, and each context has its own.
  EXPECT_NE(here, there);
  EXPECT_EQ(there.getContext(), &other);
  // Loading a dialect affects one context; the fixture loaded `st` into its own.
  EXPECT_EQ(other.getLoadedDialect("st"), nullptr);
}

TEST_F(StorageUniquingTest, FileLineColLocationsAreUniquedWhateverTheirLines) {
  // Lines in rising order, several columns on one line, two files in turn,
  // extreme lines and columns, and a far line that the array of its file
  // only reaches once the file has gathered enough locations.
  using Key = std::tuple<std::string, unsigned, unsigned>;
  std::vector<Key> keys = {{"a", 1, 1},       {"a", 1, 7},      {"a", 1, 0},      {"b", 1, 1},
                           {"a", 2, 1},       {"b", 0, 0},      {"a", 100000, 3}, {"a", ~0u, ~0u},
                           {"b", ~0u - 1, 5}, {"a", 100000, 4}, {"b", 4097, 1},   {"b", 3, 1}};
  for (unsigned line = 3; line < 60000; ++line)
    keys.emplace_back("a", line, line % 3);
  keys.emplace_back("a", 100000, 5);

  std::map<Key, Location> first;
  for (const auto &[file, line, column] : keys) {
    FileLineColLoc loc = b.getFileLineColLoc(file, line, column);
    EXPECT_EQ(loc.getFilename().getValue(), file);
    EXPECT_EQ(loc.getLine(), line);
    EXPECT_EQ(loc.getColumn(), column);
    // It holds its file name.
    EXPECT_EQ(loc.getNestingDepth(), 1u);
    // Keeps the handle from the first request, which the second pass compares against.
    first.try_emplace({file, line, column}, loc);
  }
  std::set<const void *> distinct;
  // Asks again in reverse once all locations exist, so an entry lost or moved while the tables
  // grew would give a new handle.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const auto &[file, line, column] = *it;
    Location loc = b.getFileLineColLoc(file, line, column);
    EXPECT_EQ(loc, first.at(*it)) << file << ":" << line << ":" << column;
    distinct.insert(loc.getAsOpaquePointer());
  }
  // The 60010 keys all differ, so an equal count shows that no two of them share a storage.
  EXPECT_EQ(distinct.size(), first.size());
}

TEST_F(StorageUniquingTest, DictionaryRejectsRepeatedNames) {
  StringAttr duplicate;
  NamedAttribute first = b.getNamedAttr("k", b.getUnitAttr());
  NamedAttribute second = b.getNamedAttr("k", b.getBoolAttr(true));
  // The values differ, yet the repeated name is enough to fail. The name comes back through the
  // pointer, which callers may leave out, as the next call does.
  EXPECT_TRUE(failed(DictionaryAttr::getChecked(&context, {first, second}, &duplicate)));
  EXPECT_EQ(duplicate.getValue(), "k");
  FailureOr<DictionaryAttr> good = DictionaryAttr::getChecked(&context, {second});
  ASSERT_TRUE(succeeded(good));
  EXPECT_EQ((*good).get("k"), b.getBoolAttr(true));
  EXPECT_FALSE((*good).get("missing"));
}

TEST_F(StorageUniquingTest, MutableKindsChangeInPlace) {
  StructType node = StructType::get(&context, "node");
  EXPECT_EQ(node, StructType::get(&context, "node"));
  EXPECT_EQ(textOf(node), "!st.struct<\"node\">");
  ASSERT_TRUE(succeeded(node.setBody({b.getI32Type(), b.getF64Type()})));
  // An empty body is refused as well, since what counts is that a body was set before.
  EXPECT_TRUE(failed(node.setBody({})));
  // Looking the name up again finds the same storage, including the body set through `node`.
  EXPECT_EQ(StructType::get(&context, "node").getBody().size(), 2u);
  EXPECT_EQ(textOf(node), "!st.struct<\"node\", i32, f64>");
  EXPECT_TRUE(node.hasTrait<TypeTrait::IsMutable>());
  EXPECT_FALSE(b.getI32Type().hasTrait<TypeTrait::IsMutable>());
  EXPECT_FALSE(CounterAttr::get(&context, 1).hasTrait<AttributeTrait::IsMutable>());
}

TEST_F(StorageUniquingTest, DialectKindsPrintWithTheirNamespace) {
  std::string text;
  yolt::raw_string_ostream os(text);
  // The builtin array prints its elements through their dialects, so `#st.` and `!st.` have to
  // appear inside it.
  b.getArrayAttr({CounterAttr::get(&context, -4), b.getTypeAttr(StructType::get(&context, "s"))})
      .print(os);
  EXPECT_EQ(text, "[#st.counter<-4>, type(!st.struct<\"s\">)]");
  EXPECT_EQ(&CounterAttr::get(&context, 0).getDialect(), context.getLoadedDialect("st"));
}

TEST(TypeIDTest, TraitIdentitiesAreResolvedByName) {
  // Attribute and type traits of this name resolve to one shared identity, so both must equal the
  // one registered from this string. The spelling has to match exactly, as the name is the key.
  TypeID mutableTrait = FallbackTypeIDResolver::registerImplicitTypeID(
      "quor::detail::StorageUserTrait::IsMutable<Empty>");
  EXPECT_EQ(TypeID::get<AttributeTrait::IsMutable>(), mutableTrait);
  EXPECT_EQ(TypeID::get<TypeTrait::IsMutable>(), mutableTrait);
  EXPECT_EQ(TypeID::get<OpTrait::IsIsolatedFromAbove>(),
            FallbackTypeIDResolver::registerImplicitTypeID("quor::OpTrait::IsIsolatedFromAbove"));
  EXPECT_NE(TypeID::get<void>(), TypeID::get<int>());
  EXPECT_EQ(TypeID::get<StringAttr>(),
            FallbackTypeIDResolver::registerImplicitTypeID("quor::StringAttr"));
  EXPECT_NE(TypeID::get<StructType>(), TypeID::get<CounterAttr>());
}

TEST(TypeIDTest, ConcurrentFirstRegistrationYieldsOneIdentity) {
  std::vector<TypeID> ids(8);
  std::vector<std::thread> threads;
  // Eight threads register the same 200 names and so compete for the first use of each.
  for (unsigned i = 0; i != ids.size(); ++i)
    threads.emplace_back([&ids, i] {
      for (unsigned round = 0; round != 200; ++round) {
        // The string is built anew by each thread and round, so a match has to come from its
        // contents and not from its address.
        std::string name = "concurrent.name." + std::to_string(round);
        TypeID id = FallbackTypeIDResolver::registerImplicitTypeID(name);
        // The last round's identity alone is kept. Each thread writes its own slot, so the vector
        // needs no lock, and it is read after the joins.
        if (round == 199)
          ids[i] = id;
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (TypeID id : ids)
    EXPECT_EQ(id, ids.front());
  EXPECT_EQ(ids.front(), FallbackTypeIDResolver::registerImplicitTypeID("concurrent.name.199"));
}

TEST(TypeIDTest, ContextsWorkOnSeparateThreads) {
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i != texts.size(); ++i)
    threads.emplace_back([&texts, i] {
      // Each thread has a context of its own, so what the threads share is process-wide state, not
      // uniquing tables.
      QuorContext context;
      OpBuilder b(&context);
      Attribute attr;
      for (int j = 0; j != 500; ++j)
        attr = b.getArrayAttr(
            {b.getI64IntegerAttr(j), b.getStringAttr("t"), attr ? attr : b.getUnitAttr()});
      yolt::raw_string_ostream os(texts[i]);
      // Prints the thread's index, so text that ended up in another thread's string would be
      // noticed.
      b.getI64IntegerAttr(static_cast<int64_t>(i)).print(os);
    });
  for (std::thread &thread : threads)
    thread.join();
  for (unsigned i = 0; i != texts.size(); ++i)
    EXPECT_EQ(texts[i], std::to_string(i) + " : i64");
}

} // namespace
