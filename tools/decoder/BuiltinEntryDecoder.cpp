/*
 * Turns one encoded entry of the builtin dialect, an attribute or a type, into readable text. The
 * entry starts with a numeric code that selects its layout; the fields after it are read in order
 * from one shared reader, so the order of the read calls is the format itself. References to
 * strings, attributes and types are table indices, resolved through the context and pasted into
 * the result. A failed read or broken rule ends the entry with an empty optional, so no partial
 * text comes out.
 */
#include "BuiltinEntryDecoder.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace quor::tool {

namespace {

constexpr std::string_view kBuiltinDialect = "builtin";
// Bounds the width both when a type entry is decoded and when a type's text is parsed back. The
// two checks must agree, or integers of a type that decodes would be refused.
constexpr uint64_t kMaxIntegerWidth = 16777215;
/// Integer values of more words than this stay undecoded: turning words
/// into decimal digits takes time quadratic in their number.
constexpr uint64_t kMaxDecimalWords = 1024;

//===----------------------------------------------------------------------===//
// Text of the printed forms
//===----------------------------------------------------------------------===//

void appendEscaped(std::string &out, std::string_view str) {
  static const char hexDigits[] = "0123456789ABCDEF";
  out += '"';
  // Iterating as unsigned char keeps bytes from 0x80 up positive, so the shift by 4 gives a table
  // index from 0 to 15. The UTF-8 bytes C3 A9 come out as \C3\A9, one escape per byte.
  for (unsigned char c : str) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20 || c >= 0x7F) {
        out += '\\';
        out += hexDigits[c >> 4];
        out += hexDigits[c & 0xF];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
}

// Tells whether a name can stand without quotes: a letter or underscore first, then also digits, $
// and dots. The empty string fails and so prints as a pair of quotes; a.b1 passes, 1a and a-b do
// not.
bool isBareIdentifier(std::string_view str) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (str.empty() || (!isLetter(str.front()) && str.front() != '_'))
    return false;
  for (char c : str.substr(1))
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '.')
      return false;
  return true;
}

void appendKeywordOrString(std::string &out, std::string_view str) {
  if (isBareIdentifier(str))
    out += str;
  else
    appendEscaped(out, str);
}

/// An integer, least significant 64-bit word first. Words above the highest
/// set bit may be missing.
using Words = std::vector<uint64_t>;

// A bit in a word that the vector leaves out reads as 0, so the sign bit of a wide type can be
// asked for even when its value came in fewer words.
bool isBitSet(const Words &words, uint64_t bit) {
  size_t word = bit / 64;
  return word < words.size() && ((words[word] >> (bit % 64)) & 1);
}

/// 2^width minus the value, which holds every word of the width.
Words negate(Words words, uint64_t width) {
  // Two's complement negation: invert, cut to the width, add one. For width 8 and value 0x80 this
  // gives 0x7F and then 0x80, so -128 gets its magnitude 128.
  for (uint64_t &word : words)
    word = ~word;
  // Inversion also sets the unused high bits of the top word, and without the mask they would
  // count towards the magnitude.
  if (width % 64)
    words.back() &= (uint64_t(1) << (width % 64)) - 1;
  // The carry moves on only while a word wraps to 0, so the loop ends at the first word that does
  // not.
  for (uint64_t &word : words)
    if (++word != 0)
      break;
  return words;
}

