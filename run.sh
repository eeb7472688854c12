#!/usr/bin/env bash
# Sets up, builds and runs the engine: ./run.sh [vorn arguments...]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
export VORNPATH=${VORNPATH:-$PWD/build/data}
mkdir -p "$VORNPATH"
# A data root that is still empty gets the data of a fresh install.
if [ -z "$(ls -A "$VORNPATH")" ]; then
  build/vornseed --data data "$VORNPATH" || echo "run.sh: $VORNPATH could not be seeded" >&2
fi
# The print script the engine starts from the data root (print screen).
[ -e "$VORNPATH/winprint" ] || install -m 755 data/winprint "$VORNPATH/winprint"
exec build/vorn "$@"
