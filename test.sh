#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target (docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

echo "== normal build"
scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

echo "== sanitizer build"
scripts/build.sh build-asan -DVORN_SANITIZE=ON -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

echo "== fuzz smoke run"
scripts/fuzz.sh --runs 2000
