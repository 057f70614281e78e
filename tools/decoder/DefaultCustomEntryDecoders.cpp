#include "CustomEntryDecoder.h"

namespace quor::tool {

// Each dialect whose compact encodings the tool can show registers its
// decoder here.
CustomEntryDecoderRegistry defaultCustomEntryDecoders() { return CustomEntryDecoderRegistry(); }

} // namespace quor::tool
