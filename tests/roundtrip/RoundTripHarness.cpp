/*
 * Checks that IR survives being written as bytecode and read back, at every combination of version
 * and elision settings. A factory makes the subject; checkRoundTrip writes it, works out the text
 * a read should print, reads the file into a fresh context, compares the texts, and writes what
 * was read once more. How strict the comparison is depends on the subject's fidelity and on what
 * the settings elide. The text helpers cut from the expected print whatever the file cannot hold,
 * so they depend on the exact layout the printer gives to resources and use lists.
 */
#include "RoundTripHarness.h"

#include "helpers/CapturedWrite.h"

#include "GeoDialect.h"
#include "dialects/TestDialects.h"
#include "generators/GeneratorDialect.h"
#include "writer/BytecodeWriterConfigImpl.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/Block.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Region.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <algorithm>
#include <sstream>

namespace quor::roundtrip {

namespace {

/// Copies the entries that a resource printer builds into one group.
class GroupFiller final : public AsmResourceBuilder {
public:
  explicit GroupFiller(FallbackAsmResourceMap::Group &group) : group(group) {}

  void buildBool(StringRef key, bool value) override {
    group.entries.push_back({key.str(), value});
  }
  void buildString(StringRef key, StringRef value) override {
    group.entries.push_back({key.str(), value.str()});
  }
  void buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) override {
    // The bytes are copied, so the group does not depend on the printer's buffer after this call.
    group.entries.push_back(
        {key.str(), FallbackAsmResourceMap::Blob{{data.begin(), data.end()}, alignment}});
  }

private:
  FallbackAsmResourceMap::Group &group;
};

/// The canonical text of `root` with the external groups that the
/// printers of `config` write for it.
std::string printWithGroupsOf(Operation *root, const BytecodeWriterConfig &config) {
  FallbackAsmResourceMap groups;
  for (const std::unique_ptr<AsmResourcePrinter> &printer : config.getImpl().resourcePrinters) {
    GroupFiller filler(groups.getOrCreateGroup(printer->getName()));
    printer->buildResources(root, filler);
  }
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os, OpPrintingFlags().setFallbackResourceMap(&groups));
  return text;
}

std::string describeMismatch(const std::vector<uint8_t> &expected,
                             const std::vector<uint8_t> &actual) {
  // The three-iterator form of std::mismatch does not check the end of the second range, so the
  // first is cut to the shorter size. If a 10-byte file is the start of a 12-byte one, the offset
  // is 10.
  size_t common = std::min(expected.size(), actual.size());
  size_t offset = std::mismatch(expected.begin(), expected.begin() + common, actual.begin()).first -
                  expected.begin();
  std::ostringstream message;
  message << "the files differ from offset " << offset << " (sizes " << expected.size() << " and "
          << actual.size() << ")";
  return message.str();
}

/// The first line where two texts differ, with both versions of it.
std::string describeMismatch(const std::string &expected, const std::string &actual) {
  std::istringstream expectedLines(expected), actualLines(actual);
  std::string expectedLine, actualLine;
  for (unsigned line = 1;; ++line) {
    bool moreExpected = static_cast<bool>(std::getline(expectedLines, expectedLine));
    bool moreActual = static_cast<bool>(std::getline(actualLines, actualLine));
    // Both texts ended together with all lines equal. std::getline drops the line break, so "a"
    // and "a\n" differ but get here.
    if (!moreExpected && !moreActual)
      return "the texts differ only in their last line break";
    if (moreExpected != moreActual || expectedLine != actualLine)
      return "line " + std::to_string(line) + " is\n  " + (moreActual ? actualLine : "(the end)") +
             "\ninstead of\n  " + (moreExpected ? expectedLine : "(the end)");
  }
}

} // namespace

std::string WriteSettings::describe() const {
  return "version " + std::to_string(version) + (elideLocations ? ", locations elided" : "") +
         (elideResourceData ? ", resource data elided" : "");
}

