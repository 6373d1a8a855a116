#!/usr/bin/env bash
# Sets up, builds and runs the demo application in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build >/dev/null
if [ -f examples/demo/demo.toml ] && [ -x build/quire-build ]; then
  mkdir -p build/demo
  build/quire-build -o build/demo/DEMO.OVR examples/demo/demo.toml
  cd build/demo && exec ../quire DEMO
fi
exec build/quire
