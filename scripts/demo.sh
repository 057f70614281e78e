#!/usr/bin/env bash
# Builds what the example needs and runs it: it builds a small module through
# the host API and writes it as a bytecode file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" $(cat "$root/scripts/packages.txt")

build=$root/build
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target write_module >/dev/null
mkdir -p "$root/out"
"$build/examples/write_module" "$root/out/example.qbc"
