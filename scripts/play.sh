#!/usr/bin/env bash
# Builds the game and starts it in a window, with the development song server beside it.
# Extra arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
server_started=0
if [[ -x server/start.sh ]]; then
  if server/start.sh build/songserver >/dev/null; then server_started=1; fi
fi
status=0
./build/velmora "$@" || status=$?
if [[ $server_started == 1 ]]; then server/stop.sh build/songserver >/dev/null || true; fi
exit $status
