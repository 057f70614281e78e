#ifndef QUOR_TESTS_HELPERS_ENCODERCALLLOG_H
#define QUOR_TESTS_HELPERS_ENCODERCALLLOG_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Types.h"

namespace quor::test {

/// Counts the calls of an encoder, in total and per encoded entity, so that
/// tests can check that the writer runs an encoder once while numbering and
/// once while writing.
class EncoderCallLog {
public:
  void record(const void *entity) {
    ++total;
    ++perEntity[entity];
  }

  unsigned getTotal() const { return total; }
  unsigned getCalls(Attribute attr) const { return perEntity.lookup(attr.getAsOpaquePointer()); }
  unsigned getCalls(Type type) const { return perEntity.lookup(type.getAsOpaquePointer()); }

  void reset() {
    total = 0;
    perEntity.clear();
  }

private:
  unsigned total = 0;
  DenseMap<const void *, unsigned> perEntity;
};

} // namespace quor::test

#endif
