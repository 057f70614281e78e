// Random IR built through the host API from the input bytes and written with
// a random configuration; see checkRandomIRWrite.

#include "FuzzCheck.h"

#include "reliability/RoundTripChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quor::fuzz::check(quor::reliability::checkRandomIRWrite({data, size}));
  return 0;
}
