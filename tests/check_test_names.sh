#!/usr/bin/env bash
# Fails when a test binary lists a test whose name or printed parameter holds
# raw object bytes or a heap address, which change from run to run.
set -euo pipefail
status=0
for suite in "$@"; do
  if "$suite" --gtest_list_tests | grep -E '[0-9]+-byte object <|0x[0-9a-f]{12}'; then
    echo "$suite: the test names above are not stable; give the parameter a name generator or a PrintTo" >&2
    status=1
  fi
done
exit $status
