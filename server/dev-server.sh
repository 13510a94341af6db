#!/bin/sh
# The song server beside a build, for playing and development:
#   dev-server.sh start BUILD_DIR [PORT]   certificates made when missing, songs from
#                                          BUILD_DIR/server/songs, port 8443 by default
#   dev-server.sh stop BUILD_DIR
# Layout: BUILD_DIR/server/songs/{id}.mp3, BUILD_DIR/server/certs/ca.crt (the CA the game's
# "songServerCA" setting names), BUILD_DIR/server/run (pid, logs, nginx.conf).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 start|stop BUILD_DIR [PORT]" >&2; exit 2; }
action=$1
base=$2/server
port=${3:-8443}
case $action in
start)
    mkdir -p "$base/songs" "$base/run"
    "$here/make-certs.sh" "$base/certs"
    exec "$here/song-server.sh" start --port "$port" --songs "$base/songs" --certs "$base/certs" --run "$base/run"
    ;;
stop)
    [ -d "$base/run" ] || exit 0
    exec "$here/song-server.sh" stop --run "$base/run"
    ;;
*)
    echo "usage: $0 start|stop BUILD_DIR [PORT]" >&2
    exit 2
    ;;
esac
