#!/usr/bin/env bash
# A headless run of song 1045 played by the bot, with the allocation counter preloaded: passes
# when the main thread allocated nothing between frames 1500 and 4500 of the program. The run
# (about 4900 frames) must end within the 6000 frames played, so the window lies inside it.
#   check_run.sh VELMORA LIBALLOCCOUNT WORKDIR
set -euo pipefail
velmora=$1 counter=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
# A sanitizer build brings its own allocator: nothing to count there.
if ldd "$velmora" | grep -q -E 'libasan|libtsan'; then
  echo "check_run: a sanitizer build, skipped"
  exit 0
fi
ALLOCCOUNT_FROM=1500 ALLOCCOUNT_TO=4500 LD_PRELOAD=$counter \
  "$velmora" --headless --play 1045 --autoplay --frames 6000 --data-dir "$work/data" --log "$work/run.log" \
  2> "$work/stderr.txt" >/dev/null
line=$(grep '^alloccount:' "$work/stderr.txt" || true)
echo "$line"
if [[ ! "$line" =~ ^alloccount:\ ([0-9]+)\ allocations.*last\ frame\ ([0-9]+) ]]; then
  echo "check_run: no report from the counter" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi
inside=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
if (( last < 4500 )); then
  echo "check_run: the program stopped at frame $last, before the window ended" >&2
  exit 1
fi
if ! grep -q 'run end: song 1045' "$work/run.log"; then
  echo "check_run: the run of song 1045 did not play through" >&2
  exit 1
fi
if (( inside > 0 )); then
  echo "check_run: $inside allocations during the run's frames 1500 to 4499" >&2
  exit 1
fi
