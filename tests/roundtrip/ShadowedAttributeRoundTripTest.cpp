// Below version 5 a registered operation's inherent attributes share the
// attribute dictionary with its discardable ones. A discardable attribute
// named like an inherent one then has no place in the file: the write must
// either refuse the IR or keep both.

#include "RoundTripHarness.h"

#include "dialects/TestDialects.h"

#include "quor/IR/Builders.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::roundtrip;

namespace {

TEST(ShadowedAttributeRoundTripTest, DiscardableAttributeNamedLikeAnInherentOne) {
  auto make = [] {
    struct Built {
      std::unique_ptr<QuorContext> context = makeContext();
      OwningOpRef<ModuleOp> module;
    };
    auto built = std::make_shared<Built>();
    OpBuilder builder(built->context.get());
    built->module = test::createModule(*built->context, builder);
    test::PropsProperties properties;
    properties.value = 1;
    test::PropsOp::create(builder, builder.getUnknownLoc(), properties, {}, {},
                          {builder.getNamedAttr("value", builder.getUnitAttr())});
    Subject subject;
    subject.root = built->module.get();
    subject.owner = std::move(built);
    return subject;
  };
  for (int64_t version = 0; version <= 6; ++version) {
    WriteSettings settings;
    settings.version = version;
    EXPECT_TRUE(checkRoundTrip(make, settings)) << settings.describe();
  }
}

} // namespace
