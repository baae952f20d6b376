#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's tests
# (CTest), the interface's unit tests (Vitest) and the end-to-end tests of the
# real program under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

status=0
(cd "$here/build" && ctest --output-on-failure --parallel "$(nproc)") || status=1

if [ -f "$here/web/package.json" ]; then
  (cd "$here/web" && npx vitest run) || status=1
fi

if [ -f "$here/tests/e2e/package.json" ] && [ -x "$here/build/host/tallyfold-test" ]; then
  # Each test has its own time limit (package.json); the whole run has one too.
  (cd "$here/tests/e2e" && timeout 2400 xvfb-run -a -s "-screen 0 1920x1080x24" npm test) || status=1
fi
exit $status
