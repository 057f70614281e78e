#ifndef QUOR_TOOLS_QUORBYTECODE_JSONTEXT_H
#define QUOR_TOOLS_QUORBYTECODE_JSONTEXT_H

#include <nlohmann/json.hpp>

#include <string_view>

namespace quor::tool {

/// Whether `text` is well-formed UTF-8: no stray continuation or truncated
/// sequences, no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

/// Text taken from a file, as JSON without loss: a string when it is valid
/// UTF-8, and otherwise {"hex": "00 7F FF"}, its bytes as `hexBytes` prints
/// them. Every string of `dump --json` that comes from a file goes through
/// here (docs/json.md).
nlohmann::ordered_json fileText(std::string_view text);

} // namespace quor::tool

#endif
