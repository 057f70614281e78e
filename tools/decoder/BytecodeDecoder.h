#ifndef QUOR_TOOLS_DECODER_BYTECODEDECODER_H
#define QUOR_TOOLS_DECODER_BYTECODEDECODER_H

#include "BytecodeFile.h"
#include "CustomEntryDecoder.h"
#include "DecodeError.h"
#include "IRVisitor.h"

#include "bytes/FieldLog.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace quor::tool {

struct DecodeOptions {
  /// Decoders for custom attribute and type entries; none when null.
  const CustomEntryDecoderRegistry *customEntryDecoders = nullptr;
  /// Receives every field read, in the order of reading; none when null.
  bytes::FieldLog *fieldLog = nullptr;
  /// Without it the IR is checked in full but no record of it is kept:
  /// `operations`, `regions`, `blocks` and their pools stay empty, and
  /// visitIR hands the records over later.
  bool keepIR = true;
};

/// The decoded file, or why it is malformed.
class DecodeResult {
public:
  DecodeResult(BytecodeFile file) : value(std::move(file)) {}
  DecodeResult(DecodeError error) : value(std::move(error)) {}

  explicit operator bool() const { return std::holds_alternative<BytecodeFile>(value); }
  BytecodeFile &operator*() { return std::get<BytecodeFile>(value); }
  const BytecodeFile &operator*() const { return std::get<BytecodeFile>(value); }
  BytecodeFile *operator->() { return &std::get<BytecodeFile>(value); }
  const BytecodeFile *operator->() const { return &std::get<BytecodeFile>(value); }
  const DecodeError &error() const { return std::get<DecodeError>(value); }

private:
  std::variant<BytecodeFile, DecodeError> value;
};

/// Decodes a whole bytecode file, checking every field against the format
/// and every count and length against the bytes that remain, so any input
/// is safe to pass. Nested regions are decoded with an explicit stack. The
/// file keeps a copy of `bytes`. Memory grows linearly with the input:
/// typical IR takes 5 to 9 bytes of model per input byte, and no input more
/// than about 40 (a file made of nothing but empty blocks, one byte each).
/// Sections other than the resource data must be smaller than 4 GiB.
DecodeResult decodeBytecode(std::span<const uint8_t> bytes, const DecodeOptions &options = {});
DecodeResult decodeBytecode(std::string_view bytes, const DecodeOptions &options = {});
/// The same, without a copy: the file refers to `bytes`, which must outlive
/// it and every copy of it.
DecodeResult decodeBytecodeInPlace(std::span<const uint8_t> bytes,
                                   const DecodeOptions &options = {});
/// Decodes the IR of a file that was decoded without keeping it once more,
/// handing each record to `visitor` as it comes: the memory of the IR is
/// then that of its depth. Fails only for a file that did not decode.
bool visitIR(BytecodeFile &file, IRVisitor &visitor);

} // namespace quor::tool

#endif
