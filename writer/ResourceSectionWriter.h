#ifndef QUOR_WRITER_RESOURCESECTIONWRITER_H
#define QUOR_WRITER_RESOURCESECTIONWRITER_H

#include "writer/InternalHeader.h"

namespace quor {
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

class EncodingEmitter;
struct WriteContext;

/// Appends the resource sections: one group per configured printer, then
/// one per dialect with resources, in the order of the resource numbers.
void writeResourceSection(const WriteContext &context, Operation *root, EncodingEmitter &emitter);

} // namespace quor::bytecode::detail

#endif
