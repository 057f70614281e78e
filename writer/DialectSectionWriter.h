#ifndef QUOR_WRITER_DIALECTSECTIONWRITER_H
#define QUOR_WRITER_DIALECTSECTIONWRITER_H

#include "writer/InternalHeader.h"

namespace quor::bytecode::detail {

class EncodingEmitter;
struct WriteContext;

/// Appends the dialect section: every dialect with its version record, then
/// the operation names in dialect runs. Two names that would be stored alike
/// are recorded as a failure.
void writeDialectSection(const WriteContext &context, EncodingEmitter &emitter);

} // namespace quor::bytecode::detail

#endif
