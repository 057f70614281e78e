/*
 * Times turning bytecode or text back into IR. The input is prepared outside the loop, then
 * `timeReads` runs a callback once per iteration with a new context, switching the timer off
 * around the setup and the teardown. The callback pauses the timer after reading, while its own
 * locals are still alive, and `timeReads` resumes it once the context is gone. The full and lazy
 * reads share one path and differ in a single config flag.
 */
#include "ReadBenchmarks.h"

#include "BenchmarkSupport.h"
#include "GeneratedInput.h"

#include "generators/GeneratorDialect.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <memory>
#include <string>

namespace quor::bench {

namespace {

std::unique_ptr<QuorContext> makeContext() {
  auto context = std::make_unique<QuorContext>();
  // Loaded while the timer is paused, so the dialect's setup is not part of the figures.
  context->getOrLoadDialect<gen::GeneratorDialect>();
  return context;
}

/// Times `read` from a fresh context on each iteration. `read` returns
/// whether it succeeded, with the timing paused before it destroys what it
/// made.
template <class ReadFn> void timeReads(benchmark::State &state, ReadFn read) {
  for (auto _ : state) {
    state.PauseTiming();
    bool ok;
    {
      std::unique_ptr<QuorContext> context = makeContext();
      state.ResumeTiming();
      // `read` has to pause the timer exactly once, on success and failure alike, because the
      // resume below follows on both paths.
      ok = read(*context);
    }
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the input could not be read back");
      break;
    }
  }
}

/// Reads `file` in full or lazily. The file outlives the IR, so blobs are
/// referred to where they are.
bool readFile(QuorContext &context, benchmark::State &state, ArrayRef<char> file, bool lazy) {
  BytecodeReaderConfig config(&context);
  config.setBufferOutlivesIR();
  config.setLazyLoading(lazy);
  BytecodeReader reader(file, config);
  OwningOpRef<> root = reader.read();
  state.PauseTiming();
  return static_cast<bool>(root);
}

void runReadOf(benchmark::State &state, gen::Shape shape, uint64_t n, bool lazy) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  // The file is written here if no earlier benchmark of this input did so, which keeps the write
  // out of the timed loop.
  std::optional<ArrayRef<char>> file = input->getBytecode();
  if (!file) {
    state.SkipWithError("the write failed");
    return;
  }
  timeReads(state, [&](QuorContext &context) { return readFile(context, state, *file, lazy); });
  countOperations(state, input->getSize());
  countBytes(state, file->size());
  state.counters["file_bytes"] = static_cast<double>(file->size());
}

} // namespace

void runRead(benchmark::State &state, gen::Shape shape, uint64_t n) {
  runReadOf(state, shape, n, /*lazy=*/false);
}

void runReadLazy(benchmark::State &state, gen::Shape shape, uint64_t n) {
  runReadOf(state, shape, n, /*lazy=*/true);
}

void runParse(benchmark::State &state, gen::Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  std::string text;
  {
    yolt::raw_string_ostream os(text);
    input->getRoot()->print(os);
  }
  timeReads(state, [&](QuorContext &context) {
    OwningOpRef<> root = parseSourceString(text, &context, "bench.quor");
    state.PauseTiming();
    return static_cast<bool>(root);
  });
  countOperations(state, input->getSize());
  countBytes(state, text.size());
  state.counters["text_bytes"] = static_cast<double>(text.size());
  // The counter is multiplied by the iterations and divided by the time: a text of 5,000,000 bytes
  // counts as 5, so 100 iterations in 2 seconds report 250 MB per second.
  state.counters["MB_per_second"] = benchmark::Counter(
      static_cast<double>(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace quor::bench
