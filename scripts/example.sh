#!/usr/bin/env bash
# Sets up, builds and runs one of the example applications in this terminal:
# scripts/example.sh budget | invoice | loan. The build makes build/<folder>/NAME.OVR from
# examples/<folder>/ (and its initial data file, kept once it exists: what you save stays).
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  budget) folder=budget app=BUDGET ;;
  invoice) folder=invoice app=INVOICE ;;
  loan|demo) folder=demo app=LOAN ;;
  *) echo "usage: scripts/example.sh budget|invoice|loan" >&2; exit 2 ;;
esac
scripts/setup.sh
scripts/build.sh build >/dev/null
cd "build/$folder" && exec ../quire "$app"
