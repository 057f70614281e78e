#ifndef QUOR_TOOLS_DECODER_CUSTOMENTRYDECODER_H
#define QUOR_TOOLS_DECODER_CUSTOMENTRYDECODER_H

#include "ByteReader.h"
#include "BytecodeFile.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::tool {

class CustomEntryContext;

/// Turns the bytes of one custom attribute or type entry of a dialect into
/// text, reading them through `reader` (absolute offsets, bounded to the
/// entry). Returns nothing when it cannot. Its text is kept only when it
/// has read every byte of the entry without a failed read.
using CustomEntryDecoder = std::function<std::optional<std::string>(
    EntryKind kind, ByteReader &reader, CustomEntryContext &context)>;

/// Custom-entry decoders by dialect name.
class CustomEntryDecoderRegistry {
public:
  /// A later decoder for the same dialect replaces the earlier one.
  void add(std::string dialect, CustomEntryDecoder decoder);
  const CustomEntryDecoder *find(std::string_view dialect) const;

private:
  std::map<std::string, CustomEntryDecoder, std::less<>> decoders;
};

/// The decoders that `quor-bytecode dump` applies.
CustomEntryDecoderRegistry defaultCustomEntryDecoders();

/// What a decoder may consult while it decodes an entry. References to other
/// entries resolve to their text, decoding custom ones on demand. The text
/// handed out is limited by a budget proportional to the file size, and the
/// depth of on-demand decoding is limited, so that no file can make the text
/// grow without bound.
class CustomEntryContext {
public:
  CustomEntryContext(BytecodeFile &file, const CustomEntryDecoderRegistry &registry);

  const BytecodeFile &file() const { return bytecode; }
  /// Nothing when the string index is out of range.
  std::optional<std::string_view> string(uint64_t index) const;
  /// The text of another entry: nothing when it is out of range, has no text
  /// (custom and not decodable), refers back to an entry being decoded, lies
  /// too deep, or would overrun the budget.
  std::optional<std::string> attributeText(uint64_t index) {
    return entryText(EntryKind::Attribute, index);
  }
  std::optional<std::string> typeText(uint64_t index) { return entryText(EntryKind::Type, index); }

  /// Decodes every custom entry that has a decoder, types first.
  void decodeAll();

private:
  enum class State : uint8_t { Pending, Running, Done };

  std::optional<std::string> entryText(EntryKind kind, uint64_t index);
  void decode(EntryKind kind, uint64_t index);
  std::vector<AttrTypeEntry> &entries(EntryKind kind) {
    return kind == EntryKind::Attribute ? bytecode.attributes : bytecode.types;
  }
  std::vector<State> &states(EntryKind kind) {
    return kind == EntryKind::Attribute ? attributeStates : typeStates;
  }
  bool charge(uint64_t size);

  BytecodeFile &bytecode;
  const CustomEntryDecoderRegistry &registry;
  std::vector<State> attributeStates;
  std::vector<State> typeStates;
  unsigned depth = 0;
  uint64_t budget;
};

} // namespace quor::tool

#endif
