#include "BuiltinEntryDecoder.h"
#include "CustomEntryDecoder.h"

namespace quor::tool {

// Each dialect whose compact encodings the tool can show registers its
// decoder here.
CustomEntryDecoderRegistry defaultCustomEntryDecoders() {
  CustomEntryDecoderRegistry registry;
  registry.add("builtin", decodeBuiltinEntry);
  return registry;
}

} // namespace quor::tool
