// Speed and memory of the writer against its floors and its alternative:
// one walk over the IR (the least any writer must do), one memcpy of a blob,
// and the host printer writing the same IR as text; and of the reader next
// to the host parser reading that text.
//
//   quor_writer_benchmarks [--sizes=full|quick|smoke] [benchmark flags...]
#include "BenchmarkSupport.h"
#include "CompressedSizes.h"
#include "GeneratedInput.h"
#include "HeapCounter.h"
#include "ReadBenchmarks.h"

#include "generators/IRGenerators.h"
#include "numbering/IRNumberingState.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Operation.h"
#include "yolt/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quor;
using bench::CompressedSizes;
using bench::countBytes;
using bench::countOperations;
using bench::GeneratedInput;
using bench::kProducer;
using bench::prepare;
using gen::Shape;

namespace {

enum class SizeSet { Full, Quick, Smoke };

std::vector<uint64_t> getSizes(Shape shape, SizeSet set) {
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  switch (set) {
  case SizeSet::Full:
    if (shape == Shape::Flat)
      return {10'000, 100'000, 1'000'000, 10'000'000};
    // The shapes whose cost per operation may grow with size run at two.
    if (shape == Shape::Nested || shape == Shape::Attrs)
      return {100'000, 1'000'000};
    return {shape == Shape::Blob ? kGiB : 1'000'000};
  case SizeSet::Quick:
    if (shape == Shape::Flat)
      return {10'000, 100'000};
    return {shape == Shape::Blob ? kGiB / 16 : 100'000};
  case SizeSet::Smoke:
    return {shape == Shape::Blob ? uint64_t(1) << 20 : 1'000};
  }
  return {};
}

/// Reads every operation, operand, result and attribute handle once.
uintptr_t walkIR(Operation *root) {
  uintptr_t sum = 0;
  auto add = [&](const void *pointer) { sum += reinterpret_cast<uintptr_t>(pointer); };
  root->walk([&](Operation *op) {
    add(op->getName().getAsOpaquePointer());
    add(op->getLoc().getAsOpaquePointer());
    for (Value operand : op->getOperands())
      add(operand.getAsOpaquePointer());
    for (Value result : op->getResults())
      add(result.getType().getAsOpaquePointer());
    for (const NamedAttribute &attr : op->getAttrs()) {
      add(attr.getName().getAsOpaquePointer());
      add(attr.getValue().getAsOpaquePointer());
    }
  });
  return sum;
}

void runWalk(benchmark::State &state, Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(walkIR(input->getRoot()));
  countOperations(state, input->getSize());
}

void runNumber(benchmark::State &state, Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  BytecodeWriterConfig config(kProducer);
  for (auto _ : state) {
    bytecode::detail::IRNumberingState numbering(input->getRoot(), config);
    benchmark::DoNotOptimize(&numbering);
  }
  countOperations(state, input->getSize());
}

void runWrite(benchmark::State &state, Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  BytecodeWriterConfig config(kProducer);

  // The heap of one call, its output included: the stream starts empty.
  // The timed writes then reuse the buffer that this call filled, as a tool
  // writing file after file would, so that they measure the writer rather
  // than the page faults of a new buffer.
  std::vector<char> output;
  uint64_t peakHeap, numAllocations;
  {
    bench::HeapCounter heap;
    yolt::raw_vector_ostream os(output);
    if (failed(writeBytecodeToFile(input->getRoot(), os, config))) {
      state.SkipWithError("the write failed");
      return;
    }
    peakHeap = heap.getPeakBytes();
    numAllocations = heap.getNumAllocations();
  }
  uint64_t fileBytes = output.size();
  for (auto _ : state) {
    output.clear();
    yolt::raw_vector_ostream os(output);
    benchmark::DoNotOptimize(writeBytecodeToFile(input->getRoot(), os, config));
    benchmark::ClobberMemory();
  }
  countOperations(state, input->getSize());
  countBytes(state, fileBytes);
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.counters["peak_heap_bytes"] = static_cast<double>(peakHeap);
  state.counters["heap_allocations"] = static_cast<double>(numAllocations);
  // A blob of random bytes says nothing about compression, and takes long.
  if (shape != Shape::Blob)
    if (std::optional<CompressedSizes> compressed = input->getCompressedFileSizes())
      bench::countCompressedSizes(state, *compressed);
}

void runPrintText(benchmark::State &state, Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  const GeneratedInput::TextSizes &sizes = input->getTextSizes();
  // As for the writes, the timed prints reuse a buffer already filled once.
  std::string text;
  {
    yolt::raw_string_ostream os(text);
    input->getRoot()->print(os);
  }
  for (auto _ : state) {
    text.clear();
    yolt::raw_string_ostream os(text);
    input->getRoot()->print(os);
    benchmark::ClobberMemory();
  }
  countOperations(state, input->getSize());
  countBytes(state, sizes.textBytes);
  state.counters["text_bytes"] = static_cast<double>(sizes.textBytes);
  bench::countCompressedSizes(state, sizes.compressed);
}

void runMemcpy(benchmark::State &state, Shape shape, uint64_t n) {
  GeneratedInput *input = prepare(state, shape, n);
  if (!input)
    return;
  std::optional<ArrayRef<char>> blob = input->getBlob();
  if (!blob || blob->empty()) {
    state.SkipWithError("the IR has no blob");
    return;
  }
  // The least that any writer into a vector-backed stream must do: copy the
  // blob to where the file holds it, in a buffer filled once before. Where
  // the destination falls within a page changes the speed of a large copy
  // several times over, so the floor copies to that very address.
  std::vector<char> output;
  yolt::raw_vector_ostream os(output);
  BytecodeWriterConfig config(kProducer);
  if (failed(writeBytecodeToFile(input->getRoot(), os, config))) {
    state.SkipWithError("the write failed");
    return;
  }
  auto found = std::search(output.begin(), output.end(), blob->begin(), blob->end());
  if (found == output.end()) {
    state.SkipWithError("the file does not hold the blob");
    return;
  }
  char *target = &*found;
  for (auto _ : state) {
    std::memcpy(target, blob->data(), blob->size());
    benchmark::ClobberMemory();
  }
  countBytes(state, blob->size());
}

void registerBenchmarks(SizeSet set) {
  using Runner = void (*)(benchmark::State &, Shape, uint64_t);
  for (Shape shape : gen::kAllShapes) {
    bool isBlob = shape == Shape::Blob;
    for (uint64_t n : getSizes(shape, set)) {
      std::string suffix = "/" + gen::getShapeName(shape).str() + "/" + std::to_string(n);
      // The benchmarks of one input run back to back, so it is generated once.
      std::vector<std::pair<const char *, Runner>> runners;
      if (!isBlob)
        runners.insert(runners.end(), {{"BM_Walk", runWalk}, {"BM_Number", runNumber}});
      runners.push_back({"BM_Write", runWrite});
      if (isBlob)
        runners.push_back({"BM_Memcpy", runMemcpy});
      else
        runners.insert(runners.end(),
                       {{"BM_PrintText", runPrintText}, {"BM_Parse", bench::runParse}});
      runners.push_back({"BM_Read", bench::runRead});
      if (shape == Shape::Nested || shape == Shape::Functions)
        runners.push_back({"BM_ReadLazy", bench::runReadLazy});
      for (auto [name, runner] : runners)
        benchmark::RegisterBenchmark((name + suffix).c_str(), runner, shape, n)
            ->Unit(n >= 1'000'000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  SizeSet set = SizeSet::Full;
  int kept = 1;
  for (int i = 1; i != argc; ++i) {
    StringRef arg(argv[i]);
    if (!arg.starts_with("--sizes=")) {
      argv[kept++] = argv[i];
      continue;
    }
    StringRef value = arg.drop_front(std::strlen("--sizes="));
    if (value == "full")
      set = SizeSet::Full;
    else if (value == "quick")
      set = SizeSet::Quick;
    else if (value == "smoke")
      set = SizeSet::Smoke;
    else {
      std::fprintf(stderr, "error: unknown size set '%s' (expected full, quick or smoke)\n",
                   value.str().c_str());
      return 2;
    }
  }
  argc = kept;

  registerBenchmarks(set);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GeneratedInput::release();
  return 0;
}
