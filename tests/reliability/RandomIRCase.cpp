/*
 * Turns a stream of bytes into a module, a writer configuration and dialect state, and records
 * whether writing them must fail. The constructor loads the test dialects and runs a Builder,
 * which draws each choice from the byte source: first the configuration, then operations until the
 * bytes or the operation limit run out, then the dialect settings and the use-list orders. The
 * version and the mayFail flag drawn at the start steer the later choices, so that input the
 * writer refuses comes up only in cases that allow it and is reported through mustFail. Adding,
 * dropping or moving a draw changes what the same bytes produce from there on.
 */
#include "RandomIRCase.h"

#include "dialects/TestDialects.h"

#include "quor/IR/Block.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/IR/Region.h"
#include "quor/IR/Value.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <variant>

namespace quor::reliability {

using namespace quor::test;

namespace {

/// An external resource group with fixed entries.
class FixedResourcePrinter final : public AsmResourcePrinter {
public:
  using Value = std::variant<bool, std::string, std::pair<std::vector<char>, uint32_t>>;

  explicit FixedResourcePrinter(StringRef name) : AsmResourcePrinter(name) {}

  // Entries are kept in the order they are added, and buildResources hands them over in that
  // order.
  void add(std::string key, Value value) { entries.push_back({std::move(key), std::move(value)}); }

  // The operation is ignored, so the group has the same entries whatever is being written. The
  // type held by the variant picks the builder call.
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    for (const auto &[key, value] : entries) {
      if (const bool *flag = std::get_if<bool>(&value))
        builder.buildBool(key, *flag);
      else if (const std::string *text = std::get_if<std::string>(&value))
        builder.buildString(key, *text);
      else if (const auto *blob = std::get_if<std::pair<std::vector<char>, uint32_t>>(&value))
        builder.buildBlob(key, blob->first, blob->second);
    }
  }

private:
  std::vector<std::pair<std::string, Value>> entries;
};

// Eight names, among them an empty one, one with a dot and one with a space. dictionary and
// attributeList index this array by arithmetic, up to index 7 and 6, so its length and order
// matter to them.
const char *const kNames[] = {"a", "b", "value", "name", "x.y", "", "odd name", "_z$"};
// k0 is listed twice: pick chooses it more often, and configureDialects visits it twice, so a
// second setting can follow the first on the same key.
const char *const kKeys[] = {"k0", "k1", "weights", "", "two words", "k0"};
// Names with one dot, several dots, none, and a leading one, which gives an empty dialect part.
// None ends in a dot: the writer refuses a name such as x. and no mustFail call here would
// announce that failure.
const char *const kOpNames[] = {"x.op",       "x.other", "y.z.w",       "nodot",        "x",
                                "test.unreg", "res.op",  "builtin.foo", "versioned.op", ".lead"};

} // namespace

class RandomIRCase::Builder {
public:
  // The context must already exist in the result, since a reference to it is bound here and the
  // OpBuilder is made from it.
  Builder(RandomIRCase &result, ByteSource &source, const Options &options)
      : result(result), source(source), options(options), context(*result.context),
        builder(&context) {}

  // The steps depend on each other: operations look at the version and at mayFail,
  // configureDialects picks from the anchors collected while operations are made, and use lists
  // can be reordered only once all uses exist.
  void build() {
    if (options.scrambleAllocations)
      scramble();
    chooseConfiguration();
    result.module = createModule(context, builder);
    // The module's body takes operations for as long as the bytes last, so
    // that longer inputs make larger IR.
    Region *body = &result.module->getOperation()->getRegion(0);
    // Shared by all rounds of the loop, so an operation in the module body can use results from
    // earlier rounds.
    std::vector<Value> visible;
    // A round may add no operation, as fillBlock draws a count that can be 0; the loop then goes
    // on with the bytes that are left.
    while (!source.exhausted() && numOps < options.maxOperations)
      fillBlock(result.module->getBody(), body, visible, 1);
    configureDialects();
    shuffleUseLists();
  }

private:
  // The array length is deduced, so a list of choices can grow without a change here; the result
  // is a copy of the element.
  template <class T, size_t N> T pick(T const (&items)[N]) { return items[source.below(N)]; }

