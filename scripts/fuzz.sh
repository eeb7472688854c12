#!/usr/bin/env bash
# fuzz.sh [--runs N | --seconds S] [--jobs J] [--build-only] [TARGET...]
#
# Builds the libFuzzer targets of tests/fuzz with clang (libFuzzer,
# AddressSanitizer, UBSan) in build-fuzz and runs each named target (all of
# them by default) on its seed corpus: --runs N inputs each, or --seconds S
# each; without either, the smoke run ./test.sh makes: 2000 inputs, or fewer
# for a target whose every input makes files, which says its own count in a
# line "// Smoke run: N inputs." of its source. New inputs go to
# build-fuzz/corpus/<target>, findings to build-fuzz/findings/; the seeds in
# tests/fuzz/corpus/ are never written. docs/fuzzing.md has the long runs.
# --build-only builds and runs nothing; VORN_BUILD_JOBS limits the build's
# parallelism (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=
seconds=
jobs=1
build_only=
targets=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done

dir=build-fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [[ ! -f "$dir/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVORN_FUZZ=ON -DVORN_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -- -j"${VORN_BUILD_JOBS:-$(nproc)}"
[[ -n $build_only ]] && exit 0

if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    [[ $name == fuzz_support ]] || targets+=("$name")
  done
fi

# The inputs a smoke run gives a target: --runs, else its own count, else 2000.
smoke_runs() {
  if [[ -n $runs ]]; then echo "$runs"; return; fi
  local own
  own=$(sed -n 's|^// Smoke run: \([0-9][0-9]*\) inputs\.$|\1|p' "tests/fuzz/$1.cpp")
  echo "${own:-2000}"
}
mkdir -p "$dir/findings"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
parallel=()
((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs")
failed=()
for name in "${targets[@]}"; do
  work="$dir/corpus/$name"
  log="$dir/findings/$name.log"
  mkdir -p "$work"
  limit=(-runs="$(smoke_runs "$name")")
  [[ -n $seconds ]] && limit=(-max_total_time="$seconds")
  # The engine's own messages go to closed descriptors (-close_fd_mask);
  # libFuzzer's report does not.
  if "$dir/tests/fuzz/fuzz_$name" "${limit[@]}" "${parallel[@]}" -close_fd_mask=3 \
       -artifact_prefix="$dir/findings/$name-" "$work" "tests/fuzz/corpus/$name" </dev/null >"$log" 2>&1; then
    echo "fuzz_$name: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "$log" | tail -1)"
  else
    echo "fuzz_$name: FAILED (the log is $log)"
    grep -E "ERROR|runtime error|SUMMARY|Test unit written|^    #[0-9] " "$log" | head -20
    failed+=("$name")
  fi
done
((${#failed[@]} == 0)) || { echo "fuzz targets that failed: ${failed[*]}"; exit 1; }
