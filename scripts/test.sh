#!/usr/bin/env bash
# Installs what the build and the tests need (scripts/packages-build.txt and
# scripts/packages-test.txt), configures, builds and runs the whole test suite.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL bound the build and test
# jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" $(cat "$root/scripts/packages-build.txt" \
  "$root/scripts/packages-test.txt")

build=${1:-$root/build}
shift || true
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$build_jobs}
cmake -S "$root" -B "$build" -G Ninja -DQUOR_WERROR=ON -DQUOR_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$build_jobs"
ctest --test-dir "$build" --output-on-failure -j "$test_jobs"
