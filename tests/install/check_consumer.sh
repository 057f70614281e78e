#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, then builds and runs a small
# project against it, once through the CMake package and once through pkg-config.
# With the tool built it also runs the installed tool, reads its man page and
# builds the example dialect plugin against the prefix for it.
#   check_consumer.sh BUILD_DIR CONSUMER_SRC CXX PLUGIN_SRC|- man|-
set -euo pipefail
build_dir=$1
consumer_src=$2
cxx=$3
plugin_src=$4
man_page=$5
[[ $plugin_src == - ]] && plugin_src=""
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name libQuorBytecodeWriter.so | head -n 1)")
cmake -S "$consumer_src" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DQUOR_PLUGIN_SOURCE_DIR="$plugin_src" >/dev/null
cmake --build "$work/build" >/dev/null
# Built by CMake, it finds the libraries without a library path.
env -u LD_LIBRARY_PATH "$work/build/consumer" "$work/out.qbc"
test -s "$work/out.qbc"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  # shellcheck disable=SC2046
  "$cxx" "$consumer_src/consumer.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs QuorBytecodeWriter QuorBytecodeReader)
  LD_LIBRARY_PATH="$libdir" "$work/consumer-pc" "$work/out2.qbc"
  cmp "$work/out.qbc" "$work/out2.qbc"
fi
# The installed tool starts from the prefix alone, with no library path set.
tool="$work/prefix/bin/quor-bytecode"
if [[ -x $tool ]]; then
  env -u LD_LIBRARY_PATH "$tool" --version >/dev/null
  env -u LD_LIBRARY_PATH "$tool" dump "$work/out.qbc" >/dev/null
  env -u LD_LIBRARY_PATH "$tool" verify "$work/out.qbc"
  env -u LD_LIBRARY_PATH "$tool" print "$work/out.qbc" >/dev/null
  if [[ -n $plugin_src ]]; then
    plugin="$work/build/libconsumer-plugin.so"
    env -u LD_LIBRARY_PATH "$tool" write --load-dialect-plugin "$plugin" "$plugin_src/geo.quor" \
      -o "$work/geo.qbc"
    env -u LD_LIBRARY_PATH "$tool" print --load-dialect-plugin "$plugin" "$work/geo.qbc" \
      >"$work/geo.quor"
    grep -q '#geo.point<0, 0>' "$work/geo.quor"
  fi
fi
if [[ $man_page == man ]]; then
  page="$work/prefix/share/man/man1/quor-bytecode.1"
  grep -q '^\.SH COMMANDS' "$page"
  grep -q '^\.SS dump' "$page"
  grep -q 'bytecode format versions' "$page"
fi
echo "consumer built and ran against the installed tree"
