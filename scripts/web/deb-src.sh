#!/usr/bin/env bash
# Makes Debian's source packages reachable: for every binary package source this machine's apt
# uses, a matching source entry (same address, suites, components and key) is written once.
set -euo pipefail
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
out=/etc/apt/sources.list.d/velmora-deb-src.sources
if [[ -f $out ]] || grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
  exit 0
fi
tmp=$(mktemp)
# One-line entries: "deb [opts] URI suite comps..."
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $f ]] || continue
  while read -r kind rest; do
    [[ $kind == deb ]] || continue
    opts=""
    if [[ $rest == \[* ]]; then opts=${rest%%]*}; opts=${opts#[}; rest=${rest#*] }; fi
    read -r uri suite comps <<<"$rest"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$comps" >>"$tmp"
    if [[ $opts == *signed-by=* ]]; then
      key=${opts#*signed-by=}; printf 'Signed-By: %s\n' "${key%% *}" >>"$tmp"
    fi
    echo >>"$tmp"
  done <"$f"
done
# deb822 entries: copy each stanza of Types: deb with the type changed.
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] || continue
  awk 'BEGIN{RS=""; FS="\n"} {
         deb=0; for(i=1;i<=NF;i++) if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb=1
         if (!deb) next
         for(i=1;i<=NF;i++) { if ($i ~ /^#/) continue; if ($i ~ /^Types:/) print "Types: deb-src"; else print $i }
         print "" }' "$f" >>"$tmp"
done
if [[ ! -s $tmp ]]; then echo "deb-src: no apt source to mirror" >&2; rm -f "$tmp"; exit 1; fi
$SUDO install -m 644 "$tmp" "$out"
rm -f "$tmp"
$SUDO apt-get update -qq