// Seven versions, each with two choices for locations and two for resource data, give 28 settings.
// The golden fixture test counts on the 14 of them that keep resource data.
std::vector<WriteSettings> allWriteSettings() {
  std::vector<WriteSettings> settings;
  for (int64_t version = 0; version <= 6; ++version)
    for (bool elideLocations : {false, true})
      for (bool elideResourceData : {false, true})
        settings.push_back({version, elideLocations, elideResourceData});
  return settings;
}

std::unique_ptr<QuorContext> makeContext() {
  auto context = std::make_unique<QuorContext>();
  test::loadTestDialects(*context);
  context->getOrLoadDialect<gen::GeneratorDialect>();
  context->getOrLoadDialect<geo::GeoDialect>();
  return context;
}

Subject parseSubject(const std::string &text, const std::string &name) {
  struct Parsed {
    std::unique_ptr<QuorContext> context = makeContext();
    FallbackAsmResourceMap externalResources;
    OwningOpRef<> root;
  };
  auto parsed = std::make_shared<Parsed>();
  std::string error;
  // Keeps only the first error. The handler refers to a local variable, so it must be removed
  // before this function returns, while the context lives on in the subject.
  parsed->context->setDiagnosticHandler([&](Diagnostic &diag) {
    if (error.empty())
      error = diag.str();
  });
  parsed->root = parseSourceString(text, parsed->context.get(), name, &parsed->externalResources);
  parsed->context->setDiagnosticHandler(nullptr);
  EXPECT_TRUE(parsed->root) << name << " does not parse: " << error;
  Subject subject;
  // Null when the text did not parse; checkRoundTrip then fails with a message of its own.
  subject.root = parsed->root.get();
  subject.externalResources = &parsed->externalResources;
  subject.owner = std::move(parsed);
  return subject;
}

// Changes the IR in place, so callers pass a copy they can spare. Block arguments carry locations
// apart from those of the operations and are reset too.
void stripLocations(Operation *root) {
  Location unknown = UnknownLoc::get(root->getContext());
  root->walk([&](Operation *op) {
    op->setLoc(unknown);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          argument.setLoc(unknown);
  });
}

std::string withoutResourcesTrailer(const std::string &text) {
  size_t trailer = text.find("\nresources {\n");
  // The match begins at the line break before the trailer, and the + 1 keeps that break:
  // "m\nresources {\n..." becomes "m\n".
  return trailer == std::string::npos ? text : text.substr(0, trailer + 1);
}

std::string withoutUseLists(const std::string &text) {
  size_t start = text.find("\nuselists {\n");
  if (start == std::string::npos)
    return text;
  size_t end = text.find("\n}\n", start);
  // Cuts from the `uselists` line through the first line that is a lone closing brace; the 3 skips
  // "\n}\n". What follows, such as the resources trailer, is kept.
  return text.substr(0, start + 1) + text.substr(end + 3);
}

// Reduces the trailer to the names of its external groups, which is what remains when a file is
// written without resource data. Dialect sections go entirely, and `  external "a" {` with its
// entries becomes `  external "a" {}`. With no external group left, the trailer goes too.
std::string withoutResourceData(const std::string &text) {
  size_t trailer = text.find("\nresources {\n");
  if (trailer == std::string::npos)
    return text;
  std::istringstream lines(text.substr(trailer + std::string("\nresources {\n").size()));
  std::string groups, line;
  bool skipping = false;
  while (std::getline(lines, line)) {
    if (skipping) {
      // A section ends at a closing brace indented by exactly two spaces; deeper lines belong to
      // its entries.
      skipping = line != "  }";
      continue;
    }
    if (line.rfind("  dialect ", 0) == 0) {
      skipping = true;
    } else if (line.rfind("  external ", 0) == 0) {
      // A group that is already empty does not end in " {" and has no body to skip, so its line is
      // copied as it is.
      bool hasEntries = line.size() >= 2 && line.compare(line.size() - 2, 2, " {") == 0;
      groups += hasEntries ? line + "}\n" : line + "\n";
      skipping = hasEntries;
    }
  }
  std::string kept = text.substr(0, trailer + 1);
  if (!groups.empty())
    kept += "resources {\n" + groups + "}\n";
  return kept;
}

