#!/usr/bin/env bash
# The reader library must carry the exact soname and export no internal
# class; the writer library, the second argument, must not link it.
set -euo pipefail
lib=$1
writer=$2
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
if [[ "$soname" != "libQuorBytecodeReader.so" ]]; then
  echo "unexpected soname: '$soname'" >&2
  exit 1
fi
symbols=$(nm -D --defined-only -C "$lib")
status=0
for internal in bytecode::reader:: BytecodeReader::Impl BytecodeReaderConfig::Impl ByteReader \
                FileState IRReader AttrTypeTable EntryReader ResourceTable DialectTable \
                StringTable PropertiesTable UseListOrders readSectionFrame; do
  if grep -q "$internal" <<<"$symbols"; then
    echo "internal symbol exported: $internal" >&2
    grep "$internal" <<<"$symbols" >&2
    status=1
  fi
done
for public in 'quor::BytecodeReader::' 'quor::BytecodeReaderConfig::' 'quor::isBytecode' \
              'quor::readBytecodeFile'; do
  grep -q "$public" <<<"$symbols" || { echo "$public missing" >&2; status=1; }
done
if objdump -p "$writer" | grep -q 'NEEDED.*QuorBytecodeReader'; then
  echo "the writer library links the reader" >&2
  status=1
fi
exit $status
