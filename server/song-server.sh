#!/bin/sh
# Starts or stops the development song server: nginx on 127.0.0.1:PORT serving
# /pianosong/{id}.mp3 from SONGS over HTTPS with the certificates in CERTS (make-certs.sh).
# Its configuration, pid file, logs and temp files live in RUN.
#
#   song-server.sh start --port PORT --songs DIR --certs DIR --run DIR
#   song-server.sh stop --run DIR
#   song-server.sh status --run DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)

die() {
    echo "song-server: $*" >&2
    exit 1
}

action=${1:-}
[ $# -gt 0 ] && shift
port="" songs="" certs="" run=""
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "missing value for $1"
    case $1 in
    --port) port=$2 ;;
    --songs) songs=$2 ;;
    --certs) certs=$2 ;;
    --run) run=$2 ;;
    *) die "unknown option $1" ;;
    esac
    shift 2
done
[ -n "$run" ] || die "--run DIR is required"

# nginx's configuration quotes these paths; keep to characters that need no escaping.
checked_dir() {
    case $1 in
    *[!A-Za-z0-9._/+\ -]*) die "unsupported characters in path: $1" ;;
    esac
    (cd "$1" 2>/dev/null && pwd) || die "no such folder: $1"
}

running_pid() {
    [ -f "$run/nginx.pid" ] || return 1
    pid=$(cat "$run/nginx.pid" 2>/dev/null || true)
    case $pid in '' | *[!0-9]*) return 1 ;; esac
    # Only a live nginx counts: a stale file may name a recycled pid.
    grep -q nginx "/proc/$pid/cmdline" 2>/dev/null || return 1
    echo "$pid"
}

case $action in
start)
    case $port in '' | *[!0-9]*) die "--port must be a number" ;; esac
    [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] || die "--port must be between 1024 and 65535"
    [ -n "$songs" ] && [ -n "$certs" ] || die "start needs --port, --songs, --certs and --run"
    mkdir -p "$run/tmp"
    run=$(checked_dir "$run")
    songs=$(checked_dir "$songs")
    certs=$(checked_dir "$certs")
    [ -f "$certs/server.crt" ] && [ -f "$certs/server.key" ] || die "no server certificate in $certs (run make-certs.sh)"
    if pid=$(running_pid); then
        echo "song-server: already running (pid $pid)"
        exit 0
    fi
    user_line=""
    # As root, nginx's worker would switch to an unprivileged user that cannot read our folders.
    if [ "$(id -u)" = 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
    sed -e "s|@RUN@|$run|g" -e "s|@SONGS@|$songs|g" -e "s|@CERTS@|$certs|g" \
        -e "s|@PORT@|$port|g" -e "s|@USER@|$user_line|g" "$here/nginx.conf.in" >"$run/nginx.conf"
    rm -f "$run/nginx.pid"
    # nginx's daemon keeps the descriptors it starts with: hand it none of the caller's.
    if ! nginx -q -p "$run/" -c "$run/nginx.conf" -e "$run/error.log" </dev/null >"$run/start.log" 2>&1; then
        cat "$run/start.log" >&2
        die "nginx did not start (see $run/error.log)"
    fi
    i=0
    while ! running_pid >/dev/null; do
        i=$((i + 1))
        [ $i -le 100 ] || die "nginx did not write its pid file (see $run/error.log)"
        sleep 0.05
    done
    echo "song-server: https://127.0.0.1:$port/pianosong/ (pid $(running_pid))"
    ;;
stop)
    run=$(checked_dir "$run")
    pid=$(running_pid) || exit 0
    kill -QUIT "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then
            kill -TERM "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    ;;
status)
    run=$(checked_dir "$run")
    if pid=$(running_pid); then
        echo "running (pid $pid)"
    else
        echo "stopped"
        exit 1
    fi
    ;;
*)
    die "usage: song-server.sh start|stop|status ... (see the top of this file)"
    ;;
esac
