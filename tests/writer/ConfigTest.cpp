/*
 * Checks that a writer configuration stores what it is given, owns the objects attached to it and
 * releases them in a fixed order. The logged classes append a line to a shared EventLog when they
 * are destroyed, so a test can tell from the log when an object died and whether that happened
 * once. The log is held by reference and is therefore declared before the configuration that owns
 * the objects. State without a public getter is read through getImpl().
 */
#include "quor/Bytecode/BytecodeWriter.h"
#include "writer/BytecodeWriterConfigImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace quor;

namespace {

using EventLog = std::vector<std::string>;

// Attribute callback that reports its own destruction. No test here encodes anything, so write
// just returns failure().
class LoggedAttributeWriter : public AttrTypeBytecodeWriter<Attribute> {
public:
  LoggedAttributeWriter(EventLog &log, std::string name) : log(log), name(std::move(name)) {}
  ~LoggedAttributeWriter() override { log.push_back("attribute " + name); }
  LogicalResult write(Attribute, std::optional<StringRef> &, DialectBytecodeWriter &) override {
    return failure();
  }

  // Not owned; it has to outlive this object, because the destructor writes to it.
  EventLog &log;
  std::string name;
};

class LoggedTypeWriter : public AttrTypeBytecodeWriter<Type> {
public:
  LoggedTypeWriter(EventLog &log, std::string name) : log(log), name(std::move(name)) {}
  ~LoggedTypeWriter() override { log.push_back("type " + name); }
  LogicalResult write(Type, std::optional<StringRef> &, DialectBytecodeWriter &) override {
    return failure();
  }

  EventLog &log;
  std::string name;
};

// Printer that reports its destruction under the name kept by the base class, which is still alive
// while the derived destructor runs.
class LoggedPrinter : public AsmResourcePrinter {
public:
  LoggedPrinter(EventLog &log, StringRef name) : AsmResourcePrinter(name), log(log) {}
  ~LoggedPrinter() override { log.push_back("printer " + getName().str()); }
  void buildResources(Operation *, AsmResourceBuilder &) const override {}

  EventLog &log;
};

class LoggedVersion : public DialectVersion {
public:
  LoggedVersion(EventLog &log, std::string name) : log(log), name(std::move(name)) {}
  ~LoggedVersion() override { log.push_back("version " + name); }

  EventLog &log;
  std::string name;
};

// Collects the names in list order, so one comparison checks both which printers are attached and
// their sequence.
std::vector<std::string> printerNames(const BytecodeWriterConfig &config) {
  std::vector<std::string> names;
  for (const std::unique_ptr<AsmResourcePrinter> &printer : config.getImpl().resourcePrinters)
    names.push_back(printer->getName().str());
  return names;
}

TEST(BytecodeWriterConfigTest, Defaults) {
  // Kept in a variable so that the address of the stored producer can be compared with it below,
  // not just the text.
  const char *producer = "my tool 1.2";
  BytecodeWriterConfig config(producer);
  const BytecodeWriterConfig::Impl &impl = config.getImpl();
  EXPECT_EQ(config.getDesiredBytecodeVersion(), 6);
  EXPECT_FALSE(config.shouldElideLocations());
  EXPECT_FALSE(impl.elideResourceData);
  EXPECT_TRUE(config.getAttributeWriterCallbacks().empty());
  EXPECT_TRUE(config.getTypeWriterCallbacks().empty());
  EXPECT_TRUE(impl.resourcePrinters.empty());
  EXPECT_TRUE(config.getDialectVersionMap().empty());
  // The producer is referenced, not copied.
  EXPECT_EQ(impl.producer.data(), producer);
  EXPECT_EQ(impl.producer, "my tool 1.2");

  BytecodeWriterConfig unnamed;
  EXPECT_EQ(unnamed.getImpl().producer, "QuorBytecodeWriter 0.1.0");
  EXPECT_EQ(BytecodeWriterConfig::defaultProducer(), "QuorBytecodeWriter 0.1.0");
}

// The setter accepts zero, negative and extreme versions as they are, so a caller cannot rely on
// it to reject an unsupported one.
TEST(BytecodeWriterConfigTest, SettersStoreValuesUnchecked) {
  BytecodeWriterConfig config("p");
  for (int64_t version :
       {int64_t(0), int64_t(-1), int64_t(7), std::numeric_limits<int64_t>::min()}) {
    config.setDesiredBytecodeVersion(version);
    EXPECT_EQ(config.getDesiredBytecodeVersion(), version);
    EXPECT_EQ(config.getImpl().desiredVersion, version);
  }
  // Without an argument the flag is switched on; passing false switches it off again.
  config.setElideLocations();
  EXPECT_TRUE(config.shouldElideLocations());
  config.setElideLocations(false);
  EXPECT_FALSE(config.shouldElideLocations());
  config.setElideResourceDataFlag();
  EXPECT_TRUE(config.getImpl().elideResourceData);
  config.setElideResourceDataFlag(false);
  EXPECT_FALSE(config.getImpl().elideResourceData);
}

// The calls below mix the kinds on purpose of the check: the release order has to follow the kind
// of object, not the order of attachment.
TEST(BytecodeWriterConfigTest, OwnsEverythingAndDestroysInOrder) {
  EventLog log;
  {
    BytecodeWriterConfig config("p");
    config.setDialectVersion("d1", std::make_unique<LoggedVersion>(log, "d1"));
    config.attachAttributeCallback(std::make_unique<LoggedAttributeWriter>(log, "a1"));
    config.attachTypeCallback(std::make_unique<LoggedTypeWriter>(log, "t1"));
    config.attachResourcePrinter(std::make_unique<LoggedPrinter>(log, "p1"));
    config.attachAttributeCallback(std::make_unique<LoggedAttributeWriter>(log, "a2"));
    config.attachTypeCallback(std::make_unique<LoggedTypeWriter>(log, "t2"));
    config.attachResourcePrinter(std::make_unique<LoggedPrinter>(log, "p2"));
    config.setDialectVersion("d2", std::make_unique<LoggedVersion>(log, "d2"));

    ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>> attrs =
        config.getAttributeWriterCallbacks();
    ASSERT_EQ(attrs.size(), 2u);
    // The lists hold base class pointers. The downcast is valid because this test attached nothing
    // but logged writers.
    EXPECT_EQ(static_cast<LoggedAttributeWriter &>(*attrs[0]).name, "a1");
    EXPECT_EQ(static_cast<LoggedAttributeWriter &>(*attrs[1]).name, "a2");
    ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Type>>> types = config.getTypeWriterCallbacks();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(static_cast<LoggedTypeWriter &>(*types[0]).name, "t1");
    EXPECT_EQ(static_cast<LoggedTypeWriter &>(*types[1]).name, "t2");
    EXPECT_EQ(printerNames(config), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(config.getDialectVersionMap().size(), 2u);
    // Attaching hands over ownership without destroying anything, so the log stays empty until the
    // scope closes.
    EXPECT_TRUE(log.empty());
  }

  // Every object is destroyed once, printers first, then type callbacks,
  // attribute callbacks and dialect versions.
  ASSERT_EQ(log.size(), 8u);
  auto kindOf = [](const std::string &event) { return event.substr(0, event.find(' ')); };
  // Two objects of each kind were attached, so events 0 and 1 must be printers, 2 and 3 type
  // callbacks, and so on. The size check above keeps i / 2 within these four entries.
  const std::vector<std::string> kinds = {"printer", "type", "attribute", "version"};
  for (size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(kindOf(log[i]), kinds[i / 2]) << "event " << i << ": " << log[i];
  // The order within a kind is not checked. Sorting makes the comparison independent of it while
  // still showing that each object died exactly once.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (EventLog{"attribute a1", "attribute a2", "printer p1", "printer p2", "type t1",
                           "type t2", "version d1", "version d2"}));
}

