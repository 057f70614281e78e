#ifndef QUOR_BENCH_READBENCHMARKS_H
#define QUOR_BENCH_READBENCHMARKS_H

#include "generators/IRGenerators.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quor::bench {

// The ways back from a file to IR. Each iteration starts from a fresh
// context, as reading one file in a new process does; building the context
// and destroying the IR are not timed.

/// A full read of the written file.
void runRead(benchmark::State &state, gen::Shape shape, uint64_t n);
/// A read of the written file that leaves the bodies of isolated operations
/// unread, next to `runRead` of the same file.
void runReadLazy(benchmark::State &state, gen::Shape shape, uint64_t n);
/// Parsing the IR's text with the tool's parser, the alternative to reading
/// its bytecode; its speed also in MB of text per second.
void runParse(benchmark::State &state, gen::Shape shape, uint64_t n);

} // namespace quor::bench

#endif
