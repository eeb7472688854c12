#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (each test in a
# process of its own, then each test program whole), then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target (docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

echo "== normal build"
scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

echo "== each test program whole, in one process; beside it the sanitizer build"
# ctest runs every test in a process of its own. Run whole, a program's
# tests share one process, in an order shuffled by a fixed seed (the same
# each run; another seed: --gtest_random_seed=N): a test that leaves a seam
# or other state behind for the tests after it fails here. The programs run
# side by side, the longest (e2e) first, each one's output in
# build/whole-runs/<program>.log; the sanitizer build compiles meanwhile.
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
VORN_BUILD_JOBS=$(( jobs > 2 ? jobs - 2 : 1 )) \
  scripts/build.sh build-asan -DVORN_SANITIZE=ON -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
wait "$whole_runs"
if [[ -e $whole/failed ]]; then
  while read -r log; do echo "== $log"; tail -60 "$log"; done <"$whole/failed"
  exit 1
fi

echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

echo "== fuzz smoke run"
scripts/fuzz.sh --runs 2000
