#!/usr/bin/env bash
# Builds the benchmarks in a release configuration, runs them once and prints
# the machine and the performance tables in Markdown.
#
#   bench/report.sh [--quick | --smoke] [--repetitions N] [--json FILE] [-- BENCHMARK-FLAGS...]
#   bench/report.sh --tool [--megabytes M] [--repetitions N]
#
#   --quick          flat at 10^4 and 10^5, the other IR shapes at 10^5, a 64 MiB blob
#   --smoke          every shape at its smallest size, for checking that all runs
#   --repetitions N  run each benchmark N times and report the medians (default 3,
#                    1 with --smoke); a shared machine varies by tens of percent
#   --json FILE      keep the raw results in FILE
#   --tool           time quor-bytecode write, print, format and verify end to end
#                    on generated texts of each shape, with their peak memory
#   --megabytes M    the size of each text for --tool (default 100)
#   --               pass the rest to the benchmark binary (--benchmark_filter=...)
# The build goes to build-bench, or to $QUOR_BENCH_BUILD when set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOR_BENCH_BUILD:-$root/build-bench}

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; }

sizes=full
repetitions=""
json=""
tool=0
megabytes=100
extra=()
while (($#)); do
  case "$1" in
  --quick) sizes=quick ;;
  --smoke) sizes=smoke ;;
  --repetitions)
    (($# >= 2)) && [[ $2 =~ ^[1-9][0-9]*$ ]] ||
      { echo "error: --repetitions needs a positive count" >&2; exit 2; }
    repetitions=$2
    shift
    ;;
  --tool) tool=1 ;;
  --megabytes)
    (($# >= 2)) && [[ $2 =~ ^[1-9][0-9]*$ ]] ||
      { echo "error: --megabytes needs a positive size" >&2; exit 2; }
    megabytes=$2
    shift
    ;;
  --json)
    (($# >= 2)) || { echo "error: --json needs a file name" >&2; exit 2; }
    json=$2
    shift
    ;;
  --) shift; extra=("$@"); break ;;
  -h | --help) usage; exit 0 ;;
  *) echo "error: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

((tool)) && [[ -n $json || ${#extra[@]} -ne 0 || $sizes != full ]] &&
  { echo "error: --tool takes only --megabytes and --repetitions" >&2; exit 2; }

machine() {
  local cpu compiler
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  compiler=$(c++ --version | head -n1)
  echo "Machine: $cpu, $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) memory;" \
    "$(uname -sr); $compiler; $(date -u +%Y-%m-%d)."
  echo
}

# The benchmark libraries (Google Benchmark, zlib, zstd) are on the test list.
mapfile -t packages < <(cat "$root/scripts/packages-build.txt" "$root/scripts/packages-test.txt")
"$root/scripts/ensure-packages.sh" "${packages[@]}"

# The tool is configured in both modes, so that switching modes does not
# reconfigure the build; each mode builds only its own targets.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_BUILD_BENCH=ON \
  -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_TOOLS=ON >/dev/null
jobs=$(nproc)
((jobs > 6)) && jobs=6
if [[ -z $repetitions ]]; then
  repetitions=3
  [[ $sizes == smoke ]] && repetitions=1
fi

if ((tool)); then
  cmake --build "$build" --target quor-bytecode quor_shape_text -j "$jobs" >/dev/null
  machine
  exec python3 "$root/bench/tool_report.py" "$build/tools/quor-bytecode" \
    "$build/bench/quor_shape_text" "$build" "$megabytes" "$repetitions"
fi

cmake --build "$build" --target quor_writer_benchmarks -j "$jobs" >/dev/null

if [[ -z $json ]]; then
  json=$(mktemp --suffix=.json)
  trap 'rm -f "$json"' EXIT
fi
repeat=()
((repetitions > 1)) &&
  repeat=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true)
# Progress goes to standard error; the results go to the JSON file.
"$build/bench/quor_writer_benchmarks" --sizes="$sizes" --benchmark_out="$json" \
  --benchmark_out_format=json "${repeat[@]}" "${extra[@]}" >&2

machine
python3 "$root/bench/report_table.py" "$json"
