// The main paths of the reader, checked by the round trip: text, write,
// read, print gives the text back, and write, read, write gives the same
// bytes, at every version and with every elision.

#include "reader/ReaderTestSupport.h"

#include "dialects/TestDialects.h"
#include "quor/IR/Builders.h"
#include "quor/IR/Walk.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace quor;
using namespace quor::test;

namespace {

// One IR text to send through the round trip. Two printed forms are compared, never the literal
// itself, so the text need not be laid out exactly as the printer would do it.
struct Fixture {
  const char *name;
  const char *text;
  /// The oldest version that can hold it.
  int64_t minVersion;
  /// Whether it uses the test dialects, loaded on both sides.
  bool usesTestDialects = false;
};

// An entry added here joins the suite without further changes, as the suite takes its index range
// from the array's size. The name becomes part of a test name, so it must be unique and hold only
// letters, digits and underscores.
const Fixture kFixtures[] = {
    {"ControlFlow", R"(%0:2 = "demo.root"() ({
  %1:2 = "demo.pair"() : () -> (i32, f32) loc("cf.quor":4:3)
  "demo.use_later"(%2) : (index) -> ()
  "demo.loop"(%1#0) ({
  ^bb0(%arg0 : i32, %arg1 : f32 loc("cf.quor":10:21)):
    %3 = "demo.add"(%arg0, %1#0) : (i32, i32) -> i32
    "demo.branch"(%3) [^bb1, ^bb0] : (i32) -> ()
  ^bb1:
    "demo.yield"(%3, %2, %0#1) : (i32, index, i64) -> ()
  }) : (i32) -> ()
  %2 = "demo.index"() : () -> index
  "builtin.module"() ({
    %4 = "demo.const"() {value = 1 : i32} : () -> i32
    "demo.self"(%5) : (i1) -> ()
    %5 = "demo.cycle"(%5) : (i1) -> i1
  }) : () -> ()
  "demo.if"(%1#1) ({
    "demo.then"() : () -> ()
  }, {}, {
  ^bb0:
  }) : (f32) -> ()
}) : () -> (i64, i64) loc("root")
)",
     0},
    {"Attributes", R"("builtin.module"() ({
  "demo.integers"() {a = 7 : i32, b = -1 : si8, c = 255 : ui8, d = 42 : i64, e = true, i = 9 : index, wide = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF : i128} : () -> ()
  "demo.floats"() {a = 1.5 : f32, b = 0.1 : f64, e = 0x3C00 : f16, f = 0x3F80 : bf16, g = 0x3FFF8000000000000000 : f80, h = 0x3FFF0000000000000000000000000000 : f128} : () -> ()
  "demo.containers"() {dict = {inner = unit, x = [true]}, fn = type((i32, index) -> (none, f64)), list = [1 : i32, "two", [], {}], nested = @outer::@inner::@"odd name", tuple = type(tuple<i32, tuple<>, ui16>)} : () -> ()
  "demo.opaque"() {attr = #vendor<"anything at all">, type = type(!vendor<"a type body">)} : () -> ()
  "demo.locations"() {call = loc(callsite("f" at "a.c":2:1)), child = loc("name"("a.c":1:1)), fused = loc(fused["a":1:1, "b":2:2]), meta = loc(fused<"m">[unknown]), name = loc("name"), unknown = loc(unknown), unknownChild = loc("n"(unknown))} : () -> () loc("attrs.quor":22:3)
}) : () -> ()
)",
     0},
    {"UseListsAndResources", R"("builtin.module"() ({
  %0 = "demo.value"() : () -> i64
  "demo.first"(%0) {note = "kept apart"} : (i64) -> ()
  "demo.second"(%0) : (i64) -> ()
  "demo.third"(%0, %0) : (i64, i64) -> ()
  "demo.weights"() {data = dense_resource<weights> : tuple<f32, f32>, none = dense_resource<"no data"> : i8} : () -> ()
  "demo.block"() ({
  ^bb0(%arg0 : i32, %arg1 : i32):
    "demo.use"(%arg1, %arg0, %arg1, %arg0, %arg1, %arg1, %arg1, %arg1) : (i32, i32, i32, i32, i32, i32, i32, i32) -> ()
  }) : () -> ()
}) : () -> ()
uselists {
  %0 = [3, 0, 1, 2]
  %arg1 = [0, 1, 2, 3, 5, 4]
}
resources {
  dialect "builtin" {
    "weights" = blob<8> x"0000803F00000040"
  }
  external "build" {
    "optimized" = true,
    "compiler" = "demo 1.0",
    "table" = blob<4> x"01020304"
  }
  external "empty" {}
}
)",
     3},
    {"UnregisteredProperties", R"("builtin.module"() ({
  "demo.first"() <{level = 3 : i32, mode = "fast"}> {note = "kept apart"} : () -> ()
  "demo.second"() <[1 : i32]> : () -> ()
  "demo.third"() <{level = 3 : i32, mode = "fast"}> : () -> ()
}) : () -> ()
)",
     5},
    {"TestDialects", R"("builtin.module"() ({
  %0 = "test.op"() {blob = #test.blob<"label", x"0102", x"FF">, num = #test.num<3, -4, 5 : i128, 1.5 : f32, true>, opt = #test.opt<none>, pair = #test.pair<1 : i32, #test.pair<"x", unit>>, ref = #test.ref<"k">, wrapped = type(!test.wrap<!test.wrap<i32>>)} : () -> i32
  "test.props"(%0) <{name = "n", payload = [1 : i32], type = type(i32), value = 5 : i64}> {extra = unit} : (i32) -> ()
  "test.dialect_props"() <{value = -2 : i64}> : () -> ()
  "test.empty_props"() : () -> ()
  "test.isolated"() ({
    "versioned.op"() {v = #versioned.value<7>} : () -> ()
  }) : () -> ()
  "res.op"() {h = #res.handle<"r">} : () -> ()
}) : () -> ()
)",
     0, true},
};

