#!/usr/bin/env bash
# Configures and builds everything (the web interface first, since the
# program embeds it) into build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALLYFOLD_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