std::string toDecimal(const Words &value) {
  // Repeated division by 10^9 over 32-bit limbs, most significant first.
  std::vector<uint32_t> limbs;
  limbs.reserve(value.size() * 2);
  for (auto it = value.rbegin(); it != value.rend(); ++it) {
    limbs.push_back(static_cast<uint32_t>(*it >> 32));
    limbs.push_back(static_cast<uint32_t>(*it));
  }
  // The largest power of ten that fits in 32 bits, so each chunk stands for nine decimal digits.
  constexpr uint32_t kChunk = 1000000000;
  std::vector<uint32_t> chunks;
  // Each pass divides the whole number in place and keeps the remainder as the next chunk, lowest
  // first. For 4294967296 the limbs are 1 and 0; the first pass leaves the quotient 4 and the
  // chunk 294967296, the second gives the chunk 4.
  for (size_t first = 0; first < limbs.size();) {
    // Leading limbs that have become zero are dropped for good, which shortens later passes and
    // ends the loop once the quotient is 0.
    if (limbs[first] == 0) {
      ++first;
      continue;
    }
    uint64_t remainder = 0;
    for (size_t i = first; i < limbs.size(); ++i) {
      uint64_t current = (remainder << 32) | limbs[i];
      // The remainder is below 10^9, so current is below 10^9 times 2^32 and the quotient fits in
      // 32 bits.
      limbs[i] = static_cast<uint32_t>(current / kChunk);
      remainder = current % kChunk;
    }
    chunks.push_back(static_cast<uint32_t>(remainder));
  }
  // A value of zero, or an empty vector, produces no chunks at all.
  if (chunks.empty())
    return "0";
  std::string text = std::to_string(chunks.back());
  for (size_t i = chunks.size() - 1; i-- > 0;) {
    std::string part = std::to_string(chunks[i]);
    // Chunks below the highest need their leading zeros back: 1000000005 splits into 5 and 1, and
    // the 5 is appended as 000000005.
    text.append(9 - part.size(), '0').append(part);
  }
  return text;
}

/// `0x` and the upper-case hex digits of the value, one per 4 bits of the width.
std::string toBitPattern(const Words &value, uint64_t width) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Digits run from the highest down, and a partial digit counts as a whole one: 16 bits give 4
  // digits, 80 bits give 20. Words missing from the value print as zeros and do not shorten the
  // pattern.
  for (uint64_t digit = (width + 3) / 4; digit-- > 0;) {
    uint64_t bit = digit * 4;
    size_t word = bit / 64;
    text += hexDigits[word < value.size() ? (value[word] >> (bit % 64)) & 0xF : 0];
  }
  return text;
}

/// The shortest decimal that reads back to `value`, with `.0` when it would
/// otherwise read as an integer.
template <class T> std::string toShortest(T value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)error;
  std::string text(buffer, end);
  // 1 becomes 1.0, while 1e+20 already reads as a float and stays as it is. The value must be
  // finite, because inf and nan would get the suffix too.
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

enum class Signedness : uint8_t { Signless, Signed, Unsigned, Index };

struct IntegerTypeInfo {
  uint64_t width;
  Signedness signedness;
};

