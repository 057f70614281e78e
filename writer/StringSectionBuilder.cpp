#include "writer/StringSectionBuilder.h"

#include "writer/EncodingEmitter.h"

#include <cassert>
#include <limits>

using namespace quor::bytecode::detail;

uint64_t StringSectionBuilder::insert(yolt::StringRef str) {
  // Encoders often insert one string many times in a row, such as the file
  // name of consecutive locations, which a comparison with the string of the
  // previous insertion answers without hashing.
  if (!strings.empty() && strings[lastIndex].first.val() == str)
    return lastIndex;
  lastIndex = insertNew(str);
  return lastIndex;
}

uint64_t StringSectionBuilder::insertNew(yolt::StringRef str) {
  yolt::CachedHashStringRef key(str);
  auto [it, inserted] = positions.try_emplace(key, static_cast<uint32_t>(strings.size()));
  if (!inserted)
    return strings[it->second].second;
  assert(strings.size() < std::numeric_limits<uint32_t>::max() && "too many strings");
  uint64_t index = strings.size();
  strings.emplace_back(key, index);
  return index;
}

void StringSectionBuilder::writeStringSection(EncodingEmitter &parent) const {
  EncodingEmitter stringEmitter;
  stringEmitter.emitVarInt(strings.size());
  for (auto it = strings.rbegin(), end = strings.rend(); it != end; ++it)
    stringEmitter.emitVarInt(uint64_t(it->first.size()) + 1);
  for (const auto &entry : strings)
    stringEmitter.emitNulTerminatedString(entry.first.val());
  parent.emitSection(Section::StringTable, std::move(stringEmitter));
}
