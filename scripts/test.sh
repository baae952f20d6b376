#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's tests
# (CTest, then once more under AddressSanitizer and UBSan), the interface's
# unit tests (Vitest) and the end-to-end tests of the real program under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

status=0
failed=()
# A failed stage is named again at the very end, with the tests that failed in
# it, so that the last lines of a long run say what went wrong.
fail_stage() {
  status=1
  failed+=("$1")
  local log="${2:-}/Testing/Temporary/LastTestsFailed.log"
  if [ -n "${2:-}" ] && [ -f "$log" ]; then
    while IFS= read -r line; do failed+=("    $line"); done <"$log"
  fi
}
(cd "$here/build" && ctest --output-on-failure --parallel "$(nproc)") || fail_stage "core tests (CTest)" "$here/build"

# The core's tests again in a build of their own (core, tools and tests, no
# host) with AddressSanitizer and UBSan: any report fails the test.
asan="$here/build-asan"
if cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DTALLYFOLD_BUILD_HOST=OFF -DTALLYFOLD_BUILD_BENCH=OFF \
     "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" >/dev/null &&
   cmake --build "$asan" --parallel "$(nproc)"; then
  (cd "$asan" && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --parallel "$(nproc)") ||
    fail_stage "core tests under AddressSanitizer and UBSan" "$asan"
else
  fail_stage "the AddressSanitizer build"
fi

if [ -f "$here/web/package.json" ]; then
  (cd "$here/web" && npx vitest run) || fail_stage "interface tests (Vitest)"
fi

if [ -f "$here/tests/e2e/package.json" ] && [ -x "$here/build/host/tallyfold-test" ]; then
  # Each test has its own time limit (package.json); the whole run has one too.
  # xvfb-run -a takes the first free display from the one given, and two runs
  # starting together can both take it; a random start keeps parallel runs
  # (and their window managers) on displays of their own.
  (cd "$here/tests/e2e" &&
     timeout 2400 xvfb-run -a -n $((200 + RANDOM % 800)) -s "-screen 0 1920x1080x24" npm test) ||
    fail_stage "end-to-end tests"
fi
if [ $status -ne 0 ]; then
  echo "FAILED:"
  printf '  %s\n' "${failed[@]}"
fi
exit $status