/// The width and signedness of an integer or index type from its text.
std::optional<IntegerTypeInfo> parseIntegerType(std::string_view text) {
  // Tested before the prefixes because this name also starts with i. Index values are handled as
  // 64 bits wide.
  if (text == "index")
    return IntegerTypeInfo{64, Signedness::Index};
  Signedness signedness = Signedness::Signless;
  if (text.starts_with("si")) {
    signedness = Signedness::Signed;
    text.remove_prefix(2);
  } else if (text.starts_with("ui")) {
    signedness = Signedness::Unsigned;
    text.remove_prefix(2);
  } else if (text.starts_with("i")) {
    text.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  uint64_t width = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  // The rest of the text must be exactly one decimal width: i32x leaves a character over, i032 has
  // a leading zero and a lone i has no digits, so all three are refused.
  if (error != std::errc() || end != text.data() + text.size() || text.starts_with('0') ||
      width == 0 || width > kMaxIntegerWidth)
    return std::nullopt;
  return IntegerTypeInfo{width, signedness};
}

/// The width of a float type from its text; 0 for any other type.
uint64_t getFloatWidth(std::string_view text) {
  if (text == "f16" || text == "bf16")
    return 16;
  if (text == "f32")
    return 32;
  if (text == "f64")
    return 64;
  if (text == "f80")
    return 80;
  if (text == "f128")
    return 128;
  return 0;
}

//===----------------------------------------------------------------------===//
// Entry decoding
//===----------------------------------------------------------------------===//

/// Reads one builtin entry, field by field, and builds its text.
class BuiltinEntryReader {
public:
  BuiltinEntryReader(ByteReader &reader, CustomEntryContext &context)
      : reader(reader), context(context) {}

  std::optional<std::string> readAttribute();
  std::optional<std::string> readType();

private:
  std::optional<std::string> readInteger();
  std::optional<std::string> readFloat();
  std::optional<std::string> readDictionary();
  std::optional<std::string> readSymbolRef();
  std::optional<std::string> readDenseResource();
  std::optional<std::string> readFusedLoc();
  std::optional<std::string> readFunctionType();

  bool readString(std::string_view &value, std::string_view what);
  bool readAttributeText(std::string &text, std::string_view what);
  bool readTypeText(std::string &text, std::string_view what);
  /// The text of a referenced location without its `loc(` and `)`.
  bool readLocationBody(std::string &body, std::string_view what);
  /// `count` references written one after the other, their texts joined by `, `.
  bool readTypeList(uint64_t count, std::string &text, std::string_view what);
  /// An integer of `width` bits, written as the writer writes an integer of
  /// known width.
  bool readWideInteger(uint64_t width, Words &value, std::string_view what);

  // Every read moves this shared position, so the helpers must be called in the order in which the
  // fields stand in the entry.
  ByteReader &reader;
  CustomEntryContext &context;
};

bool BuiltinEntryReader::readString(std::string_view &value, std::string_view what) {
  uint64_t index;
  if (!reader.readIndex(index, context.file().strings.size(), what, "string"))
    return false;
  value = *context.string(index);
  return true;
}

bool BuiltinEntryReader::readAttributeText(std::string &text, std::string_view what) {
  // Taken before the read, so that a failure points at the reference itself and not at the bytes
  // after it.
  uint64_t start = reader.offset();
  uint64_t index;
  if (!reader.readIndex(index, context.file().attributes.size(), what, "attribute"))
    return false;
  // An index in range may still have no text. The whole entry then fails, since its own text would
  // have a gap.
  std::optional<std::string> found = context.attributeText(index);
  if (!found)
    return reader.fail(start, std::string(what) + " (attribute " + std::to_string(index) +
                                  ") has no text");
  text = std::move(*found);
  return true;
}

bool BuiltinEntryReader::readTypeText(std::string &text, std::string_view what) {
  uint64_t start = reader.offset();
  uint64_t index;
  if (!reader.readIndex(index, context.file().types.size(), what, "type"))
    return false;
  std::optional<std::string> found = context.typeText(index);
  if (!found)
    return reader.fail(start,
                       std::string(what) + " (type " + std::to_string(index) + ") has no text");
  text = std::move(*found);
  return true;
}

bool BuiltinEntryReader::readLocationBody(std::string &body, std::string_view what) {
  uint64_t start = reader.offset();
  uint64_t index;
  if (!reader.readIndex(index, context.file().attributes.size(), what, "attribute"))
    return false;
  const BytecodeFile &file = context.file();
  // Checking the dialect first keeps another dialect's text that happens to look like loc(...)
  // from being taken for a location.
  bool isBuiltin = file.dialectName(file.attributes[index].dialect) == kBuiltinDialect;
  std::optional<std::string> text = isBuiltin ? context.attributeText(index) : std::nullopt;
  if (!text || !text->starts_with("loc(") || !text->ends_with(')'))
    return reader.fail(start, std::string(what) + " (attribute " + std::to_string(index) +
                                  ") is not a location with text");
  // Drops four characters in front and one behind: loc(unknown) has 12, so the 7 of unknown
  // remain. The prefix and suffix tests ensure at least 5 characters, so the subtraction cannot
  // wrap.
  body = text->substr(4, text->size() - 5);
  return true;
}

bool BuiltinEntryReader::readTypeList(uint64_t count, std::string &text, std::string_view what) {
  for (uint64_t i = 0; i < count; ++i) {
    std::string element;
    if (!readTypeText(element, what))
      return false;
    if (i)
      text += ", ";
    text += element;
  }
  return true;
}

bool BuiltinEntryReader::readWideInteger(uint64_t width, Words &value, std::string_view what) {
  uint64_t start = reader.offset();
  const uint64_t fullWords = (width + 63) / 64;
  // The width picks the encoding: one plain byte up to 8 bits, one signed varint up to 64, and
  // above that a word count followed by a signed varint per word, lowest word first. Each branch
  // leaves at least one word in value, so callers may read word 0.
  if (width <= 8) {
    uint8_t byte;
    if (!reader.readByte(byte, what))
      return false;
    value = {byte};
  } else if (width <= 64) {
    int64_t word;
    if (!reader.readSignedVarInt(word, what))
      return false;
    value = {static_cast<uint64_t>(word)};
  } else {
    uint64_t count;
    if (!reader.readCount(count, 1, std::string("the word count of ") + std::string(what)))
      return false;
    // Checked before the vector is sized. For a width of 65 the limit is 2 words.
    if (count == 0 || count > fullWords)
      return reader.fail(start, std::string(what) + " has " + countOf(count, "word") +
                                    ", not 1 to " + std::to_string(fullWords));
    value.assign(count, 0);
    for (uint64_t &word : value) {
      int64_t signedWord;
      if (!reader.readSignedVarInt(signedWord, std::string("a word of ") + std::string(what)))
        return false;
      word = static_cast<uint64_t>(signedWord);
    }
    // A zero high word must be left out, so a value has only one valid word count; zero itself
    // keeps its single word.
    if (count > 1 && value.back() == 0)
      return reader.fail(start, std::string(what) + " has a leading zero word");
  }
  // Only a value that uses all its words can have bits beyond the width. For i4 a byte of 0x1F
  // shifted right by 4 leaves 1 and is refused. Widths that are multiples of 64 fill their top
  // word and need no test.
  if (value.size() == fullWords && width % 64 && (value.back() >> (width % 64)) != 0)
    return reader.fail(start, std::string(what) + " does not fit in " + countOf(width, "bit"));
  return true;
}

std::optional<std::string> BuiltinEntryReader::readInteger() {
  uint64_t typeStart = reader.offset();
  std::string typeText;
  if (!readTypeText(typeText, "the integer's type"))
    return std::nullopt;
  std::optional<IntegerTypeInfo> type = parseIntegerType(typeText);
  if (!type) {
    reader.fail(typeStart, "the integer's type " + typeText + " is not an integer or index type");
    return std::nullopt;
  }
  uint64_t valueStart = reader.offset();
  Words value;
  if (!readWideInteger(type->width, value, "the integer's value"))
    return std::nullopt;
  // Only the signless i1 prints as a truth value, and without a type. A set si1 goes on to the
  // numeric path and prints as -1 : si1.
  if (type->width == 1 && type->signedness == Signedness::Signless)
    return value[0] ? "true" : "false";
  // The limit counts the words read, not the type's width, so a small positive value of a very
  // wide type still prints.
  if (value.size() > kMaxDecimalWords) {
    reader.fail(valueStart, "the integer's value is too wide to show in decimal");
    return std::nullopt;
  }
  // Signless and index values print as signed. A set top bit also proves that the highest word is
  // present, which negate needs. The byte 0xFF prints as -1 : i8 but as 255 : ui8.
  bool negative = type->signedness != Signedness::Unsigned && isBitSet(value, type->width - 1);
  std::string text = negative ? "-" + toDecimal(negate(value, type->width)) : toDecimal(value);
  return text + " : " + typeText;
}

std::optional<std::string> BuiltinEntryReader::readFloat() {
  uint64_t typeStart = reader.offset();
  std::string typeText;
  if (!readTypeText(typeText, "the float's type"))
    return std::nullopt;
  uint64_t width = getFloatWidth(typeText);
  if (!width) {
    reader.fail(typeStart, "the float's type " + typeText + " is not a float type");
    return std::nullopt;
  }
  Words bits;
  if (!readWideInteger(width, bits, "the float's bit pattern"))
    return std::nullopt;
  std::string text;
  // Finite f32 and f64 values become decimals: the bits 0x3F800000 print as 1.0 : f32. Infinities,
  // NaNs and the other formats keep their raw bits, so a NaN's payload stays visible. Narrowing to
  // 32 bits loses nothing, since the value was already checked against the width.
  if (typeText == "f32" && std::isfinite(std::bit_cast<float>(static_cast<uint32_t>(bits[0]))))
    text = toShortest(std::bit_cast<float>(static_cast<uint32_t>(bits[0])));
  else if (typeText == "f64" && std::isfinite(std::bit_cast<double>(bits[0])))
    text = toShortest(std::bit_cast<double>(bits[0]));
  else
    text = toBitPattern(bits, width);
  return text + " : " + typeText;
}

std::optional<std::string> BuiltinEntryReader::readDictionary() {
  uint64_t count;
  if (!reader.readCount(count, 2, "the dictionary's entry count"))
    return std::nullopt;
  std::string text = "{";
  std::string_view previousName;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameStart = reader.offset();
    std::string_view name;
    std::string value;
    if (!readString(name, "a dictionary entry's name"))
      return std::nullopt;
    // Strict order also rules out duplicates: a, a fails just as b, a does. The first entry is
    // exempt, as an empty name there would not be greater than the initial empty previousName.
    if (i && !(previousName < name)) {
      reader.fail(nameStart, "dictionary entry names are not in strictly increasing order");
      return std::nullopt;
    }
    if (!readAttributeText(value, "a dictionary entry's value"))
      return std::nullopt;
    if (i)
      text += ", ";
    appendKeywordOrString(text, name);
    text.append(" = ").append(value);
    previousName = name;
  }
  return text + "}";
}

