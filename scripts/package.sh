#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [DIR] (default build-package) makes a release
# build in DIR without tests and benchmarks and writes DIR/quire_VERSION_ARCH.deb, installed
# with `sudo apt install ./DIR/quire_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/setup.sh
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUIRE_TESTS=OFF -DQUIRE_BENCH=OFF >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/quire_*.deb
