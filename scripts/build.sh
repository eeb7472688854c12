#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds the engine in DIR.
set -euo pipefail
dir=$1
shift
cd "$(dirname "$0")/.."
# Let ccache share results between clones of the project (CI builds in a
# fresh clone on the same machine).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$dir" -- -j"$(nproc)"
