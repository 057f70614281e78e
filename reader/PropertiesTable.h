#ifndef QUOR_READER_PROPERTIESTABLE_H
#define QUOR_READER_PROPERTIESTABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "reader/FileSpan.h"

#include <vector>

namespace quor::bytecode::reader {

/// The property blobs of section 8, each kept unread until an operation
/// refers to it.
class PropertiesTable {
public:
  bool read(bytes::ByteReader &content);

  size_t size() const { return blobs.size(); }
  const FileSpan &operator[](size_t index) const { return blobs[index]; }

private:
  std::vector<FileSpan> blobs;
};

} // namespace quor::bytecode::reader

#endif
