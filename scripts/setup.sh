#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quire need; skips what is present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libvterm-dev clang libclang-rt-dev tmux ncompress python3
  libcairo2-dev libchafa-dev fonts-dejavu-core poppler-utils
  cups cups-client cups-bsd cups-filters printer-driver-cups-pdf
  gnumeric
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
