#!/usr/bin/env bash
# Builds the game and starts it in a window, with the development song server beside it.
# Extra arguments go to the game (see README).
# --web: builds the browser version and serves it on port 8080 of every address of this machine,
# and over https on port 8443 (a phone on the network needs https; see README).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--web" ]]; then
  shift
  page=$(bash scripts/web/build.sh | tail -1)
  exec python3 web/serve.py "$page" --port "${VELMORA_WEB_PORT:-8080}" \
    --https-port "${VELMORA_WEB_HTTPS_PORT:-8443}" "$@"
fi
bash scripts/build.sh
# Songs that are not shipped download from this server on first play, as on a phone.
server_started=0
if sh server/dev-server.sh start build >/dev/null 2>&1; then
  server_started=1
else
  echo "play: the song server did not start; songs that are not shipped will not download" >&2
fi
status=0
./build/velmora "$@" || status=$?
if [[ $server_started == 1 ]]; then sh server/dev-server.sh stop build >/dev/null 2>&1 || true; fi
exit $status
