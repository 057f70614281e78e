#ifndef QUOR_WRITER_ATTRTYPESECTIONWRITER_H
#define QUOR_WRITER_ATTRTYPESECTIONWRITER_H

#include "writer/InternalHeader.h"

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::bytecode::detail {

class EncodingEmitter;
struct WriteContext;

/// Appends the attribute and type sections: the sizes of the entries in
/// dialect runs, then their encodings. An entry that no encoder takes is
/// printed in the text form of `irContext`.
void writeAttrTypeSection(const WriteContext &context, QuorContext *irContext,
                          EncodingEmitter &emitter);

} // namespace quor::bytecode::detail

#endif