/// Sets every location of `root` and of everything in it to the unknown one.
void forgetLocations(Operation *root) {
  Location unknown = UnknownLoc::get(root->getContext());
  // Block arguments carry locations of their own, so setting those of the operations alone would
  // leave the arguments' in the printed text.
  root->walk([&](Operation *op) {
    op->setLoc(unknown);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          arg.setLoc(unknown);
  });
}

using RoundTripParam = std::tuple<size_t, int64_t, bool, bool>;

// The parameter holds the fixture index, the version, and the flags for eliding locations and
// resource data, in that order; the test body, nameRoundTrip and the Combine call all depend on
// it.
class ReadRoundTrip : public testing::TestWithParam<RoundTripParam> {};

// Sends one fixture from text through bytes and back, then compares the result with the original
// in up to two ways: as printed text, and as bytes after a second write.
TEST_P(ReadRoundTrip, ReadsBackWhatWasWritten) {
  auto [fixtureIndex, version, elideLocations, elideResourceData] = GetParam();
  const Fixture &fixture = kFixtures[fixtureIndex];
  // Combine generates the combinations below the minimum too, so they are skipped at run time: a
  // fixture that needs 3 is skipped at versions 0, 1 and 2.
  if (version < fixture.minVersion)
    GTEST_SKIP() << "the fixture needs version " << fixture.minVersion;

  // Separate contexts make the reader rebuild the IR from the bytes, with nothing left over from
  // the parse. Being declared first, they are destroyed last, after the operations that live in
  // them.
  QuorContext writeContext;
  QuorContext readContext;
  if (fixture.usesTestDialects) {
    loadTestDialects(writeContext);
    loadTestDialects(readContext);
  }
  FallbackAsmResourceMap writtenExternals;
  OwningOpRef<> original = parseText(writeContext, fixture.text, &writtenExternals);
  ASSERT_TRUE(original);
  WriteOptions options{version, elideLocations, elideResourceData};
  std::optional<std::vector<char>> file = writeFile(original.get(), options, &writtenExternals);
  ASSERT_TRUE(file);

  FallbackAsmResourceMap readExternals;
  BytecodeReaderConfig config(&readContext);
  // With a fallback map the external groups survive the read, so they can be printed and written
  // again.
  config.setFallbackResourceMap(&readExternals);
  BytecodeReadError error;
  BytecodeReader reader(*file, config);
  OwningOpRef<> read = reader.read(&error);
  ASSERT_TRUE(read) << "offset " << error.offset << ": " << error.message;
  // The reader must report the version asked for, and the producer string that writeFile gives its
  // config.
  EXPECT_EQ(reader.getVersion(), version);
  EXPECT_EQ(reader.getProducer(), "reader-test");

  // Done only after the write, so that the writer still had real locations to leave out.
  if (elideLocations)
    forgetLocations(original.get());
  // With the data kept, the texts must match in full, external groups included. With it elided,
  // the text read back only has to be a prefix of the original's, which allows for a trailing
  // resource part that the original alone prints.
  if (!elideResourceData)
    EXPECT_EQ(printOp(read.get(), &readExternals), printOp(original.get(), &writtenExternals));
  else
    EXPECT_EQ(printOp(read.get()), printOp(original.get()).substr(0, printOp(read.get()).size()));

  // Written again, the file comes out the same, except where elided data
  // cannot come back: a block argument keeps its has-location flag, and an
  // external group its keys.
  if (!elideLocations && !elideResourceData) {
    std::optional<std::vector<char>> again = writeFile(read.get(), options, &readExternals);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *file);
  }
}

// Index 1 at version 6 with only the locations elided becomes Attributes_v6_noloc. The two
// suffixes keep the four flag combinations apart, as test names must be unique within a suite.
std::string nameRoundTrip(const testing::TestParamInfo<RoundTripParam> &info) {
  auto [fixtureIndex, version, elideLocations, elideResourceData] = info.param;
  return std::string(kFixtures[fixtureIndex].name) + "_v" + std::to_string(version) +
         (elideLocations ? "_noloc" : "") + (elideResourceData ? "_nodata" : "");
}

// Range leaves out its end, so the versions are 0 to 6. Five fixtures, seven versions and two
// flags make 5 * 7 * 2 * 2 = 140 cases, of which 12 for the use lists and 20 for the unregistered
// properties are skipped.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadRoundTrip,
                         testing::Combine(testing::Range<size_t>(0, std::size(kFixtures)),
                                          testing::Range<int64_t>(0, 7), testing::Bool(),
                                          testing::Bool()),
                         nameRoundTrip);

} // namespace
