#ifndef QUOR_WRITER_INTERNALHEADER_H
#define QUOR_WRITER_INTERNALHEADER_H

// Included first by every header of writer/ and numbering/. These headers are
// the writer library's own: its objects, and the tests and benchmarks that
// link those objects, are built with QUOR_BYTECODE_WRITER_INTERNALS; anything
// else reaches the writer through quor/Bytecode/BytecodeWriter.h.
#ifndef QUOR_BYTECODE_WRITER_INTERNALS
#error "internal header of the bytecode writer; include quor/Bytecode/BytecodeWriter.h instead"
#endif

#endif
