#include "GoldenFixtures.h"

#include "helpers/CreateOperation.h"

#include "dialects/TestDialects.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/Builders.h"

using namespace quor;
using namespace quor::test;

namespace {

/// Sets the use list of `value`, from its first use, to the uses that are at
/// the given positions now.
void reorderUses(Value value, ArrayRef<unsigned> positions) { value.shuffleUseList(positions); }

OwningOpRef<ModuleOp> buildEmptyModule(QuorContext &context) {
  OpBuilder builder(&context);
  return createModule(context, builder);
}

/// One operation with every optional field of the record:
///   "x.holder"() ({
///   ^bb0(%arg : i32):
///     %r = "x.all"(%arg) [^bb1] <7 : i32> ({}) {a = unit} : (i32) -> i32 loc("f":1:2)
///     "x.use"(%r, %r) : (i32, i32) -> ()   // use list: operand 0 first
///   ^bb1:
///   }) : () -> ()
OwningOpRef<ModuleOp> buildAllFields(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Operation *holder = createOp(builder, builder.getUnknownLoc(), "x.holder", {}, {}, {}, 1);
  Region &body = holder->getRegion(0);
  Block *entry = builder.createBlock(&body, {builder.getI32Type()});
  Block *exit = builder.createBlock(&body);
  builder.setInsertionPointToEnd(entry);
  Operation *all =
      createOp(builder, builder.getFileLineColLoc("f", 1, 2), "x.all", {entry->getArgument(0)},
               {builder.getI32Type()}, {builder.getNamedAttr("a", builder.getUnitAttr())}, 1,
               {exit}, builder.getI32IntegerAttr(7));
  createOp(builder, builder.getUnknownLoc(), "x.use", {all->getResult(0), all->getResult(0)});
  reorderUses(all->getResult(0), {1, 0});
  return module;
}

/// Isolated and non-isolated regions, empty regions, nested isolated
/// operations, block arguments with and without locations.
OwningOpRef<ModuleOp> buildRegions(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Block *moduleBody = builder.getInsertionBlock();
  Type i32 = builder.getI32Type();
  Type f32 = builder.getF32Type();

  Operation *def = createOp(builder, builder.getFileLineColLoc("r.q", 1, 1), "x.def", {}, {i32});
  // Not isolated: its first region uses a value of the module's body.
  Operation *outer = createOp(builder, builder.getUnknownLoc(), "x.outer", {}, {}, {}, 2);
  builder.createBlock(&outer->getRegion(0));
  createOp(builder, builder.getUnknownLoc(), "x.use", {def->getResult(0)});

  builder.setInsertionPointToEnd(moduleBody);
  Operation *isolated = IsolatedOp::create(builder, builder.getUnknownLoc());
  Block *isolatedBody =
      builder.createBlock(&isolated->getRegion(0), {i32, f32},
                          {builder.getFileLineColLoc("r.q", 2, 1), builder.getUnknownLoc()});
  Operation *nested = IsolatedOp::create(builder, builder.getUnknownLoc());
  builder.createBlock(&nested->getRegion(0));
  createOp(builder, builder.getNameLoc("leaf"), "x.leaf");
  builder.setInsertionPointToEnd(isolatedBody);
  createOp(builder, builder.getUnknownLoc(), "x.use",
           {isolatedBody->getArgument(0), isolatedBody->getArgument(1)});

  builder.setInsertionPointToEnd(moduleBody);
  createOp(builder, builder.getUnknownLoc(), "x.two_empty", {}, {}, {}, 2);
  return module;
}

/// Use-list orders of results and block arguments, in both entry forms.
OwningOpRef<ModuleOp> buildUseLists(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Type i32 = builder.getI32Type();
  Operation *scope = createOp(builder, builder.getUnknownLoc(), "x.scope", {}, {}, {}, 1);
  Block *body = builder.createBlock(&scope->getRegion(0), {i32});
  Value argument = body->getArgument(0);

  Operation *multi = createOp(builder, builder.getUnknownLoc(), "x.multi", {}, {i32, i32, i32});
  Value many = multi->getResult(1);
  Value swapped = multi->getResult(2);
  for (int i = 0; i < 6; ++i)
    createOp(builder, builder.getUnknownLoc(), "x.use", {many, argument});
  createOp(builder, builder.getUnknownLoc(), "x.use", {swapped, swapped});

  // Six uses whose last two positions hold the two smallest keys in
  // increasing order: pair form. The single result with one use in between
  // needs nothing.
  reorderUses(many, {0, 1, 2, 3, 5, 4});
  // Two uses in the same operation, operand 0 first: full form.
  reorderUses(swapped, {1, 0});
  // The argument's uses in increasing key order: full form on a block.
  reorderUses(argument, {5, 4, 3, 2, 1, 0});
  return module;
}

/// Properties of registered and unregistered operations, some equal.
OwningOpRef<ModuleOp> buildProperties(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Location loc = builder.getUnknownLoc();

  PropsProperties first;
  first.value = -3;
  first.name = builder.getStringAttr("first");
  first.payload = builder.getI64IntegerAttr(9);
  first.type = builder.getF32Type();
  PropsOp::create(builder, loc, first, {}, {},
                  {builder.getNamedAttr("note", builder.getStringAttr("discardable"))});
  PropsOp::create(builder, loc, first);
  PropsProperties second;
  second.value = 200;
  PropsOp::create(builder, loc, second);

  EmptyPropsOp::create(builder, loc);
  EmptyPropsOp::create(builder, loc);
  DialectPropsOp::create(builder, loc, ValueProperties{42});

  createOp(builder, loc, "x.p", {}, {}, {}, 0, {}, builder.getI32IntegerAttr(7));
  createOp(builder, loc, "x.p", {}, {}, {}, 0, {}, builder.getI32IntegerAttr(7));
  createOp(builder, loc, "x.p", {}, {}, {builder.getNamedAttr("k", builder.getUnitAttr())});
  return module;
}

/// Dialects with and without version records, and an attribute whose
/// encoding depends on the versions.
OwningOpRef<ModuleOp> buildDialectVersions(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  GenericOp::create(builder, builder.getUnknownLoc());
  createOp(builder, builder.getUnknownLoc(), "versioned.op");
  // Encoded in one form from version 5 on and in another below it.
  createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {},
           VersionedValueAttr::get(&context, 5));
  return module;
}

