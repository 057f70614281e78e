#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   fuzz/ci-run.sh [seconds per fuzzer, default 60] [build dir]
# Seeds come from fuzz/corpus/<fuzzer>/ plus fresh ones from fuzz_seed_writer
# (fuzz_read starts from the bytecode files of fuzz_dump);
# the corpus grows in the build dir, never in the source tree. A finding
# leaves its input in <build dir>/findings/ and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUOR_FUZZ=ON \
  -DQUOR_WERROR=ON -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target fuzz_parse fuzz_dump fuzz_write fuzz_read fuzz_seed_writer

rm -rf "$build/seeds"
"$build/fuzz/fuzz_seed_writer" "$build/seeds"
mkdir -p "$build/findings"

status=0
for fuzzer in fuzz_parse fuzz_dump fuzz_write fuzz_read; do
  corpus="$build/corpus/$fuzzer"
  mkdir -p "$corpus"
  seeds=$fuzzer
  [[ $fuzzer == fuzz_read ]] && seeds=fuzz_dump
  cp -n "$root/fuzz/corpus/$seeds/"* "$build/seeds/$seeds/"* "$corpus/" 2>/dev/null || true
  # Text needs room for nesting; random IR grows with its input.
  case $fuzzer in
    fuzz_parse) extra=(-dict="$root/fuzz/text.dict" -max_len=16384) ;;
    fuzz_dump | fuzz_read) extra=(-max_len=16384) ;;
    fuzz_write) extra=(-max_len=4096) ;;
  esac
  echo "== $fuzzer for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    "$build/fuzz/$fuzzer" "${extra[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -seed="${QUOR_FUZZ_SEED:-1}" -timeout=10 -print_final_stats=1 -artifact_prefix="$build/findings/$fuzzer-" \
      "$corpus" 2>"$build/$fuzzer.log"; then
    echo "$fuzzer: finding, see $build/$fuzzer.log and $build/findings/"
    # The check's own message first: the input it prints may be long.
    grep -m 1 -A 20 '^fuzz finding:' "$build/$fuzzer.log" || true
    echo "..."
    tail -n 40 "$build/$fuzzer.log"
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE' "$build/$fuzzer.log" || true
done
exit $status
