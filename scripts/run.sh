#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tallyfold.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
if [ -x "$here/build/host/tallyfold" ]; then
  exec "$here/build/host/tallyfold" "$@"
fi
echo "Built the core and the command driver (build/tools/tallyfold-driver); the window comes with the host."
