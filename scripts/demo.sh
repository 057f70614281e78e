#!/usr/bin/env bash
# Builds what the demo needs and runs it: the example programs build a small
# module through the C++ API, write it as bytecode and read it back; then the
# command-line tool writes one of the textual examples and dumps the result.
#   scripts/demo.sh [build-dir]     (default: build; the tool lands in
#                                    build-dir/tools/quor-bytecode)
# It installs only the packages the build needs (scripts/packages-build.txt)
# and builds no tests; scripts/test.sh adds the rest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" $(cat "$root/scripts/packages-build.txt")

build=${1:-$root/build}
echo "== building the library, the examples and the tool in $build"
cmake -S "$root" -B "$build" -G Ninja -DQUOR_BUILD_TESTS=OFF >/dev/null
# Ninja's one-line progress shows that the build moves; only errors stay.
cmake --build "$build" --target write_module write_and_read quor-bytecode
out=$root/out
mkdir -p "$out"

echo "== examples/write_and_read: write a module to memory and read it back"
"$build/examples/write_and_read"
echo

echo "== examples/write_module: IR built through the C++ API"
"$build/examples/write_module" "$out/example.qbc"
"$build/tools/quor-bytecode" dump --sections "$out/example.qbc"

echo
echo "== quor-bytecode write examples/control-flow.quor"
"$build/tools/quor-bytecode" write "$root/examples/control-flow.quor" -o "$out/control-flow.qbc" --stats
"$build/tools/quor-bytecode" dump "$out/control-flow.qbc"
