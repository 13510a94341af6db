#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, run and test. Quick when all are there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build pkg-config g++
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev fonts-noto-cjk
  nettle-dev libmpg123-dev libcurl4-openssl-dev libsamplerate0-dev librubberband-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx openssl ca-certificates librsvg2-bin imagemagick
  fluidsynth timgm6mb-soundfont lame libaubio-dev aubio-tools sox python3-mir-eval
  emscripten chromium fonttools optipng dpkg-dev python3
)
# The browser tests drive chromium with puppeteer-core from npm; any npm will do.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi
if [[ "${VELMORA_FUZZ:-0}" == "1" ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
