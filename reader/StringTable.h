#ifndef QUOR_READER_STRINGTABLE_H
#define QUOR_READER_STRINGTABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Support.h"

#include <vector>

namespace quor::bytecode::reader {

/// The strings of section 0, as views into the buffer.
class StringTable {
public:
  /// Reads the section; false after reporting to the reader's error slot.
  bool read(bytes::ByteReader &content);

  size_t size() const { return strings.size(); }
  StringRef operator[](size_t index) const { return strings[index]; }

  /// Reads a string index and gives its string.
  bool readString(bytes::ByteReader &reader, StringRef &result, std::string_view what) const {
    uint64_t index;
    if (!reader.readIndex(index, strings.size(), what, "string"))
      return false;
    result = strings[index];
    return true;
  }
  /// Reads a string index and gives the StringAttr of its string in
  /// `context`, made on the string's first use.
  bool readStringAttr(bytes::ByteReader &reader, QuorContext *context, StringAttr &result,
                      std::string_view what) {
    uint64_t index;
    if (!reader.readIndex(index, strings.size(), what, "string"))
      return false;
    result = getStringAttr(index, context);
    return true;
  }
  /// The StringAttr of string `index`, which must be in range.
  StringAttr getStringAttr(size_t index, QuorContext *context) {
    StringAttr &attr = attrs[index];
    if (!attr)
      attr = StringAttr::get(context, strings[index]);
    return attr;
  }

private:
  std::vector<StringRef> strings;
  std::vector<StringAttr> attrs;
};

} // namespace quor::bytecode::reader

#endif
