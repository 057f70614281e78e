// Writes seed inputs for the fuzzers under the folder given:
//   fuzz_parse/  the example files and the text of generated IR,
//   fuzz_dump/   bytecode files of both, at every version (fuzz_read starts
//                from these too),
//   fuzz_write/  byte strings that build varied random IR.

#include "helpers/CapturedWrite.h"
#include "reliability/RandomIRCase.h"

#include "generators/IRGenerators.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace quor;
namespace fs = std::filesystem;

namespace {

void save(const fs::path &path, const void *data, size_t size) {
  // The temporary stream is closed at the end of the statement, which flushes the data; binary
  // mode keeps newline bytes from being translated on platforms that do so.
  std::ofstream(path, std::ios::binary).write(static_cast<const char *>(data), size);
}

void saveBytecode(const fs::path &dir, const std::string &stem, Operation *root,
                  FallbackAsmResourceMap *resources) {
  // Tries versions 0 to 6, so the stem "gen-x" can yield gen-x.v0.qbc up to gen-x.v6.qbc. A
  // version at which the write fails gets no file, and the loop goes on to the next.
  for (int64_t version = 0; version <= 6; ++version) {
    // The two configs come from different constructors: one takes the resource map collected while
    // parsing, the other is for IR that has none.
    std::unique_ptr<BytecodeWriterConfig> config =
        resources ? std::make_unique<BytecodeWriterConfig>(*resources, "seed")
                  : std::make_unique<BytecodeWriterConfig>("seed");
    config->setDesiredBytecodeVersion(version);
    test::CapturedWrite write = test::captureWrite(root, *config);
    if (write.succeeded)
      save(dir / (stem + ".v" + std::to_string(version) + ".qbc"), write.bytes.data(),
           write.bytes.size());
  }
}

std::string printed(Operation *root, FallbackAsmResourceMap *resources) {
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os, OpPrintingFlags().setFallbackResourceMap(resources));
  // Pushes any buffered output into text before it is returned.
  os.flush();
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS-ROOT\n");
    return 2;
  }
  fs::path root = argv[1];
  fs::path parseDir = root / "fuzz_parse", dumpDir = root / "fuzz_dump",
           writeDir = root / "fuzz_write";
  // Folders that already exist are accepted, so the program can run again over the same corpus.
  for (const fs::path &dir : {parseDir, dumpDir, writeDir})
    fs::create_directories(dir);

  for (const auto &entry : fs::directory_iterator(QUOR_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".quor")
      continue;
    std::string stem = entry.path().stem().string();
    // Without overwrite_existing, a second run would throw on the first file already copied.
    fs::copy_file(entry.path(), parseDir / ("example-" + stem + ".quor"),
                  fs::copy_options::overwrite_existing);
    QuorContext context;
    // Filled by the parser and passed on to the writer, so that resources no dialect claims also
    // reach the bytecode seeds.
    FallbackAsmResourceMap resources;
    OwningOpRef<> parsed = parseSourceFile(entry.path().string(), &context, &resources);
    if (!parsed) {
      std::fprintf(stderr, "%s does not parse\n", entry.path().c_str());
      return 1;
    }
    saveBytecode(dumpDir, "example-" + stem, parsed.get(), &resources);
  }

  for (gen::Shape shape : gen::kAllShapes) {
    QuorContext context;
    std::string stem = "gen-" + gen::getShapeName(shape).str();
    // The size argument is 96 for the Blob shape and 24 for the others.
    OwningOpRef<> generated = gen::generate(shape, shape == gen::Shape::Blob ? 96 : 24, context);
    if (!generated) {
      std::fprintf(stderr, "%s cannot be generated\n", stem.c_str());
      return 1;
    }
    std::string text = printed(generated.get(), nullptr);
    save(parseDir / (stem + ".quor"), text.data(), text.size());
    saveBytecode(dumpDir, stem, generated.get(), nullptr);
  }

  // The fixed seed gives the same byte strings on each run, since the standard defines the output
  // of mt19937 exactly.
  std::mt19937 rng(0x5EED);
  for (int i = 0; i < 24; ++i) {
    // Lengths grow by 32 from 64 bytes at i = 0 to 64 + 32 * 23 = 800 at i = 23.
    std::vector<uint8_t> bytes(64 + 32 * i);
    for (uint8_t &byte : bytes)
      byte = static_cast<uint8_t>(rng());
    std::string stem = "random-" + std::to_string(i);
    // Saved before the case is built, so the bytes become a fuzz_write seed even if the case below
    // is skipped or its write fails.
    save(writeDir / (stem + ".bin"), bytes.data(), bytes.size());
    reliability::ByteSource source(bytes);
    reliability::RandomIRCase irCase(source);
    // The empty handler swallows diagnostics, because a random case whose write fails is simply
    // left out.
    irCase.getContext().setDiagnosticHandler([](Diagnostic &) {});
    // Cases expected to fail have no bytecode worth keeping for fuzz_dump.
    if (irCase.mustFail())
      continue;
    test::CapturedWrite write = test::captureWrite(irCase.getRoot(), irCase.getConfig());
    if (write.succeeded)
      save(dumpDir / (stem + ".qbc"), write.bytes.data(), write.bytes.size());
  }
  return 0;
}
