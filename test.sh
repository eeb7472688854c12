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

echo "== each test program whole, in one process"
# ctest runs every test in a process of its own. Run whole, a program's
# tests share one process, in an order shuffled by a fixed seed (the same
# each run; another seed: --gtest_random_seed=N): a test that leaves a seam
# or other state behind for the tests after it fails here.
for program in build/tests/tests_*; do
  [[ -f $program && -x $program ]] || continue
  echo "${program##*/}"
  "$program" --gtest_shuffle --gtest_random_seed=54 --gtest_brief=1
done

echo "== sanitizer build"
scripts/build.sh build-asan -DVORN_SANITIZE=ON -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

echo "== fuzz smoke run"
scripts/fuzz.sh --runs 2000