std::optional<std::string> BuiltinEntryReader::readSymbolRef() {
  std::string_view root;
  uint64_t count;
  if (!readString(root, "the symbol's root") ||
      !reader.readCount(count, 1, "the symbol's nested reference count"))
    return std::nullopt;
  // Each part is quoted on its own where needed, giving forms such as @root::@nested or
  // @root::@"a-b". A count of 0 leaves just the root.
  std::string text = "@";
  appendKeywordOrString(text, root);
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view nested;
    if (!readString(nested, "a nested symbol reference"))
      return std::nullopt;
    text += "::@";
    appendKeywordOrString(text, nested);
  }
  return text;
}

std::optional<std::string> BuiltinEntryReader::readDenseResource() {
  uint64_t start = reader.offset();
  uint64_t number;
  if (!reader.readVarInt(number, "the resource handle"))
    return std::nullopt;
  // Handles number the entries of the dialect resource groups, in file order.
  const BytecodeFile &file = context.file();
  std::optional<std::string_view> key;
  // Subtracts the size of each dialect group that is passed. With groups of 3 and 2 entries,
  // handle 4 becomes 1 and selects the second entry of the second group.
  uint64_t remaining = number;
  for (const ResourceGroup &group : file.resourceGroups) {
    // External groups take no handle numbers; counting them would shift all later handles.
    if (group.external)
      continue;
    if (remaining < group.entries.size()) {
      // Groups of other dialects still use up numbers, but a handle that lands in one leaves key
      // empty and fails below, as does a handle past the last group.
      if (file.dialectName(group.key) == kBuiltinDialect)
        key = file.string(group.entries[remaining].keyIndex);
      break;
    }
    remaining -= group.entries.size();
  }
  if (!key) {
    reader.fail(start, "the resource handle (" + std::to_string(number) +
                           ") names no resource of the builtin dialect");
    return std::nullopt;
  }
  std::string typeText;
  if (!readTypeText(typeText, "the resource's type"))
    return std::nullopt;
  std::string text = "dense_resource<";
  appendKeywordOrString(text, *key);
  return text + "> : " + typeText;
}

