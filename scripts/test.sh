#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's tests
# (CTest, then once more under AddressSanitizer and UBSan), the interface's
# unit tests (Vitest) and the end-to-end tests of the real program under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

status=0
(cd "$here/build" && ctest --output-on-failure --parallel "$(nproc)") || status=1

# The core's tests again in a build of their own (core, tools and tests, no
# host) with AddressSanitizer and UBSan: any report fails the test.
asan="$here/build-asan"
if cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DTALLYFOLD_BUILD_HOST=OFF -DTALLYFOLD_BUILD_BENCH=OFF \
     "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" >/dev/null &&
   cmake --build "$asan" --parallel "$(nproc)"; then
  (cd "$asan" && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --parallel "$(nproc)") || status=1
else
  status=1
fi

if [ -f "$here/web/package.json" ]; then
  (cd "$here/web" && npx vitest run) || status=1
fi

if [ -f "$here/tests/e2e/package.json" ] && [ -x "$here/build/host/tallyfold-test" ]; then
  # Each test has its own time limit (package.json); the whole run has one too.
  # xvfb-run -a takes the first free display from the one given, and two runs
  # starting together can both take it; a random start keeps parallel runs
  # (and their window managers) on displays of their own.
  (cd "$here/tests/e2e" &&
     timeout 2400 xvfb-run -a -n $((200 + RANDOM % 800)) -s "-screen 0 1920x1080x24" npm test) || status=1
fi
exit $status
