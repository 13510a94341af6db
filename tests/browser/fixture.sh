#!/bin/sh
# The browser tests' fixtures: puppeteer-core from the committed lock, and the page's server.
#   fixture.sh node DIR            installs the test's npm packages into DIR (once per lock)
#   fixture.sh start PAGE PORT DIR [HTTPS_PORT]
#                                  serves PAGE on 127.0.0.1:PORT, and over https on HTTPS_PORT
#                                  with a certificate made in DIR/tls (pid in DIR)
#   fixture.sh stop DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case "$1" in
  node)
    mkdir -p "$2"
    if ! cmp -s "$here/package-lock.json" "$2/package-lock.json" || [ ! -d "$2/node_modules/puppeteer-core" ]; then
      cp "$here/package.json" "$here/package-lock.json" "$2/"
      (cd "$2" && npm ci --ignore-scripts --no-audit --no-fund)
    fi ;;
  start)
    mkdir -p "$4"
    if [ -f "$4/server.pid" ] && kill -0 "$(cat "$4/server.pid")" 2>/dev/null; then kill "$(cat "$4/server.pid")"; fi
    python3 "$here/../../web/serve.py" "$2" --port "$3" --bind 127.0.0.1 --https-port "${5:-0}" \
      --tls-dir "$4/tls" >"$4/server.log" 2>&1 &
    echo $! >"$4/server.pid"
    for _ in $(seq 100); do
      if grep -q serving "$4/server.log" 2>/dev/null; then exit 0; fi
      sleep 0.1
    done
    cat "$4/server.log" >&2; exit 1 ;;
  stop)
    if [ -f "$2/server.pid" ]; then kill "$(cat "$2/server.pid")" 2>/dev/null || true; rm -f "$2/server.pid"; fi ;;
esac
