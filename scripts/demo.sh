#!/usr/bin/env bash
# Sets up, builds and runs the demo application in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build >/dev/null
# The build makes build/demo/LOAN.OVR (and its initial data file) from examples/demo/loan.toml.
if [ -f build/demo/LOAN.OVR ]; then
  cd build/demo && exec ../quire LOAN
fi
exec build/quire