std::optional<std::string> BuiltinEntryReader::readFusedLoc() {
  uint64_t start = reader.offset();
  uint64_t metadata;
  if (!reader.readVarInt(metadata, "the fused location's metadata"))
    return std::nullopt;
  std::string text = "loc(fused";
  if (metadata != 0) {
    // A present attribute is its number with a set flag bit; absent is 0.
    if (!(metadata & 1)) {
      reader.fail(start, "the fused location's metadata is neither absent nor an attribute");
      return std::nullopt;
    }
    // Dropping the flag bit gives the attribute number: 7 means attribute 3. The value 1 means
    // attribute 0, which the flag keeps apart from absent.
    uint64_t index = metadata >> 1;
    // This reference was read as a plain varint because of its flag, so its range must be checked
    // here before the lookup.
    if (!reader.checkIndex(start, index, context.file().attributes.size(),
                           "the fused location's metadata", "attribute"))
      return std::nullopt;
    std::optional<std::string> metadataText = context.attributeText(index);
    if (!metadataText) {
      reader.fail(start, "the fused location's metadata (attribute " + std::to_string(index) +
                             ") has no text");
      return std::nullopt;
    }
    text.append("<").append(*metadataText).append(">");
  }
  uint64_t count;
  if (!reader.readCount(count, 1, "the fused location's location count"))
    return std::nullopt;
  // Only the bodies are joined, so the result has a single outer loc( even when locations nest:
  // loc(fused["a":1:2, "b":3:4]).
  text += '[';
  for (uint64_t i = 0; i < count; ++i) {
    std::string body;
    if (!readLocationBody(body, "a fused location"))
      return std::nullopt;
    if (i)
      text += ", ";
    text += body;
  }
  return text + "])";
}

