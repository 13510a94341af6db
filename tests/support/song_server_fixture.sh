#!/bin/sh
# One song server for the whole test run (a ctest fixture): certificates, nginx on a free port
# and the port in DIR/port (DIR is build/Testing/song-server). Test processes find it there and
# each use a song folder of their own on it (TestServers.cpp).
#
#   song_server_fixture.sh start DIR
#   song_server_fixture.sh stop DIR
set -eu
here=$(cd "$(dirname "$0")/../../server" && pwd)
action=$1
dir=$2
case $action in
start)
    rm -rf "$dir"
    mkdir -p "$dir/songs/areas" "$dir/run"
    "$here/make-certs.sh" "$dir/certs" >/dev/null
    for attempt in 1 2 3 4 5 6 7 8; do
        port=$(shuf -i 20000-60999 -n 1)
        if "$here/song-server.sh" start --port "$port" --songs "$dir/songs" --certs "$dir/certs" --run "$dir/run" >/dev/null 2>&1; then
            echo "$port" >"$dir/port"
            echo "song server for the tests on port $port"
            exit 0
        fi
    done
    echo "the song server for the tests did not start (see $dir/run/error.log)" >&2
    exit 1
    ;;
stop)
    [ -d "$dir/run" ] && "$here/song-server.sh" stop --run "$dir/run"
    rm -f "$dir/port"
    ;;
*)
    echo "usage: song_server_fixture.sh start|stop DIR" >&2
    exit 2
    ;;
esac
