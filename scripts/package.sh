#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [DIR] (default build-package) makes a release
# build in DIR without tests and benchmarks and writes DIR/quire_VERSION_ARCH.deb, installed
# with `sudo apt install ./DIR/quire_*.deb`. Then it checks the package: its dependencies by
# package name, and an installed example run from another directory with the package's files
# unpacked (dpkg-deb -x), none of them written.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/setup.sh
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUIRE_TESTS=OFF -DQUIRE_BENCH=OFF >/dev/null
(cd "$dir" && rm -f quire_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/quire_*.deb)

check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "package.sh: no Depends in $deb" >&2; exit 1; }
dpkg-deb -x "$deb" "$check/root"
mkdir "$check/home"
examples=$check/root/usr/share/quire/examples
(cd "$examples" && find . -type f -exec md5sum {} + | sort) >"$check/before"
(cd "$check/home" && QUIRE_NOW=2026-12-22T10:00:00 "$check/root/usr/bin/quire-example" invoice \
  --headless --timeout 30 --screen screen.txt --keys '{HELP}{SNAP}{ESC}/FS~R' 2>/dev/null)
grep -q 'THE INVOICES' "$check/home/screen.txt" || { echo "package.sh: the installed help was not shown" >&2; exit 1; }
[ -f "$check/home/INVOICE.WKQ" ] || { echo "package.sh: the data file was not saved in the current directory" >&2; exit 1; }
(cd "$examples" && find . -type f -exec md5sum {} + | sort) | cmp -s - "$check/before" ||
  { echo "package.sh: an installed file was written" >&2; exit 1; }
echo "$deb"
dpkg-deb -f "$deb" Depends
