#!/usr/bin/env bash
# Checks the formatting, installs what is missing, builds, and runs the whole test suite: once on
# the release build, once under AddressSanitizer and UndefinedBehaviorSanitizer. Only the window
# tests (ctest label "display") run under Xvfb; every other test runs without a display. The
# conversions of large real meshes (label "slow") run in the release build only, and so do the
# Python module's pytest files (label "python"): the sanitised build does not make the module,
# whose instrumented code would need the sanitizer runtimes preloaded into the interpreter.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

failed=0
run_ctest() {
  local build=$1 leave_out=${2:-display}
  (cd "$build" && env -u DISPLAY ctest --output-on-failure -j 2 -LE "$leave_out") || failed=1
  (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 2 -L display) || failed=1
}

bash "$here/scripts/setup.sh" --packages-only
bash "$here/scripts/format-check.sh"
bash "$here/scripts/check-layers.sh"

bash "$here/scripts/setup.sh"
run_ctest "$here/build"

if [ "${AGIM_SKIP_SANITIZE:-0}" != "1" ]; then
  bash "$here/scripts/setup.sh" --sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest "$here/build-asan" "display|slow"
fi
if [ "$failed" != 0 ]; then
  echo "test: some tests failed" >&2
  exit 1
fi