  // Fills the context with strings and types and the heap with blocks of 16 to 100 bytes before
  // anything else is built, so later objects may land at other addresses. It draws nothing from
  // the source, so the same bytes still describe the same case.
  void scramble() {
    for (int i = 0; i < 512; ++i) {
      StringAttr::get(&context, "scramble" + std::to_string(i));
      IntegerType::get(&context, 1 + i % 300, IntegerType::Signed);
      heapNoise.push_back(std::make_unique<char[]>(16 + 7 * (i % 13)));
    }
  }

  // Settles everything about the write that operations depend on, and notes in result.written what
  // a comparison with the file has to know.
  void chooseConfiguration() {
    // One case in eight may hold what the writer refuses; the others keep
    // clear of it, so that most of them are written in full.
    mayFail = source.chance(12);
    // Versions 0 to 6 are the accepted ones. An invalid one replaces the draw only in a case that
    // may fail, and is then the first reason recorded.
    int64_t version = source.between(0, 6);
    if (mayFail && source.chance(30)) {
      const int64_t invalid[] = {7, 8, -1, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
      version = pick(invalid);
      mustFail("unsupported version");
    }
    // All four choices are built before one is picked, so the text is drawn from the source even
    // when a fixed producer is used.
    std::string producerChoices[] = {"", "fuzz", "producer 1.0", source.text(6)};
    *result.producer = producerChoices[source.below(4)];
    // Only the drawn text can contain a NUL. A case that must be written in full falls back to an
    // empty producer.
    if (result.producer->find('\0') != std::string::npos) {
      if (mayFail)
        mustFail("a NUL byte in the producer");
      else
        result.producer->clear();
    }

    // The map is filled before the configuration is made from it. Its group may be called ext, a
    // name the printers below can pick too, so two sources may offer a group of the same name.
    bool useFallback = source.chance(20);
    if (useFallback) {
      FallbackAsmResourceMap::Group &group =
          result.fallbackResources->getOrCreateGroup(source.chance(50) ? "fallback" : "ext");
      group.entries.push_back({"f0", FallbackAsmResourceMap::Value(source.chance(50))});
      group.entries.push_back({"f1", FallbackAsmResourceMap::Value(std::string("text"))});
      result.config =
          std::make_unique<BytecodeWriterConfig>(*result.fallbackResources, *result.producer);
    } else {
      result.config = std::make_unique<BytecodeWriterConfig>(*result.producer);
    }
    BytecodeWriterConfig &config = *result.config;
    config.setDesiredBytecodeVersion(version);
    result.written.version = version;
    result.written.elideLocations = source.chance(25);
    config.setElideLocations(result.written.elideLocations);
    // Kept for the blob entries below: a bad alignment counts as a reason to fail only if the data
    // is written.
    bool elideData = source.chance(20);
    config.setElideResourceDataFlag(elideData);

    // Zero to two callbacks of each kind; the count is drawn once, in the loop's initializer, not
    // again at each test.
    for (unsigned i = 0, e = source.below(3); i != e; ++i)
      addCallback(/*forTypes=*/false);
    for (unsigned i = 0, e = source.below(3); i != e; ++i)
      addCallback(/*forTypes=*/true);

    for (unsigned p = 0, e = source.below(3); p != e; ++p) {
      // Some of these are also names of dialects, or empty, so external groups can share a name
      // with a dialect's own.
      const char *const printerNames[] = {"ext", "build", "test", "", "builtin"};
      auto printer = std::make_unique<FixedResourcePrinter>(pick(printerNames));
      for (unsigned i = 0, n = source.below(4); i != n; ++i) {
        std::string key = "e" + std::to_string(i);
        switch (source.below(3)) {
        case 0:
          printer->add(key, source.chance(50));
          break;
        case 1:
          printer->add(key, source.text(8));
          break;
        default: {
          std::string bytes = source.text(24);
          // A power of two from 1 to 64; the value 3 below is the one alignment that isn't.
          uint32_t alignment = uint32_t(1) << source.below(7);
          if (mayFail && source.chance(20)) {
            alignment = 3;
            if (!elideData)
              mustFail("a blob alignment that is not a power of two");
          }
          printer->add(key,
                       std::make_pair(std::vector<char>(bytes.begin(), bytes.end()), alignment));
        }
        }
      }
      config.attachResourcePrinter(std::move(printer));
    }
  }

  // Attaches one callback for types or for attributes. Marker, group, prelude and filter are drawn
  // before the two paths part, so both kinds use up the source alike.
  void addCallback(bool forTypes) {
    // With a callback attached, builtin types or attributes may be encoded by it, so the file can
    // no longer be assumed to hold the builtin encodings.
    result.written.knownBuiltinEncodings = false;
    uint64_t marker = source.below(300);
    std::optional<std::string> group;
    const char *const groups[] = {"cbgroup", "test", "builtin", ""};
    if (source.chance(40))
      group = pick(groups);
    bool prelude = source.chance(20);
    // 0 sets no filter and leaves the default of the options; 1 to 3 narrow the callback to one
    // kind or to the test dialect.
    unsigned accepts = source.below(4);
    if (forTypes) {
      CallbackOptions<Type> options;
      options.marker = marker;
      options.dialectGroup = group;
      if (accepts == 1)
        options.accepts = ofKind<IntegerType>();
      else if (accepts == 2)
        options.accepts = inDialect<Type>("test");
      else if (accepts == 3)
        options.accepts = ofKind<TupleType>();
      if (prelude)
        options.prelude = [marker](Type, DialectBytecodeWriter &writer) {
          // The marker is captured by value because the lambda is called during the write, long
          // after this function has returned.
          writer.writeVarInt(marker);
        };
      result.config->attachTypeCallback(makeTypeCallback(std::move(options)));
      return;
    }
    CallbackOptions<Attribute> options;
    options.marker = marker;
    options.dialectGroup = group;
    if (accepts == 1)
      options.accepts = ofKind<IntegerAttr>();
    else if (accepts == 2)
      options.accepts = inDialect<Attribute>("test");
    else if (accepts == 3)
      options.accepts = ofKind<FileLineColLoc>();
    if (prelude)
      options.prelude = [marker](Attribute, DialectBytecodeWriter &writer) {
        // The cast comes before the minus sign: a marker of 5 gives -5, while negating the
        // unsigned value would wrap to a huge number.
        writer.writeSignedVarInt(-static_cast<int64_t>(marker));
      };
    result.config->attachAttributeCallback(makeAttributeCallback(std::move(options)));
  }

  // Runs after the module is built, since the version record can refer to a dictionary that an
  // operation carries.
  void configureDialects() {
    VersionedDialect &versioned = getVersionedDialect(context);
    versioned.setCurrentVersion({source.below(4), source.below(3)});
    versioned.setWritesVersion(!source.chance(25));
    const char *const labels[] = {"versioned-dialect", "", "v2"};
    versioned.setVersionLabel(pick(labels));
    // The check for an empty list comes first, so that below is never asked for a number under 0
    // choices.
    if (!anchors.empty() && source.chance(50))
      versioned.setVersionRecordAttribute(anchors[source.below(anchors.size())]);
    // Drawn apart from the dialect's current version above, so the two can differ.
    if (source.chance(40))
      result.config->setDialectVersion(
          "versioned", std::make_unique<TestDialectVersion>(source.below(4), source.below(3)));

    ResourceDialect &resources = getResourceDialect(context);
    resources.setBuildsUnreferencedResources(source.chance(30));
    // Each key becomes a blob, a bool, a string or a bare declaration, or is left alone, whether
    // or not an operation refers to it.
    for (const char *key : kKeys) {
      switch (source.below(5)) {
      case 0:
        resources.setBlob(key, blob(source.text(16)), uint32_t(1) << source.below(5),
                          source.chance(50));
        break;
      case 1:
        resources.setBool(key, source.chance(50));
        break;
      case 2:
        resources.setString(key, source.text(10));
        break;
      case 3:
        resources.setDeclarationOnly(key);
        break;
      default:
        break;
      }
    }
  }

  /// Bytes that outlive the write, for blobs that are referenced rather
  /// than copied.
  ArrayRef<char> blob(const std::string &bytes) {
    // Each blob has a vector of its own, held by the result, so adding more never moves the bytes
    // that an earlier ArrayRef points to.
    result.blobData.push_back(std::make_unique<std::vector<char>>(bytes.begin(), bytes.end()));
    return *result.blobData.back();
  }

  // Gives some values with several uses a new use order. The values are collected first and
  // reordered afterwards, so no use list changes during the walk.
  void shuffleUseLists() {
    std::vector<Value> values;
    result.module->getOperation()->walk([&](Operation *op) {
      for (Value r : op->getResults())
        values.push_back(r);
      for (Region &region : op->getRegions())
        for (Block &block : region)
          for (BlockArgument arg : block.getArguments())
            values.push_back(arg);
    });
    for (Value value : values) {
      unsigned uses = 0;
      for (OpOperand &use : value.getUses()) {
        (void)use;
        ++uses;
      }
      // With fewer than two uses there is no other order, and nothing is drawn from the source.
      if (uses < 2 || !source.chance(60))
        continue;
      std::vector<unsigned> order(uses);
      for (unsigned i = 0; i < uses; ++i)
        order[i] = i;
      // A Fisher-Yates shuffle, which keeps order a permutation of 0 to uses - 1. With three uses
      // and draws 0 and 1, 0 1 2 becomes 2 1 0 and then stays so. The result may also be the
      // original order.
      for (unsigned i = uses - 1; i > 0; --i)
        std::swap(order[i], order[source.below(i + 1)]);
      value.shuffleUseList(order);
    }
  }

  // Marks the case as one the writer must refuse. The first reason is kept, as several may apply
  // to one case. Callers reach this only with mayFail set; a call without it would break the
  // promise that the other cases are written.
  void mustFail(const std::string &reason) {
    if (!result.expectFailure)
      result.failureReason = reason;
    result.expectFailure = true;
  }

  // Types, attributes and locations.

  Type integerType() {
    // The widths lie on both sides of the 8-bit and 64-bit limits; 65 and 128 need two words in
    // apint.
    const unsigned widths[] = {1, 7, 8, 16, 32, 64, 65, 128};
    unsigned width = pick(widths);
    // The cast relies on the enumerators being numbered 0 to 2, as the one in floatType relies on
    // 0 to 5.
    auto signedness = static_cast<IntegerType::SignednessSemantics>(source.below(3));
    return IntegerType::get(&context, width, signedness);
  }

  FloatType floatType() {
    return FloatType::get(&context, static_cast<FloatType::Kind>(source.below(6)));
  }

  Type type(unsigned depth = 0) {
    // Below depth 2 only the five kinds without nested types remain, which ends the recursion: a
    // type at depth 3 is always a leaf.
    unsigned kind = source.below(depth > 2 ? 5 : 12);
    switch (kind) {
    case 0:
    case 1:
      return integerType();
    case 2:
      return floatType();
    case 3:
      return IndexType::get(&context);
    case 4:
      return NoneType::get(&context);
    case 5: {
      std::vector<Type> elements;
      for (unsigned i = 0, e = source.below(3); i != e; ++i)
        elements.push_back(type(depth + 1));
      return TupleType::get(&context, elements);
    }
    case 6: {
      std::vector<Type> inputs, outputs;
      for (unsigned i = 0, e = source.below(3); i != e; ++i)
        inputs.push_back(type(depth + 1));
      for (unsigned i = 0, e = source.below(3); i != e; ++i)
        outputs.push_back(type(depth + 1));
      return FunctionType::get(&context, inputs, outputs);
    }
    case 7: {
      const char *const namespaces[] = {"vendor", "test", "builtin", "res"};
      return OpaqueType::get(StringAttr::get(&context, pick(namespaces)), source.text(6));
    }
    case 8:
      return WrapType::get(type(depth + 1));
    case 9: {
      const char *const names[] = {"list", "tree", ""};
      // A name drawn earlier can bring back a type that already has its body, which is then left
      // alone. A type may also stay without a body.
      RecursiveType recursive = RecursiveType::get(&context, pick(names));
      if (!recursive.hasBody() && source.chance(60)) {
        // The body starts with the type itself, which makes a cycle. The nested draw below can
        // pick the same name and set the body first, so the result of setBody is not relied on.
        std::vector<Type> body{recursive};
        if (source.chance(50))
          body.push_back(type(depth + 1));
        (void)recursive.setBody(body);
      }
      return recursive;
    }
    case 10:
      return UnencodableType::get(&context);
    default:
      return IntegerType::get(&context, 32);
    }
  }

  Location location(unsigned depth = 0) {
    const char *const files[] = {"a.quor", "", "dir/b.c"};
    // From depth 2 on only the three kinds without nested locations are drawn. Attributes and
    // fused locations can contain each other, and since both pass on depth + 1, that recursion
    // ends as well.
    switch (source.below(depth > 1 ? 3 : 6)) {
    case 0:
      return UnknownLoc::get(&context);
    case 1:
      // The line is any value that fits in unsigned, cut from a whole word, while the column stays
      // below 200.
      return FileLineColLoc::get(&context, pick(files), static_cast<unsigned>(source.word()),
                                 static_cast<unsigned>(source.below(200)));
    case 2:
      return NameLoc::get(StringAttr::get(&context, pick(kNames)));
    case 3:
      return NameLoc::get(StringAttr::get(&context, pick(kNames)), location(depth + 1));
    case 4:
      return CallSiteLoc::get(location(depth + 1), location(depth + 1));
    default: {
      std::vector<Location> locs;
      // One to three parts, so a fused location is never empty.
      for (unsigned i = 0, e = 1 + source.below(3); i != e; ++i)
        locs.push_back(location(depth + 1));
      // Stays null in the cases where no metadata is drawn.
      Attribute metadata;
      if (source.chance(40))
        metadata = attribute(depth + 1);
      return FusedLoc::get(&context, locs, metadata);
    }
    }
  }

  APInt apint(unsigned width) {
    // Rounds up to whole 64-bit words: width 64 gives (64 + 63) / 64 = 1 word and width 65 gives
    // 2. The last word may be drawn with bits beyond the width.
    std::vector<uint64_t> words((width + 63) / 64);
    for (uint64_t &word : words)
      word = source.word();
    APInt value(width, words);
    return value;
  }

  IntegerAttr integerAttr() {
    Type type = source.chance(15) ? Type(IndexType::get(&context)) : integerType();
    // An index has no width of its own to ask for, so its values are made 64 bits wide.
    unsigned width = type.isa<IndexType>() ? 64 : type.cast<IntegerType>().getWidth();
    return IntegerAttr::get(type, apint(width));
  }

  FloatAttr floatAttr() {
    FloatType type = floatType();
    // The value is made from raw bits, so NaNs, infinities and denormals can come up as well as
    // ordinary numbers.
    return FloatAttr::get(type, APFloat(type.getFloatSemantics(), apint(type.getWidth())));
  }

  AsmDialectResourceHandle builtinResource() {
    auto *builtin = context.getLoadedDialect<BuiltinDialect>();
    // Keys are few, so several attributes can share a resource and a later setBlob can act on one
    // that already has data. Without the draw below, the handle may refer to a resource with no
    // blob.
    AsmDialectResourceHandle handle = builtin->getOrCreateResource(pick(kKeys));
    if (source.chance(60))
      builtin->setBlob(handle, blob(source.text(20)), uint32_t(1) << source.below(6),
                       source.chance(50));
    return handle;
  }

  DictionaryAttr dictionary(unsigned depth) {
    NamedAttrList entries;
    unsigned mask = static_cast<unsigned>(source.below(1u << 5));
    // Each bit of the mask stands for one name, so no name repeats. Odd depths use names 3 to 7,
    // even ones 0 to 4: mask 5 at depth 1 gives the entries name and the empty one.
    for (unsigned i = 0; i < 5; ++i)
      if (mask & (1u << i))
        entries.append(kNames[i + 3 * (depth & 1)], attribute(depth + 1));
    return entries.getDictionary(&context);
  }

  Attribute attribute(unsigned depth = 0) {
    // Beyond depth 2 only cases 0 to 5 remain, of which the location is by then a leaf itself.
    // Otherwise 22 to 24 have no case and add weight to integers through the default.
    unsigned kinds = depth > 2 ? 6 : 25;
    switch (source.below(kinds)) {
    case 0: {
      const char *const strings[] = {"", "text", "quote\"and\\slash", "\x01\xFF"};
      return StringAttr::get(&context, source.chance(50) ? pick(strings) : source.text(8));
    }
    case 1:
      return integerAttr();
    case 2:
      return floatAttr();
    case 3:
      return BoolAttr::get(&context, source.chance(50));
    case 4:
      return UnitAttr::get(&context);
    case 5:
      return Attribute(location(depth + 1));
    case 6: {
      std::vector<Attribute> elements;
      for (unsigned i = 0, e = source.below(4); i != e; ++i)
        elements.push_back(attribute(depth + 1));
      return ArrayAttr::get(&context, elements);
    }
    case 7:
      return dictionary(depth);
    case 8:
      // The depth is passed on unchanged; type calls only itself, never attribute, and counts its
      // own way down.
      return TypeAttr::get(type(depth));
    case 9: {
      std::vector<StringAttr> nested;
      for (unsigned i = 0, e = source.below(3); i != e; ++i)
        nested.push_back(StringAttr::get(&context, pick(kNames)));
      return SymbolRefAttr::get(&context, pick(kNames), nested);
    }
    case 10: {
      const char *const namespaces[] = {"vendor", "test", "builtin", "versioned"};
      return OpaqueAttr::get(StringAttr::get(&context, pick(namespaces)), source.text(6));
    }
    case 11:
      return DenseResourceElementsAttr::get(type(depth + 1), builtinResource());
    case 12:
      return PairAttr::get(attribute(depth + 1), attribute(depth + 1));
    case 13:
      return makeBlob(context, pick(kNames), source.text(8), source.text(8));
    case 14: {
      FloatType fpType = floatType();
      // 1 to 130 bits, so the value takes one, two or three words.
      unsigned wideWidth = 1 + static_cast<unsigned>(source.below(130));
      return makeNum(context, source.word(), static_cast<int64_t>(source.word()), apint(wideWidth),
                     APFloat(fpType.getFloatSemantics(), apint(fpType.getWidth())),
                     source.chance(50));
    }
    case 15:
      return makeRef(context, pick(kKeys));
    case 16:
      // Half of these wrap a null attribute, the empty state.
      return OptAttr::get(&context, source.chance(50) ? attribute(depth + 1) : Attribute());
    case 17:
      return PartialAttr::get(attribute(depth + 1));
    case 18:
      return UnencodableAttr::get(&context, source.text(4));
    case 19: {
      const char *const names[] = {"m0", "m1", ""};
      // As with recursive types, a repeated name can bring back an attribute with a body, and the
      // attribute drawn for the body may contain this one again.
      MutableAttr attr = MutableAttr::get(&context, pick(names));
      if (!attr.getBody() && source.chance(50))
        (void)attr.setBody(attribute(depth + 1));
      return attr;
    }
    case 20:
      return VersionedValueAttr::get(&context, static_cast<int64_t>(source.word()));
    case 21:
      return makeResourceHandle(context, pick(kKeys));
    default:
      return integerAttr();
    }
  }

  std::vector<NamedAttribute> attributeList() {
    std::vector<NamedAttribute> attrs;
    unsigned mask = static_cast<unsigned>(source.below(1u << 4));
    // Uses names 0, 2, 4 and 6, each at most once. Of these, value is also an inherent attribute
    // of PropsOp, which operation has to watch for.
    for (unsigned i = 0; i < 4; ++i)
      if (mask & (1u << i))
        attrs.push_back(NamedAttribute(StringAttr::get(&context, kNames[i * 2]), attribute()));
    return attrs;
  }

  // Operations, regions and blocks.

  std::vector<Value> operands(const std::vector<Value> &visible) {
    std::vector<Value> chosen;
    if (visible.empty())
      return chosen;
    for (unsigned i = 0, e = source.below(4); i != e; ++i) {
      // Mostly recent values, so that uses pile up on a few of them.
      size_t back = source.chance(70) ? source.below(std::min<size_t>(4, visible.size()))
                                      : source.below(visible.size());
      // A distance of 0 is the newest value. With ten values visible, the near draw picks index 6
      // to 9. The same value may be chosen more than once.
      chosen.push_back(visible[visible.size() - 1 - back]);
    }
    return chosen;
  }

  std::vector<Type> resultTypes() {
    std::vector<Type> types;
    for (unsigned i = 0, e = source.below(4); i != e; ++i)
      types.push_back(type());
    return types;
  }

  /// Fills `region` with up to three blocks; the values visible inside are
  /// `outer` (empty below an isolated operation) plus the region's own.
  void fillRegion(Region &region, std::vector<Value> outer, unsigned depth) {
    // All blocks are created before any is filled, so that operations can name each block of the
    // region as successor and use the arguments of later blocks. Results of one block stay visible
    // in the next, while outer is a copy, so nothing leaks to the caller.
    std::vector<Block *> blocks;
    for (unsigned b = 0, e = source.below(4); b != e; ++b) {
      std::vector<Type> argTypes;
      std::vector<Location> argLocs;
      for (unsigned a = 0, n = source.below(3); a != n; ++a) {
        argTypes.push_back(type());
        argLocs.push_back(source.chance(50) ? Location(UnknownLoc::get(&context)) : location());
      }
      blocks.push_back(builder.createBlock(&region, argTypes, argLocs));
      for (BlockArgument arg : blocks.back()->getArguments())
        outer.push_back(arg);
    }
    for (Block *block : blocks)
      fillBlock(block, &region, outer, depth);
  }

  void fillBlock(Block *block, Region *region, std::vector<Value> &visible, unsigned depth) {
    for (unsigned i = 0, e = source.below(6); i != e && numOps < options.maxOperations; ++i) {
      // Needed for each operation, as creating blocks and filling nested regions moves the
      // insertion point of the one shared builder.
      builder.setInsertionPointToEnd(block);
      Operation *op = operation(region, visible, depth);
      for (Value result : op->getResults())
        visible.push_back(result);
    }
  }

  Operation *operation(Region *region, const std::vector<Value> &visible, unsigned depth) {
    // Counted before any nested operation is made, so the limit checked in fillBlock holds across
    // all levels.
    ++numOps;
    Location loc = location();
    // The module body is filled at depth 1, so a maxDepth of 1 leaves the kinds that ask this flag
    // without regions.
    bool mayNest = depth < options.maxDepth;
    switch (source.below(12)) {
    case 0:
    case 1:
    case 2: {
      OperationState state(loc, pick(kOpNames));
      state.addOperands(operands(visible));
      state.addTypes(resultTypes());
      state.addAttributes(attributeList());
      // Below version 5 such an attribute has no place in the file, which
      // the writer refuses.
      if (source.chance(result.written.version >= 5 ? 30 : mayFail ? 5 : 0)) {
        // Versions above 6 count as 5 or later here and negative ones as below 5; in both cases
        // the unsupported version stays the recorded reason.
        state.setProperties(attribute());
        if (result.written.version < 5)
          mustFail("unregistered properties below version 5");
      }
      if (region && source.chance(20))
        for (Block &block : *region)
          if (source.chance(50))
            state.addSuccessors(&block);
      unsigned numRegions = mayNest ? static_cast<unsigned>(source.below(3)) : 0;
      for (unsigned r = 0; r < numRegions; ++r)
        state.addRegion();
      Operation *op = builder.create(state);
      if (source.chance(15))
        anchorDictionary(op);
      fillRegions(op, visible, /*isolated=*/false, depth);
      return op;
    }
    case 3: {
      unsigned numRegions = mayNest ? 1 + static_cast<unsigned>(source.below(2)) : 0;
      Operation *op = GenericOp::create(builder, loc, operands(visible), resultTypes(),
                                        attributeList(), numRegions);
      fillRegions(op, visible, /*isolated=*/false, depth);
      return op;
    }
    case 4: {
      // The operands may come from outside; only the regions see none of the outer values. This
      // kind doesn't ask mayNest, so its nesting is bounded by the operation limit.
      Operation *op = IsolatedOp::create(builder, loc, operands(visible), resultTypes());
      fillRegions(op, visible, /*isolated=*/true, depth);
      return op;
    }
    case 5: {
      // Leaves the switch for the GenericOp at the end, which takes the place of a module that
      // would nest too deep.
      if (!mayNest)
        break;
      ModuleOp nested = ModuleOp::create(loc);
      // create only makes the module; this puts it into the block. Its body starts with no visible
      // values.
      builder.insert(nested);
      std::vector<Value> none;
      fillBlock(nested.getBody(), &nested->getRegion(0), none, depth + 1);
      return nested;
    }
    case 6: {
      PropsProperties properties;
      properties.value = static_cast<int64_t>(source.word());
      if (source.chance(50))
        properties.name = StringAttr::get(&context, pick(kNames));
      if (source.chance(50))
        properties.payload = attribute();
      if (source.chance(50))
        properties.type = type();
      std::vector<NamedAttribute> attrs = attributeList();
      // Below version 5 the inherent attributes share the file's dictionary
      // with the discardable ones, so a discardable one of the same name has
      // no place in the file, which the writer refuses.
      if (result.written.version < 5) {
        // value is part of the properties at all times, so that name always clashes; the other
        // three clash only if they were set above. At version 4, the list a, value is cut down to
        // a unless the case may fail.
        auto shadowed = [&](const NamedAttribute &attr) {
          StringRef name = attr.name.getValue();
          return name == "value" || (name == "name" && properties.name) ||
                 (name == "payload" && properties.payload) || (name == "type" && properties.type);
        };
        if (mayFail && std::any_of(attrs.begin(), attrs.end(), shadowed))
          mustFail("a discardable attribute named like an inherent one below version 5");
        else
          std::erase_if(attrs, shadowed);
      }
      return PropsOp::create(builder, loc, properties, operands(visible), resultTypes(), attrs);
    }
    case 7:
      return DialectPropsOp::create(builder, loc, {static_cast<int64_t>(source.word())});
    case 8:
      // Below version 5 this operation can be written, so it may appear in any case; from version
      // 5 on it appears only where failure is allowed.
      if (source.chance(30) && (mayFail || result.written.version < 5)) {
        if (result.written.version >= 5)
          mustFail("properties without a bytecode interface");
        return PropsNoInterfaceOp::create(builder, loc, {static_cast<int64_t>(source.below(9))});
      }
      return EmptyPropsOp::create(builder, loc);
    case 9: {
      std::vector<Block *> successors;
      if (region)
        for (Block &block : *region)
          if (source.chance(60))
            successors.push_back(&block);
      return BranchOp::create(builder, loc, successors, operands(visible));
    }
    case 10:
      // Nothing makes this the last operation of its block: more operations may follow it, as they
      // may follow a branch.
      return ReturnOp::create(builder, loc, operands(visible));
    default:
      break;
    }
    return GenericOp::create(builder, loc, operands(visible), resultTypes(), attributeList());
  }

  /// Gives `op` a dictionary that is numbered at every version, for the
  /// versioned dialect's record to refer to.
  void anchorDictionary(Operation *op) {
    if (op->isRegistered())
      return;
    DictionaryAttr dict =
        DictionaryAttr::get(&context, {NamedAttribute(StringAttr::get(&context, "anchor"),
                                                      StringAttr::get(&context, pick(kNames)))});
    // Replaces the attributes drawn for the operation, so that the dictionary on it is exactly the
    // one kept in anchors.
    op->setAttrs(dict);
    anchors.push_back(dict);
  }

  void fillRegions(Operation *op, const std::vector<Value> &visible, bool isolated,
                   unsigned depth) {
    // Each region gets its own copy of the visible values, so sibling regions never use each
    // other's.
    for (Region &region : op->getRegions())
      fillRegion(region, isolated ? std::vector<Value>() : visible, depth + 1);
    builder.setInsertionPointAfter(op);
  }

  RandomIRCase &result;
  ByteSource &source;
  Options options;
  // Must stay above builder: members are initialized in this order, and builder takes the address
  // of the context.
  QuorContext &context;
  OpBuilder builder;
  unsigned numOps = 0;
  bool mayFail = false;
  std::vector<Attribute> anchors;
  // Holds the blocks from scramble until the Builder goes away, so that their memory isn't reused
  // while the case is built.
  std::vector<std::unique_ptr<char[]>> heapNoise;
};

RandomIRCase::RandomIRCase(ByteSource &source, const Options &options)
    : producer(std::make_unique<std::string>()),
      fallbackResources(std::make_unique<FallbackAsmResourceMap>()),
      context(std::make_unique<QuorContext>()) {
  // The dialects have to be in the context before build, which creates their types and operations
  // and looks up the dialects themselves.
  loadTestDialects(*context);
  Builder(*this, source, options).build();
}

RandomIRCase::~RandomIRCase() = default;

} // namespace quor::reliability
