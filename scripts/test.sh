#!/usr/bin/env bash
# Checks the formatting, installs what is missing, builds, and runs the whole test suite: once on
# the release build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# threaded tests (loader, sequencer, the windows that load in the background) repeatedly under
# ThreadSanitizer. Only the window tests (ctest label "display") run under Xvfb; every other
# test runs without a display. The conversions of large real meshes (label "slow"), the morph
# page's checks in headless Chromium and Khronos' glTF validator (label "web") and the Python
# module's pytest files (label "python") run in the release build only: the sanitised builds do
# not make the module, whose instrumented code would need the sanitizer runtimes preloaded into
# the interpreter.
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

# A sanitised tree builds beside the tests of the stage before it, at a lower priority, so that
# the cores the tests leave idle (waiting on timers, pipes and the display) compile it. Its
# output goes to a log, shown when the build fails.
building=""
build_beside() {
  local what=$1
  building_log="$here/build-$what.log"
  (nice -n 15 bash "$here/scripts/setup.sh" "--$what" > "$building_log" 2>&1) &
  building=$!
}
built() {
  local ok=0
  wait "$building" || ok=1
  building=""
  if [ "$ok" != 0 ]; then
    tail -n 60 "$building_log"
    echo "test: the build failed (all of it in $building_log)" >&2
    failed=1
    return 1
  fi
  echo "test: built beside the tests (the output in $building_log)"
}

bash "$here/scripts/setup.sh"
[ "${AGIM_SKIP_SANITIZE:-0}" != "1" ] && build_beside sanitize
run_ctest "$here/build"

if [ "${AGIM_SKIP_SANITIZE:-0}" != "1" ] && built; then
  [ "${AGIM_SKIP_THREAD_SANITIZE:-0}" != "1" ] && build_beside thread-sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest "$here/build-asan" "display|slow|web"
fi
# ThreadSanitizer: AGIM_TSAN_REPEAT runs of the loader and sequencer tests, AGIM_TSAN_WINDOW_REPEAT
# of each window test. Qt, Mesa and GLib are not built with the race detector: their own
# accesses are left out (ignore_noninstrumented_modules), every access of project code is
# checked, and tests/tsan.supp names anything else that is let through.
run_tsan() {
  local build=$here/build-tsan
  local options="halt_on_error=1 exitcode=66 ignore_noninstrumented_modules=1 second_deadlock_stack=1"
  options+=" suppressions=$here/tests/tsan.supp"
  local repeat=${AGIM_TSAN_REPEAT:-300} window_repeat=${AGIM_TSAN_WINDOW_REPEAT:-5}
  local log=$build/tsan.log window_log=$build/tsan-window.log
  echo "test: ThreadSanitizer: loader and sequencer tests $repeat times, window tests $window_repeat times each"
  # The loader and sequencer tests keep about one core busy, and so do the window tests: the two
  # run side by side.
  (cd "$build" && env -u DISPLAY TSAN_OPTIONS="$options" tests/morph/morph_tests \
    --gtest_filter='ModelLoader.*:MorphSequencer.*:SequenceControl.*' --gtest_repeat="$repeat" \
    --gtest_brief=1) > "$log" 2>&1 &
  local threads=$!
  local t i
  for t in playback_test form1_test; do
    for ((i = 1; i <= window_repeat; ++i)); do
      if ! (cd "$build" && TSAN_OPTIONS="$options" xvfb-run -a -s "-screen 0 1280x1024x24" tests/app/$t \
        -silent) > "$window_log" 2>&1; then
        failed=1
        tail -n 80 "$window_log"
        echo "test: $t failed under ThreadSanitizer (run $i; all of it in $window_log)" >&2
        break
      fi
    done
  done
  if ! wait "$threads"; then
    failed=1
    tail -n 80 "$log"
    echo "test: the loader and sequencer tests failed under ThreadSanitizer (all of it in $log)" >&2
  fi
  if [ "$failed" = 0 ]; then echo "test: ThreadSanitizer: no report, every run passed"; fi
}
if [ "${AGIM_SKIP_THREAD_SANITIZE:-0}" != "1" ]; then
  if [ -n "$building" ]; then
    built && run_tsan
  elif bash "$here/scripts/setup.sh" --thread-sanitize; then
    run_tsan
  else
    failed=1
  fi
fi

if [ "$failed" != 0 ]; then
  echo "test: some tests failed" >&2
  exit 1
fi