std::optional<std::string> BuiltinEntryReader::readAttribute() {
  uint64_t start = reader.offset();
  uint64_t code;
  if (!reader.readVarInt(code, "the attribute code"))
    return std::nullopt;
  // The codes are part of the encoding, so a case must keep its number and the order of its reads.
  switch (code) {
  case 0: {
    std::string_view value;
    if (!readString(value, "the string"))
      return std::nullopt;
    std::string text;
    appendEscaped(text, value);
    return text;
  }
  case 1:
    return readInteger();
  case 2:
    return readFloat();
  case 3:
    return "unit";
  case 4: {
    uint64_t count;
    if (!reader.readCount(count, 1, "the array's element count"))
      return std::nullopt;
    std::string text = "[";
    for (uint64_t i = 0; i < count; ++i) {
      std::string element;
      if (!readAttributeText(element, "an array element"))
        return std::nullopt;
      if (i)
        text += ", ";
      text += element;
    }
    return text + "]";
  }
  case 5:
    return readDictionary();
  case 6: {
    std::string type;
    if (!readTypeText(type, "the type"))
      return std::nullopt;
    return "type(" + type + ")";
  }
  case 7:
    return readSymbolRef();
  case 8:
    return readDenseResource();
  case 9:
    return "loc(unknown)";
  case 10: {
    std::string_view fileName;
    uint64_t line, column;
    if (!readString(fileName, "the location's file") ||
        !reader.readVarInt(line, "the location's line") ||
        !reader.readVarInt(column, "the location's column"))
      return std::nullopt;
    // The varints are read into 64 bits, so larger numbers can arrive; 4294967295 is the highest
    // line or column accepted.
    if (line > std::numeric_limits<uint32_t>::max() ||
        column > std::numeric_limits<uint32_t>::max()) {
      reader.fail(start, "the location's line or column does not fit in 32 bits");
      return std::nullopt;
    }
    std::string text = "loc(";
    appendEscaped(text, fileName);
    return text + ":" + std::to_string(line) + ":" + std::to_string(column) + ")";
  }
  case 11: {
    std::string_view name;
    std::string child;
    if (!readString(name, "the location's name") ||
        !readLocationBody(child, "the location's child"))
      return std::nullopt;
    // A name location without a child is written with the unknown one.
    std::string text = "loc(";
    appendEscaped(text, name);
    if (child != "unknown")
      text.append("(").append(child).append(")");
    return text + ")";
  }
  case 12: {
    std::string callee, caller;
    if (!readLocationBody(callee, "the callee location") ||
        !readLocationBody(caller, "the caller location"))
      return std::nullopt;
    return "loc(callsite(" + callee + " at " + caller + "))";
  }
  case 13:
    return readFusedLoc();
  }
  // The layout after an unknown code cannot be known, so the entry fails instead of being shown in
  // part.
  reader.fail(start, "unknown builtin attribute code " + std::to_string(code));
  return std::nullopt;
}