/// Custom and printed attributes and types of several dialects: dialect
/// encoders, callbacks (one filing its entries under a dialect group),
/// mutable kinds, opaque kinds and an encoder that fails after writing. Each
/// attribute is the properties of an unregistered operation, so that it is an
/// entry of its own rather than part of a printed dictionary.
OwningOpRef<ModuleOp> buildAttrsAndTypes(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Type i8 = builder.getI8Type();
  Type wrapped = WrapType::get(builder.getIndexType());
  MutableAttr mutableAttr = MutableAttr::get(&context, "cycle");
  (void)mutableAttr.setBody(builder.getUnitAttr());

  Attribute attrs[] = {
      makeBlob(context, "label", "owned", "unowned"),
      mutableAttr,
      makeNum(context, 300, -2, APInt(128, 5), APFloat(1.5f), /*flag=*/true),
      OpaqueAttr::get(builder.getStringAttr("other"), "opaque body"),
      OptAttr::get(&context, Attribute()),
      OptAttr::get(&context, builder.getF64FloatAttr(0.25)),
      PairAttr::get(builder.getStringAttr("left"), builder.getTypeAttr(wrapped)),
      PartialAttr::get(builder.getSymbolRefAttr("sym")),
      UnencodableAttr::get(&context, "as text"),
      builder.getUnitAttr(),
  };
  for (Attribute attr : attrs)
    createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {}, attr);

  Type types[] = {
      i8,
      wrapped,
      UnencodableType::get(&context),
      RecursiveType::get(&context, "node"),
      OpaqueType::get(builder.getStringAttr("other"), "opaque type"),
      builder.getFunctionType({i8}, {builder.getNoneType()}),
      builder.getIndexType(),
  };
  GenericOp::create(builder, builder.getUnknownLoc(), {}, types);
  return module;
}

/// Entries that keep their printed form: attributes of a dialect without a
/// bytecode interface, whose resources are found through their text, and
/// opaque kinds of the builtin namespace, which the builtin encoder declines.
/// The compact dictionary refers to each of them as an entry of its own.
OwningOpRef<ModuleOp> buildPrintedEntries(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  getResourceDialect(context).setBlob("data", {"\x0A\x0B", 2}, 2);
  StringAttr builtinNamespace = builder.getStringAttr("builtin");
  createOp(builder, builder.getUnknownLoc(), "x.a", {},
           {OpaqueType::get(builtinNamespace, "opaque type")},
           {builder.getNamedAttr("a", makeResourceHandle(context, "data")),
            builder.getNamedAttr("b", makeResourceHandle(context, "no data")),
            builder.getNamedAttr("c", OpaqueAttr::get(builtinNamespace, "opaque body"))});
  return module;
}

