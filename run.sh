#!/usr/bin/env bash
# Sets up, builds and runs the engine: ./run.sh [vorn arguments...]
# The engine runs in the directory run.sh was started from, so that relative
# file arguments and a relative VORNPATH mean what they mean there; only
# the set-up and the build change into the clone.
set -euo pipefail
clone=$(cd "$(dirname "$0")" && pwd)
# Only the engine and the seed tool are built here; ./test.sh builds the
# tests, benchmarks and the other tools.
(cd "$clone" && scripts/install-deps.sh && scripts/build.sh build --target vorn --target vornseed)
export VORNPATH=${VORNPATH:-$clone/build/data}
mkdir -p "$VORNPATH"
# A data root that is still empty gets the data of a fresh install.
if [ -z "$(ls -A "$VORNPATH")" ]; then
  "$clone/build/vornseed" --data "$clone/data" "$VORNPATH" || echo "run.sh: $VORNPATH could not be seeded" >&2
fi
# The print script the engine starts from the data root (print screen).
[ -e "$VORNPATH/winprint" ] || install -m 755 "$clone/data/winprint" "$VORNPATH/winprint"
exec "$clone/build/vorn" "$@"
