// Arbitrary bytes as textual IR, written when they parse; see
// checkParsedTextWrite.

#include "FuzzCheck.h"

#include "reliability/RoundTripChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quor::fuzz::check(quor::reliability::checkParsedTextWrite({data, size}));
  return 0;
}