/// The version record then holds the configured version, not the dialect's
/// current one.
std::unique_ptr<FixtureStorage> configureDialectVersions(QuorContext &,
                                                         BytecodeWriterConfig &config) {
  config.setDialectVersion("versioned", std::make_unique<TestDialectVersion>(3, 1));
  return nullptr;
}

std::unique_ptr<FixtureStorage> configureAttrsAndTypes(QuorContext &,
                                                       BytecodeWriterConfig &config) {
  CallbackOptions<Attribute> unitCallback;
  unitCallback.accepts = ofKind<UnitAttr>();
  unitCallback.marker = 77;
  unitCallback.dialectGroup = "grouped";
  config.attachAttributeCallback(makeAttributeCallback(std::move(unitCallback)));
  CallbackOptions<Type> indexCallback;
  indexCallback.accepts = ofKind<IndexType>();
  indexCallback.marker = 5;
  config.attachTypeCallback(makeTypeCallback(std::move(indexCallback)));
  return nullptr;
}

/// External and dialect resources: blobs of several alignments, booleans,
/// strings and declarations.
OwningOpRef<ModuleOp> buildResources(QuorContext &context) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  ResourceDialect &res = getResourceDialect(context);
  res.setBlob("one", {"\x01\x02\x03", 3}, 1);
  res.setBlob("four", {"\x04\x04\x04\x04", 4}, 4);
  res.setBool("flag", true);
  res.setBlob("sixteen", {"0123456789abcdef", 16}, 16);
  res.setString("text", "resource text");
  res.setDeclarationOnly("declared");

  SmallVector<NamedAttribute> attrs;
  for (const char *key : {"one", "four", "flag", "sixteen", "text", "declared"})
    attrs.push_back(builder.getNamedAttr(key, makeResourceHandle(context, key)));
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  AsmDialectResourceHandle weights = builtin->getOrCreateResource("weights");
  builtin->setBlob(weights, {"\x10\x20\x30\x40\x50\x60\x70\x80", 8}, 8);
  attrs.push_back(builder.getNamedAttr(
      "weights", DenseResourceElementsAttr::get(builder.getI8Type(), weights)));
  attrs.push_back(builder.getNamedAttr(
      "pending", DenseResourceElementsAttr::get(builder.getI8Type(),
                                                builtin->getOrCreateResource("pending"))));
  attrs.push_back(builder.getNamedAttr("ref", makeRef(context, "one")));
  createOp(builder, builder.getUnknownLoc(), "x.consts", {}, {}, attrs);
  return module;
}

struct ResourceMapStorage : FixtureStorage {
  FallbackAsmResourceMap map;
};

std::unique_ptr<FixtureStorage> configureResources(QuorContext &, BytecodeWriterConfig &config) {
  auto storage = std::make_unique<ResourceMapStorage>();
  FallbackAsmResourceMap::Group &group = storage->map.getOrCreateGroup("external");
  group.entries.push_back({"verbose", true});
  group.entries.push_back({"name", std::string("demo")});
  group.entries.push_back({"aligned", FallbackAsmResourceMap::Blob{{'\xAA', '\xBB', '\xCC'}, 8}});
  group.entries.push_back({"plain", FallbackAsmResourceMap::Blob{{'\x01'}, 1}});
  storage->map.getOrCreateGroup("empty");
  config.attachFallbackResourcePrinter(storage->map);
  return storage;
}

std::unique_ptr<FixtureStorage> configureElidedResources(QuorContext &context,
                                                         BytecodeWriterConfig &config) {
  config.setElideResourceDataFlag(true);
  return configureResources(context, config);
}

} // namespace

const std::vector<GoldenFixture> &quor::test::getGoldenFixtures() {
  static const std::vector<GoldenFixture> fixtures = {
      {"empty_module", "an empty builtin.module", buildEmptyModule, nullptr},
      {"all_fields", "one operation with every optional field", buildAllFields, nullptr},
      {"regions", "isolated, non-isolated and empty regions; block arguments", buildRegions,
       nullptr},
      {"use_lists", "use-list orders of results and block arguments", buildUseLists, nullptr},
      {"properties", "properties of registered and unregistered operations", buildProperties,
       nullptr},
      {"dialect_versions", "dialects with and without version records", buildDialectVersions,
       configureDialectVersions},
      {"attrs_types", "custom and printed attributes and types", buildAttrsAndTypes,
       configureAttrsAndTypes},
      {"printed_entries", "entries without a compact encoding", buildPrintedEntries, nullptr},
      {"resources", "external and dialect resources", buildResources, configureResources},
      {"resources_elided", "external and dialect resources with their data elided", buildResources,
       configureElidedResources},
  };
  return fixtures;
}
