#!/usr/bin/env bash
# Builds the browser version into build-web/: the native build first (its tools make the
# assets), the wasm libraries from Debian's sources (cached, see deps.sh), then the game.
# Prints the page folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh >&2
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}   # emcc's own modules
deps=$(bash scripts/web/deps.sh | tail -1)
if [[ ! -f build-web/build.ninja ]] || ! grep -q "VELMORA_WEB_DEPS:PATH=$deps\$" build-web/CMakeCache.txt; then
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WEB_DEPS="$deps" \
    -DVELMORA_NATIVE_BUILD="$PWD/build" >&2
fi
cmake --build build-web -j "${VELMORA_JOBS:-$(nproc)}" >&2
echo "$PWD/build-web/page"
