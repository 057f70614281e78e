#ifndef QUOR_BYTECODE_EXPORT_H
#define QUOR_BYTECODE_EXPORT_H

// The writer library hides every symbol by default; this marks the public ones.
#define QUOR_BYTECODE_EXPORT __attribute__((visibility("default")))

#endif
