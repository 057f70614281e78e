/*
 * Implements one bytecode writer callback whose behaviour comes entirely from its options, usable
 * for attributes and for types. A call is logged, runs the prelude and may be declined; only an
 * accepted entry is counted as a success and gets the marker.
 */
#include "dialects/TestCallbacks.h"

namespace quor::test {

namespace {
template <class T> class TestCallback final : public AttrTypeBytecodeWriter<T> {
public:
  explicit TestCallback(CallbackOptions<T> options) : options(std::move(options)) {}

  LogicalResult write(T entity, std::optional<StringRef> &dialectGroupName,
                      DialectBytecodeWriter &writer) override {
    if (options.counters)
      options.counters->calls.record(entity.getAsOpaquePointer());
    if (options.prelude)
      options.prelude(entity, writer);
    if (options.accepts && !options.accepts(entity))
      return failure();
    if (options.counters)
      ++options.counters->successes;
    writer.writeVarInt(options.marker);
    // The group name points into `options`, so it is valid only while this callback lives. Without
    // a group, the caller's value is left untouched.
    if (options.dialectGroup)
      dialectGroupName = StringRef(*options.dialectGroup);
    return success();
  }

private:
  CallbackOptions<T> options;
};
} // namespace

std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>
makeAttributeCallback(CallbackOptions<Attribute> options) {
  return std::make_unique<TestCallback<Attribute>>(std::move(options));
}

std::unique_ptr<AttrTypeBytecodeWriter<Type>> makeTypeCallback(CallbackOptions<Type> options) {
  return std::make_unique<TestCallback<Type>>(std::move(options));
}

} // namespace quor::test
