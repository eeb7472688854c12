#!/usr/bin/env bash
# build.sh DIR [cmake options...] [--target NAME...]: configures DIR (once)
# with the cmake options and builds in it: every target, or only the ones
# named by --target and what they need.
set -euo pipefail
dir=$1
shift
options=()
targets=()
while (($#)); do
  if [[ $1 == --target ]]; then
    if (($# < 2)); then
      echo "build.sh: --target needs a target name" >&2
      exit 2
    fi
    targets+=("$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cd "$(dirname "$0")/.."
# Let ccache share results between clones of the project (CI builds in a
# fresh clone on the same machine).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
fi
# VORN_BUILD_JOBS limits the parallel compiles (every core by default).
jobs=${VORN_BUILD_JOBS:-$(nproc)}
if ((${#targets[@]})); then
  cmake --build "$dir" --target "${targets[@]}" -- -j"$jobs"
else
  cmake --build "$dir" -- -j"$jobs"
fi
