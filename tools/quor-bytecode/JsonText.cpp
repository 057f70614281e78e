#include "JsonText.h"

#include "DumpFormatting.h"

#include <cstdint>
#include <span>

namespace quor::tool {

bool isValidUtf8(std::string_view text) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
  size_t size = text.size();
  for (size_t i = 0; i < size;) {
    uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must be in,
    // which rules out overlong forms, surrogates and code points past
    // U+10FFFF.
    size_t length;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;
      else if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;
      else if (lead == 0xF4)
        high = 0x8F;
    } else {
      return false;
    }
    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
      return false;
    for (size_t k = 2; k < length; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
        return false;
    i += length;
  }
  return true;
}

nlohmann::ordered_json fileText(std::string_view text) {
  if (isValidUtf8(text))
    return text;
  return {
      {"hex", hexBytes(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()))}};
}

} // namespace quor::tool