std::string ReadBack::print() {
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os, OpPrintingFlags().setFallbackResourceMap(&externalResources));
  return text;
}

// Never returns a null pointer: when the file is refused, the root is null and `error` tells where
// and why, so callers test the root first.
std::unique_ptr<ReadBack> readBytes(const std::vector<uint8_t> &bytes) {
  auto read = std::make_unique<ReadBack>();
  // The error is also reported to the context; the result carries it.
  read->context->setDiagnosticHandler([](Diagnostic &) {});
  BytecodeReaderConfig config(read->context.get());
  config.setBufferName("round trip");
  config.setFallbackResourceMap(&read->externalResources);
  read->root = readBytecodeFile(
      ArrayRef<char>(reinterpret_cast<const char *>(bytes.data()), bytes.size()), config,
      /*producer=*/nullptr, &read->error);
  read->context->setDiagnosticHandler(nullptr);
  return read;
}

::testing::AssertionResult checkRoundTrip(const SubjectFactory &make, const WriteSettings &settings,
                                          std::vector<uint8_t> *writtenFile) {
  // Holds what the configure callbacks return for as long as the configurations may need it.
  // Declared ahead of them, it is destroyed after them.
  std::vector<std::shared_ptr<void>> configStorage;
  auto makeConfig = [&](const Subject &subject, FallbackAsmResourceMap *externalResources) {
    auto config = externalResources ? std::make_unique<BytecodeWriterConfig>(*externalResources,
                                                                             settings.producer)
                                    : std::make_unique<BytecodeWriterConfig>(settings.producer);
    config->setDesiredBytecodeVersion(settings.version);
    config->setElideLocations(settings.elideLocations);
    config->setElideResourceDataFlag(settings.elideResourceData);
    if (subject.configure)
      configStorage.push_back(subject.configure(*config));
    return config;
  };

  Subject subject = make();
  if (!subject.root)
    return ::testing::AssertionFailure() << "the input could not be made";
  std::unique_ptr<BytecodeWriterConfig> ownedConfig;
  const BytecodeWriterConfig *config = subject.ownConfig;
  // A subject with its own configuration keeps its printers and callbacks; only the producer and
  // the three settings are overwritten, in place. ownSettings still holds the values from before.
  if (config) {
    BytecodeWriterConfig::Impl &impl = config->getImpl();
    impl.producer = settings.producer;
    impl.desiredVersion = settings.version;
    impl.elideLocations = settings.elideLocations;
    impl.elideResourceData = settings.elideResourceData;
  } else {
    ownedConfig = makeConfig(subject, subject.externalResources);
    config = ownedConfig.get();
  }
  bool locationsElided = config->getImpl().elideLocations;
  bool dataElided = config->getImpl().elideResourceData;

  test::CapturedWrite file = test::captureWrite(subject.root, *config);
  if (!file.succeeded) {
    bool refusedProperties =
        settings.version < 5 &&
        file.describeFirstError().find("cannot hold; write version 5") != std::string::npos;
    // Two refusals count as a pass: properties that a version below 5 cannot hold, and a case with
    // its own settings that is written at others. At its own settings such a case has to succeed.
    if (refusedProperties || (subject.ownSettings && *subject.ownSettings != settings))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the write failed: " << file.describeFirstError();
  }
  if (writtenFile)
    *writtenFile = file.bytes;

  // The expectation comes from IR of its own, which the writes never see.
  Subject expectedSubject = locationsElided ? make() : Subject();
  Operation *expectedRoot = subject.root;
  if (locationsElided) {
    stripLocations(expectedSubject.root);
    expectedRoot = expectedSubject.root;
  }
  std::string expected = printWithGroupsOf(expectedRoot, *config);
  // Files below version 3 do not carry use lists, so the read cannot print them.
  if (settings.version < 3)
    expected = withoutUseLists(expected);
  if (dataElided)
    expected = withoutResourceData(expected);
  bool wholeText = subject.fidelity == Fidelity::Exact;
  if (!wholeText)
    expected = withoutResourcesTrailer(expected);

  std::unique_ptr<ReadBack> read = readBytes(file.bytes);
  if (!read->root) {
    // The weakest fidelity accepts a refused read, but only with a message and an offset inside
    // the file or right at its end.
    if (subject.fidelity == Fidelity::ReadOrFail && !read->error.message.empty() &&
        read->error.offset <= file.bytes.size())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the read failed at offset " << read->error.offset << ": " << read->error.message;
  }
  std::string printed = read->print();
  // ReadOrFail skips only this comparison of texts; a file that did read must still pass the
  // rewriting below.
  if (subject.fidelity != Fidelity::ReadOrFail) {
    std::string compared = wholeText ? printed : withoutResourcesTrailer(printed);
    if (compared != expected)
      return ::testing::AssertionFailure()
             << "the read prints otherwise: " << describeMismatch(expected, compared);
  }

  // Writing what was read: with the input's own configuration when the read
  // holds all of it, else with one made of what the file holds.
  auto rewriteConfig = [&](ReadBack &from) {
    // The empty Subject has no configure callback, so the subject's printers and encoders are not
    // attached again and its resources come from the read alone.
    return wholeText ? makeConfig(subject, subject.externalResources)
                     : makeConfig(Subject(), &from.externalResources);
  };
  std::unique_ptr<BytecodeWriterConfig> secondConfig = rewriteConfig(*read);
  test::CapturedWrite second = test::captureWrite(read->root.get(), *secondConfig);
  if (!second.succeeded)
    return ::testing::AssertionFailure()
           << "writing what was read failed: " << second.describeFirstError();
  // Nothing was lost on the way, so the second file must equal the first byte for byte and no
  // further read is needed.
  if (wholeText && !locationsElided && !dataElided) {
    if (second.bytes != file.bytes)
      return ::testing::AssertionFailure()
             << "writing what was read: " << describeMismatch(file.bytes, second.bytes);
    return ::testing::AssertionSuccess();
  }

  // Elided data is gone from what was read, so the file that writing it
  // gives may differ from the first one (an argument's has-location flag, a
  // resource entry's kind); from there on it must be a fixed point.
  std::unique_ptr<ReadBack> reread = readBytes(second.bytes);
  if (!reread->root)
    return ::testing::AssertionFailure() << "reading the rewritten file failed at offset "
                                         << reread->error.offset << ": " << reread->error.message;
  // The second file is compared through its text with the first read, since its bytes may differ
  // from the first file's.
  if (std::string again = reread->print(); again != printed)
    return ::testing::AssertionFailure()
           << "the rewritten file prints otherwise: " << describeMismatch(printed, again);
  std::unique_ptr<BytecodeWriterConfig> thirdConfig = rewriteConfig(*reread);
  test::CapturedWrite third = test::captureWrite(reread->root.get(), *thirdConfig);
  // The third file comes from reading the second, so equal bytes show that writing has settled.
  if (!third.succeeded || third.bytes != second.bytes)
    return ::testing::AssertionFailure()
           << "writing the rewritten file again: "
           << (third.succeeded ? describeMismatch(second.bytes, third.bytes)
                               : third.describeFirstError());
  return ::testing::AssertionSuccess();
}

// Calls the factory once per setting and again where locations are elided, up to 28 + 14 = 42
// times, so it must give equal IR each time. A failing setting does not stop the rest.
void expectRoundTripAtAllSettings(const std::string &name, const SubjectFactory &make) {
  for (const WriteSettings &settings : allWriteSettings())
    EXPECT_TRUE(checkRoundTrip(make, settings)) << name << ", " << settings.describe();
}

} // namespace quor::roundtrip