std::optional<std::string> BuiltinEntryReader::readFunctionType() {
  uint64_t inputCount, resultCount;
  std::string inputs, results;
  // Short-circuiting keeps the four reads in field order, inputs before results, and stops at the
  // first one that fails.
  if (!reader.readCount(inputCount, 1, "the function's input count") ||
      !readTypeList(inputCount, inputs, "a function input") ||
      !reader.readCount(resultCount, 1, "the function's result count") ||
      !readTypeList(resultCount, results, "a function result"))
    return std::nullopt;
  // One result goes without parentheses unless it is a function type itself,
  // the only type whose text starts with one.
  if (resultCount != 1 || results.starts_with('('))
    results = "(" + results + ")";
  // A result count of 0 gets parentheses as well, so a function with no inputs and no results
  // prints as () -> ().
  return "(" + inputs + ") -> " + results;
}

std::optional<std::string> BuiltinEntryReader::readType() {
  // Ordered by type code, starting at 1 for index. Integer and float attributes recognise their
  // type by its text, so these spellings must match those in parseIntegerType and getFloatWidth.
  static constexpr std::string_view kSingletonNames[] = {"index", "none", "f16", "bf16",
                                                         "f32",   "f64",  "f80", "f128"};
  uint64_t start = reader.offset();
  uint64_t code;
  if (!reader.readVarInt(code, "the type code"))
    return std::nullopt;
  if (code >= 1 && code <= 8)
    return std::string(kSingletonNames[code - 1]);
  switch (code) {
  case 0: {
    uint64_t fieldStart = reader.offset();
    uint64_t field;
    if (!reader.readVarInt(field, "the integer type's width and signedness"))
      return std::nullopt;
    // The low two bits hold the signedness and the rest the width: 130 splits into width 32 and
    // signedness 2, which prints as ui32.
    uint64_t width = field >> 2;
    uint64_t signedness = field & 3;
    // Signedness 3 has to be refused before the lookup below, because kPrefixes has only three
    // entries.
    if (width == 0 || width > kMaxIntegerWidth || signedness == 3) {
      reader.fail(fieldStart, "the integer type's width " + std::to_string(width) +
                                  " or signedness " + std::to_string(signedness) +
                                  " is out of range");
      return std::nullopt;
    }
    static constexpr std::string_view kPrefixes[] = {"i", "si", "ui"};
    return std::string(kPrefixes[signedness]) + std::to_string(width);
  }
  case 9: {
    uint64_t count;
    std::string elements;
    if (!reader.readCount(count, 1, "the tuple's element count") ||
        !readTypeList(count, elements, "a tuple element"))
      return std::nullopt;
    return "tuple<" + elements + ">";
  }
  case 10:
    return readFunctionType();
  }
  reader.fail(start, "unknown builtin type code " + std::to_string(code));
  return std::nullopt;
}

} // namespace

std::optional<std::string> decodeBuiltinEntry(EntryKind kind, ByteReader &reader,
                                              CustomEntryContext &context) {
  BuiltinEntryReader entryReader(reader, context);
  // The reader must stand at the entry's code. Any kind other than an attribute is read as a type.
  return kind == EntryKind::Attribute ? entryReader.readAttribute() : entryReader.readType();
}

} // namespace quor::tool
