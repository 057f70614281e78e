// The round trip of the writer's golden fixtures. Each file that the round
// trip starts from must be the golden one, so that it holds for the golden
// bytes too.

#include "RoundTripHarness.h"

#include "writer/GoldenFile.h"
#include "writer/GoldenFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quor;
using namespace quor::roundtrip;

namespace {

/// The fixture's IR and configuration. Below version 5 a file has no place
/// for the properties attribute of an unregistered operation; the golden
/// files of those versions hold the IR without them, and so does this.
SubjectFactory fixtureSubject(const test::GoldenFixture &fixture, int64_t version) {
  return [&fixture, version] {
    struct Built {
      std::unique_ptr<QuorContext> context = makeContext();
      OwningOpRef<ModuleOp> module;
    };
    auto built = std::make_shared<Built>();
    built->module = fixture.build(*built->context);
    Subject subject;
    subject.root = built->module.get();
    if (version < 5)
      subject.root->walk([](Operation *op) {
        if (!op->isRegistered() && op->getPropertiesStorageSize())
          op->getPropertiesStorageAs<Attribute>() = Attribute();
      });
    QuorContext *context = built->context.get();
    if (fixture.configure)
      subject.configure = [&fixture, context](BytecodeWriterConfig &config) {
        return std::shared_ptr<void>(fixture.configure(*context, config));
      };
    // Its callbacks write markers of their own, which no reader knows.
    if (fixture.name == "attrs_types")
      subject.fidelity = Fidelity::ReadOrFail;
    subject.owner = std::move(built);
    return subject;
  };
}

TEST(GoldenFixtureRoundTripTest, EveryFixtureAtAllSettings) {
  unsigned goldenFiles = 0;
  for (const test::GoldenFixture &fixture : test::getGoldenFixtures()) {
    for (WriteSettings settings : allWriteSettings()) {
      settings.producer = "test";
      std::vector<uint8_t> file;
      EXPECT_TRUE(checkRoundTrip(fixtureSubject(fixture, settings.version), settings, &file))
          << fixture.name << ", " << settings.describe();
      if (settings.elideResourceData)
        continue;
      std::string name = fixture.name + ".v" + std::to_string(settings.version) +
                         (settings.elideLocations ? ".noloc" : "") + ".hex";
      std::filesystem::path path = std::filesystem::path(QUOR_WRITER_GOLDEN_DIR) / name;
      ASSERT_TRUE(std::filesystem::exists(path)) << name;
      EXPECT_EQ(file, test::readGoldenFile(path)) << name;
      ++goldenFiles;
    }
  }
  EXPECT_EQ(goldenFiles, test::getGoldenFixtures().size() * 14);
}

} // namespace
