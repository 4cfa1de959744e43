#!/usr/bin/env bash
# Builds tesmarin and runs every test (unit and end-to-end) under Wine on a virtual
# display. Extra arguments go to ctest, e.g. tools/test.sh -R Binary
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
tools/wine-session build/wine ctest --preset mingw -j2 "$@"
