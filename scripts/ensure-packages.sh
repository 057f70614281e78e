#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Without root, sudo or apt-get it stops and names what is missing; set
# QUOR_SKIP_PACKAGE_CHECK=1 when they were installed another way.
set -euo pipefail
[[ ${QUOR_SKIP_PACKAGE_CHECK:-0} == 1 ]] && exit 0
missing=()
if command -v dpkg >/dev/null; then
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
else
  missing=("$@")
fi
((${#missing[@]})) || exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo=sudo
  else
    sudo=missing
  fi
fi
if [[ $sudo == missing ]] || ! command -v apt-get >/dev/null; then
  echo "error: these packages are needed but cannot be installed here (no apt-get, or neither root nor sudo):" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them (or their equivalents) another way, then rerun with QUOR_SKIP_PACKAGE_CHECK=1." >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
