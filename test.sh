#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (each test in a
# process of its own, then each test program whole), then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and beside its tests a
# short run of each fuzz target (docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

echo "== normal build ($(date +%T))"
scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

echo "== each test program whole, in one process; beside it the sanitizer and fuzz builds ($(date +%T))"
# ctest runs every test in a process of its own. Run whole, a program's
# tests share one process, in an order shuffled by a fixed seed (the same
# each run; another seed: --gtest_random_seed=N): a test that leaves a seam
# or other state behind for the tests after it fails here. The programs run
# side by side, the longest (e2e) first, each one's output in
# build/whole-runs/<program>.log; the sanitizer and fuzz builds compile
# meanwhile.
whole=build/whole-runs
rm -rf "$whole" && mkdir -p "$whole"
run_whole() {
  for program in build/tests/tests_e2e build/tests/tests_*; do
    if [[ -f $program && -x $program ]]; then echo "$program"; fi
  done | awk '!seen[$0]++' | xargs -P "$jobs" -I{} sh -c \
    'log="$2/$(basename "$1").log"
     if "$1" --gtest_shuffle --gtest_random_seed=54 --gtest_brief=1 >"$log" 2>&1; then
       echo "$(basename "$1"): passed"
     else
       echo "$(basename "$1"): FAILED"; echo "$log" >>"$2/failed"
     fi' _ {} "$whole"
}
run_whole &
whole_runs=$!
build_jobs=$(( jobs > 2 ? jobs - 2 : 1 ))
VORN_BUILD_JOBS=$build_jobs \
  scripts/build.sh build-asan -DVORN_SANITIZE=ON -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
VORN_BUILD_JOBS=$build_jobs scripts/fuzz.sh --build-only
wait "$whole_runs"
if [[ -e $whole/failed ]]; then
  while read -r log; do echo "== $log"; tail -60 "$log"; done <"$whole/failed"
  exit 1
fi

echo "== sanitizer tests; beside them the fuzz smoke run ($(date +%T))"
# The fuzz targets run one at a time on a core of their own, their output in
# build-fuzz/smoke.log. ctest starts the longest tests first when it knows
# their times: a fresh sanitizer build takes them from the normal run above.
scripts/fuzz.sh >build-fuzz/smoke.log 2>&1 &
fuzz_run=$!
costs=Testing/Temporary/CTestCostData.txt
if [[ ! -e build-asan/$costs && -e build/$costs ]]; then
  mkdir -p "build-asan/$(dirname "$costs")" && cp "build/$costs" "build-asan/$costs"
fi
sanitizer_status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 || sanitizer_status=$?
fuzz_status=0
wait "$fuzz_run" || fuzz_status=$?
echo "== fuzz smoke run ($(date +%T))"
cat build-fuzz/smoke.log
if ((sanitizer_status != 0 || fuzz_status != 0)); then
  echo "sanitizer tests: exit $sanitizer_status; fuzz smoke run: exit $fuzz_status"
  exit 1
fi
