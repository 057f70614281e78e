#include "writer/ResourceBuilder.h"

#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::detail;

ResourceBuilder::~ResourceBuilder() = default;

void ResourceBuilder::buildBool(StringRef key, bool value) {
  if (!elideData)
    emitter.emitByte(value ? 1 : 0);
  recordEntry(key, AsmResourceEntryKind::Bool);
}

void ResourceBuilder::buildString(StringRef key, StringRef value) {
  if (!elideData)
    emitter.emitVarInt(stringSection.insert(value));
  recordEntry(key, AsmResourceEntryKind::String);
}

void ResourceBuilder::buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) {
  if (!elideData) {
    // The framing tests alignment with a bit mask, so any other value would
    // place the data where a reader does not expect it.
    if (alignment & (alignment - 1))
      encodingFailure.record("resource '" + key.str() + "' has alignment " +
                             std::to_string(alignment) + ", which is not a power of two");
    emitter.emitOwnedBlobAndAlignment(
        ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(data.data()), data.size()), alignment);
  }
  recordEntry(key, AsmResourceEntryKind::Blob);
}
