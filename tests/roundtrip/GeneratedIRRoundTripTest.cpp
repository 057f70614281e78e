// The round trip of every shape of the IR generators at small sizes.

#include "RoundTripHarness.h"

#include "generators/IRGenerators.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::roundtrip;

namespace {

TEST(GeneratedIRRoundTripTest, EveryShapeAtSmallSizes) {
  for (gen::Shape shape : gen::kAllShapes) {
    bool isBlob = shape == gen::Shape::Blob;
    // Each shape is built at size 1 and at one larger size, 100 for blobs and 250 for the others.
    for (uint64_t n : {uint64_t(1), isBlob ? uint64_t(100) : uint64_t(250)}) {
      for (bool withLocations : {true, false}) {
        gen::GeneratorOptions options;
        options.withLocations = withLocations;
        // The harness calls this again for each setting, so every call builds fresh IR in a
        // context of its own.
        auto make = [&] {
          struct Generated {
            // Declared before the root, so the context is destroyed after the IR that lives in it.
            std::unique_ptr<QuorContext> context = makeContext();
            OwningOpRef<> root;
          };
          auto generated = std::make_shared<Generated>();
          generated->root = gen::generate(shape, n, *generated->context, options);
          Subject subject;
          subject.root = generated->root.get();
          // The subject's root is a bare pointer; this keeps its IR alive.
          subject.owner = std::move(generated);
          return subject;
        };
        expectRoundTripAtAllSettings(gen::getShapeName(shape).str() + "/" + std::to_string(n) +
                                         (withLocations ? "" : ", no locations"),
                                     make);
      }
    }
  }
}

} // namespace
