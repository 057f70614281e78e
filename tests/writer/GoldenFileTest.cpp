/*
 * Writes every golden fixture at versions 0 to 6, with and without locations, and compares the
 * bytes with that case's golden file. Each case builds its IR in a fresh context and passes the
 * printed IR along as the title of the annotation. Below version 5, the properties attributes of
 * unregistered operations are taken off before the compared write, then put back for a second
 * write that must fail.
 */
#include "GoldenFile.h"
#include "GoldenFixtures.h"

#include "helpers/CapturedWrite.h"

#include "dialects/TestDialects.h"

#include "quor/IR/Operation.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace {

/// (fixture index, version, elide locations)
using GoldenCase = std::tuple<size_t, int64_t, bool>;

// Fixture 0 at version 6 with locations elided gives "empty_module.v6.noloc.hex".
std::string getGoldenName(const GoldenCase &goldenCase) {
  auto [index, version, elide] = goldenCase;
  return getGoldenFixtures()[index].name + ".v" + std::to_string(version) +
         (elide ? ".noloc" : "") + ".hex";
}

class GoldenFileTest : public ::testing::TestWithParam<GoldenCase> {};

/// The unregistered operations under `root` that hold a properties
/// attribute, with that attribute.
std::vector<std::pair<Operation *, Attribute>> getUnregisteredProperties(Operation *root) {
  std::vector<std::pair<Operation *, Attribute>> found;
  // Registered operations are skipped because their storage can hold a struct such as
  // PropsProperties instead of an Attribute. The pairs keep the walk order, which decides the
  // operation the refusal is expected to name.
  root->walk([&](Operation *op) {
    if (!op->isRegistered() && op->getPropertiesStorageSize())
      if (Attribute properties = op->getPropertiesStorageAs<Attribute>())
        found.emplace_back(op, properties);
  });
  return found;
}

TEST_P(GoldenFileTest, WritesTheGoldenBytes) {
  auto [index, version, elide] = GetParam();
  const GoldenFixture &fixture = getGoldenFixtures()[index];

  QuorContext context;
  loadTestDialects(context);
  OwningOpRef<ModuleOp> module = fixture.build(context);

  BytecodeWriterConfig config("test");
  config.setDesiredBytecodeVersion(version);
  config.setElideLocations(elide);
  // Held to the end of the test because `config` may refer to it during both writes.
  std::unique_ptr<FixtureStorage> storage =
      fixture.configure ? fixture.configure(context, config) : nullptr;

  // Before version 5 a file has no place for the properties attribute of an
  // unregistered operation, so the golden bytes are those of the IR without
  // them; with them the write is refused.
  std::vector<std::pair<Operation *, Attribute>> unwritable;
  if (version < 5)
    unwritable = getUnregisteredProperties(module->getOperation());
  // Clears the attribute in place; `unwritable` keeps the old value for restoring it.
  for (auto &[op, properties] : unwritable)
    op->getPropertiesStorageAs<Attribute>() = Attribute();

  CapturedWrite outcome = captureWrite(module->getOperation(), config);
  ASSERT_TRUE(outcome.succeeded);

  std::string printed;
  yolt::raw_string_ostream os(printed);
  module->getOperation()->print(os);
  std::string title = fixture.description + ", version " + std::to_string(version) +
                      (elide ? ", locations elided" : "") + ":\n#\n";
  // Each printed line gets a `#`, so that parseGoldenHex drops it instead of reading its text as
  // hex. A last line without a newline ends at the size, and `start` then passes it and ends the
  // loop.
  for (size_t start = 0; start < printed.size();) {
    size_t end = printed.find('\n', start);
    if (end == std::string::npos)
      end = printed.size();
    title += "#   " + printed.substr(start, end - start) + "\n";
    start = end + 1;
  }
  title.pop_back();
  EXPECT_TRUE(matchesGoldenFile(outcome.bytes, getGoldenName(GetParam()), title));

  if (!unwritable.empty()) {
    // Restored only after the IR was printed and compared, so the title shows the IR that the
    // golden bytes encode.
    for (auto &[op, properties] : unwritable)
      op->getPropertiesStorageAs<Attribute>() = properties;
    CapturedWrite refused = captureWrite(module->getOperation(), config);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.bytes.empty());
    ASSERT_EQ(refused.diagnostics.size(), 1u);
    // With several such operations, the single diagnostic must be on the first one walked.
    EXPECT_EQ(refused.diagnostics.front().op, unwritable.front().first);
  }
}

// Ten fixtures, seven versions and two location settings make 140 cases.
std::vector<GoldenCase> getGoldenCases() {
  std::vector<GoldenCase> cases;
  for (size_t index = 0; index < getGoldenFixtures().size(); ++index)
    for (int64_t version = 0; version <= 6; ++version)
      for (bool elide : {false, true})
        cases.emplace_back(index, version, elide);
  return cases;
}

// GoogleTest accepts only letters, digits and underscores here, hence "_v6_noloc" where the file
// name has ".v6.noloc".
std::string getCaseName(const ::testing::TestParamInfo<GoldenCase> &info) {
  const auto &[index, version, elide] = info.param;
  return getGoldenFixtures()[index].name + "_v" + std::to_string(version) + (elide ? "_noloc" : "");
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, GoldenFileTest, ::testing::ValuesIn(getGoldenCases()),
                         getCaseName);

} // namespace
