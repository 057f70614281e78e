/*
 * Assigns each distinct string an index and writes the resulting table. `insert` tries the
 * previous index first, then `insertNew` probes `slots`, whose entries lead to positions in
 * `strings`, and appends on a miss. Growing rebuilds only `slots`, so indices already handed out
 * stay valid.
 */
#include "writer/StringSectionBuilder.h"

#include "writer/EncodingEmitter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>

using namespace quor::bytecode::detail;

uint64_t StringSectionBuilder::insert(yolt::StringRef str) {
  // Encoders often insert one string many times in a row, such as the file
  // name of consecutive locations, which a comparison with the string of the
  // previous insertion answers without hashing.
  if (!strings.empty() && strings[lastIndex].val() == str)
    return lastIndex;
  lastIndex = insertNew(str);
  return lastIndex;
}

uint64_t StringSectionBuilder::insertNew(yolt::StringRef str) {
  yolt::CachedHashStringRef key(str);
  // Keeping at least half of the slots empty guarantees that the probe below ends. With 32 strings
  // in 64 slots, 2 * 33 = 66 exceeds 64, so the table doubles to 128. This comes before `getHome`,
  // because growing changes `mask`.
  if (2 * (strings.size() + 1) > slots.size())
    grow(std::max<size_t>(64, 2 * slots.size()));
  size_t index = getHome(key.hash());
  for (;; index = (index + 1) & mask) {
    const Slot &slot = slots[index];
    if (!slot.positionPlusOne)
      break;
    if (slot.hash == key.hash() && strings[slot.positionPlusOne - 1] == key)
      return slot.positionPlusOne - 1;
  }
  assert(strings.size() < std::numeric_limits<uint32_t>::max() && "too many strings");
  uint64_t position = strings.size();
  strings.push_back(key);
  slots[index] = {key.hash(), static_cast<uint32_t>(position + 1)};
  return position;
}

void StringSectionBuilder::grow(size_t numSlots) {
  decltype(slots)(numSlots).swap(slots);
  mask = numSlots - 1;
  // The stored strings are distinct, so each needs just the next empty slot, without comparisons,
  // and its cached hash is reused.
  for (size_t position = 0; position != strings.size(); ++position) {
    uint32_t hash = strings[position].hash();
    size_t index = getHome(hash);
    while (slots[index].positionPlusOne)
      index = (index + 1) & mask;
    slots[index] = {hash, static_cast<uint32_t>(position + 1)};
  }
}

void StringSectionBuilder::writeStringSection(EncodingEmitter &parent) const {
  EncodingEmitter stringEmitter;
  stringEmitter.emitVarInt(strings.size());
  // The listed size includes the terminating NUL: "abc" is listed as 4.
  for (auto it = strings.rbegin(), end = strings.rend(); it != end; ++it)
    stringEmitter.emitVarInt(uint64_t(it->size()) + 1);
  for (const auto &entry : strings)
    stringEmitter.emitNulTerminatedString(entry.val());
  parent.emitSection(Section::StringTable, std::move(stringEmitter));
}
