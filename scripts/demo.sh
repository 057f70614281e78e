#!/usr/bin/env bash
# Builds what the demo needs and runs it: the example program builds a small
# module through the C++ API and writes it as bytecode; then the command-line
# tool writes one of the textual examples and dumps the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" $(cat "$root/scripts/packages.txt")

build=$root/build
echo "== building the library, the example and the tool in $build"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
# Ninja's one-line progress shows that the build moves; only errors stay.
cmake --build "$build" --target write_module quor-bytecode
out=$root/out
mkdir -p "$out"

echo "== examples/write_module: IR built through the C++ API"
"$build/examples/write_module" "$out/example.qbc"
"$build/tools/quor-bytecode" dump --sections "$out/example.qbc"

echo
echo "== quor-bytecode write examples/control-flow.quor"
"$build/tools/quor-bytecode" write "$root/examples/control-flow.quor" -o "$out/control-flow.qbc" --stats
"$build/tools/quor-bytecode" dump "$out/control-flow.qbc"