TEST(BytecodeWriterConfigTest, FirstDialectVersionWins) {
  EventLog log;
  // setDialectVersion can be called on a const configuration and still changes the map that
  // getDialectVersionMap() returns.
  const BytecodeWriterConfig config("p");
  config.setDialectVersion("dialect", std::make_unique<LoggedVersion>(log, "first"));
  config.setDialectVersion("dialect", std::make_unique<LoggedVersion>(log, "second"));
  // The rejected object dies during the call that offered it.
  EXPECT_EQ(log, (EventLog{"version second"}));

  std::string otherName = "other";
  config.setDialectVersion(otherName, std::make_unique<LoggedVersion>(log, "third"));
  otherName = "changed";

  const yolt::StringMap<std::unique_ptr<DialectVersion>> &map = config.getDialectVersionMap();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(static_cast<const LoggedVersion &>(*map.at("dialect")).name, "first");
  // The map keeps its own copy of the name.
  EXPECT_EQ(static_cast<const LoggedVersion &>(*map.at("other")).name, "third");
}

// Printers from a fallback map passed to the constructor are in place before any attached by hand,
// in the order their groups were created.
TEST(BytecodeWriterConfigTest, FallbackPrintersComeFirst) {
  EventLog log;
  FallbackAsmResourceMap map;
  map.getOrCreateGroup("g1");
  map.getOrCreateGroup("g2");
  BytecodeWriterConfig config(map, "p");
  EXPECT_EQ(config.getImpl().producer, "p");
  config.attachResourcePrinter(std::make_unique<LoggedPrinter>(log, "mine"));
  EXPECT_EQ(printerNames(config), (std::vector<std::string>{"g1", "g2", "mine"}));

  // Attached later, a map's printers follow those already present.
  FallbackAsmResourceMap later;
  later.getOrCreateGroup("g3");
  config.attachFallbackResourcePrinter(later);
  EXPECT_EQ(printerNames(config), (std::vector<std::string>{"g1", "g2", "mine", "g3"}));

  FallbackAsmResourceMap empty;
  // The constructor taking a map falls back to the default producer when none is given, and an
  // empty map adds no printers.
  BytecodeWriterConfig none(empty);
  EXPECT_TRUE(none.getImpl().resourcePrinters.empty());
  EXPECT_EQ(none.getImpl().producer, BytecodeWriterConfig::defaultProducer());
}

TEST(BytecodeWriterConfigTest, MoveTransfersTheState) {
  EventLog log;
  // Declared outside the inner scope so that the target outlives the source, and after the log so
  // that the log outlives both.
  std::optional<BytecodeWriterConfig> target;
  {
    BytecodeWriterConfig source("p");
    source.setDesiredBytecodeVersion(3);
    source.attachResourcePrinter(std::make_unique<LoggedPrinter>(log, "printer"));
    source.setDialectVersion("d", std::make_unique<LoggedVersion>(log, "d"));
    const BytecodeWriterConfig::Impl *state = &source.getImpl();
    target.emplace(std::move(source));
    // The same Impl address shows that the state changes hands as a whole and is not rebuilt, so
    // references into it survive the move.
    EXPECT_EQ(&target->getImpl(), state);
  }
  // Destroying the moved-from configuration released nothing.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(target->getDesiredBytecodeVersion(), 3);
  EXPECT_EQ(printerNames(*target), (std::vector<std::string>{"printer"}));
  // The moved state keeps the usual release order: the printer goes before the dialect version.
  target.reset();
  EXPECT_EQ(log, (EventLog{"printer printer", "version d"}));
}

} // namespace
