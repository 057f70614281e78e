#!/usr/bin/env bash
# The writer library must carry the exact soname and export no internal class.
set -euo pipefail
lib=$1
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
if [[ "$soname" != "libQuorBytecodeWriter.so" ]]; then
  echo "unexpected soname: '$soname'" >&2
  exit 1
fi
symbols=$(nm -D --defined-only -C "$lib")
status=0
for internal in EncodingEmitter StringSectionBuilder BytecodeWriter:: DialectWriter \
                RawEmitterOstream ResourceBuilder PropertiesSectionBuilder NumberingDialectWriter \
                NumberingResourceBuilder EncodingFailure; do
  if grep -q "$internal" <<<"$symbols"; then
    echo "internal symbol exported: $internal" >&2
    grep "$internal" <<<"$symbols" >&2
    status=1
  fi
done
grep -q 'quor::writeBytecodeToFile' <<<"$symbols" || { echo "writeBytecodeToFile missing" >&2; status=1; }
grep -q 'quor::BytecodeWriterConfig::' <<<"$symbols" || { echo "BytecodeWriterConfig missing" >&2; status=1; }
exit $status
