#!/usr/bin/env bash
# Sets up, builds and runs the engine: ./run.sh [vorn arguments...]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
export VORNPATH=${VORNPATH:-$PWD/build/data}
mkdir -p "$VORNPATH"
exec build/vorn "$@"
