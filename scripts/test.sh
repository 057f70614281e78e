#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs the whole test suite.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" $(cat "$root/scripts/packages.txt")

build=${1:-$root/build}
shift || true
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DQUOR_WERROR=ON "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
