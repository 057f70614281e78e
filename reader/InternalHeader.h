#ifndef QUOR_READER_INTERNALHEADER_H
#define QUOR_READER_INTERNALHEADER_H

// Included first by every header of reader/ except the byte cursor, which
// the decoder shares. These headers are the reader library's own: its
// objects, and the tests and fuzzers that link those objects, are built with
// QUOR_BYTECODE_READER_INTERNALS; anything else reaches the reader through
// quor/Bytecode/BytecodeReader.h.
#ifndef QUOR_BYTECODE_READER_INTERNALS
#error "internal header of the bytecode reader; include quor/Bytecode/BytecodeReader.h instead"
#endif

#endif
