#ifndef QUOR_READER_BUILTINENTRIES_H
#define QUOR_READER_BUILTINENTRIES_H

#include "reader/InternalHeader.h"

#include "reader/FileSpan.h"

namespace quor::bytecode::reader {

class FileState;

/// Reads the builtin entries that files hold most, straight from their
/// bytes rather than through the dialect's reader and its virtual calls:
/// file-line-column and unknown locations and strings among attributes,
/// integer types among types. Anything else, and any entry whose bytes are
/// not exactly as the builtin dialect writes them, gives null and reports
/// nothing, so that the dialect's reader reads it and reports what is wrong.
const void *readCommonBuiltinAttribute(FileState &file, const FileSpan &entry);
const void *readCommonBuiltinType(FileState &file, const FileSpan &entry);

} // namespace quor::bytecode::reader

#endif
