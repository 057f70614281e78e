#ifndef QUOR_BYTECODE_EXPORT_H
#define QUOR_BYTECODE_EXPORT_H

// The writer and reader libraries hide every symbol by default; these mark the
// public ones.
#define QUOR_BYTECODE_EXPORT __attribute__((visibility("default")))
#define QUOR_BYTECODE_READER_EXPORT __attribute__((visibility("default")))

#endif
