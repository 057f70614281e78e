/*
 * Runs the registered dialect decoders over custom entries and stores the text they produce in the
 * file. A decoder may ask the context for another entry's text, which can start a nested decode,
 * so decode and entryText call each other through it. The per-entry states, the depth counter and
 * the budget are shared by all these calls and keep the recursion and the text bounded.
 */
#include "CustomEntryDecoder.h"

namespace quor::tool {

namespace {
/// Nesting of on-demand decoding: entries that refer to entries that refer
/// to entries... Deeper references resolve to nothing.
constexpr unsigned kMaxDecodeDepth = 16;
/// Text bytes allowed per file byte, plus a fixed allowance for tiny files.
constexpr uint64_t kBudgetPerFileByte = 8;
/// The longest text an entry keeps.
constexpr uint64_t kMaxEntryText = UINT32_MAX;
constexpr uint64_t kBudgetAllowance = 1 << 16;
} // namespace

void CustomEntryDecoderRegistry::add(std::string dialect, CustomEntryDecoder decoder) {
  decoders.insert_or_assign(std::move(dialect), std::move(decoder));
}

const CustomEntryDecoder *CustomEntryDecoderRegistry::find(std::string_view dialect) const {
  auto it = decoders.find(dialect);
  return it == decoders.end() ? nullptr : &it->second;
}

// The states are sized here, so the entry tables must be complete and must not grow afterwards. A
// file of 1000 bytes gets a budget of 8000 + 65536 = 73536.
CustomEntryContext::CustomEntryContext(BytecodeFile &file,
                                       const CustomEntryDecoderRegistry &registry)
    : bytecode(file), registry(registry), attributeStates(file.attributes.size()),
      typeStates(file.types.size()),
      budget(file.bytes.size() * kBudgetPerFileByte + kBudgetAllowance) {}

std::optional<std::string_view> CustomEntryContext::string(uint64_t index) const {
  if (index >= bytecode.strings.size())
    return std::nullopt;
  return bytecode.string(index);
}

bool CustomEntryContext::charge(uint64_t size) {
  // A refused size leaves the budget as it was, so a shorter text may still fit.
  if (size > budget)
    return false;
  budget -= size;
  return true;
}

std::optional<std::string> CustomEntryContext::entryText(EntryKind kind, uint64_t index) {
  if (index >= entries(kind).size())
    return std::nullopt;
  // A Running entry is not entered again and has no text yet, which is how a cycle ends in
  // nothing. One refused for its depth stays Pending, so decodeAll can still reach it from the
  // top.
  if (entries(kind)[index].custom && states(kind)[index] == State::Pending &&
      depth < kMaxDecodeDepth)
    decode(kind, index);
  std::optional<std::string_view> text = bytecode.entryText(kind, index);
  if (!text || !charge(text->size()))
    return std::nullopt;
  return std::string(*text);
}

void CustomEntryContext::decode(EntryKind kind, uint64_t index) {
  states(kind)[index] = State::Running;
  AttrTypeEntry &entry = entries(kind)[index];
  if (const CustomEntryDecoder *decoder = registry.find(bytecode.dialectName(entry.dialect))) {
    std::optional<DecodeError> error;
    ByteReader reader(bytecode.slice(entry.bytes), entry.bytes.offset,
                      kind == EntryKind::Attribute ? "attribute " + std::to_string(index)
                                                   : "type " + std::to_string(index),
                      error);
    ++depth;
    std::optional<std::string> text = (*decoder)(kind, reader, *this);
    --depth;
    // The charge comes last, so text rejected by the other tests costs nothing. Storing is paid
    // for here, and entryText charges again for each copy it hands out.
    if (text && !error && reader.atEnd() && text->size() <= kMaxEntryText && charge(text->size()))
      entry.decodedText = PooledText(bytecode.texts->store(*text));
  }
  // Set on failure too, so an entry is tried only once.
  states(kind)[index] = State::Done;
}

void CustomEntryContext::decodeAll() {
  for (EntryKind kind : {EntryKind::Type, EntryKind::Attribute})
    for (uint64_t index = 0; index < entries(kind).size(); ++index)
      if (entries(kind)[index].custom && states(kind)[index] == State::Pending)
        decode(kind, index);
}

} // namespace quor::tool
