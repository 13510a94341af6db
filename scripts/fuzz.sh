#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60):
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
VELMORA_FUZZ=1 bash scripts/setup.sh
seconds="${1:-60}"
shift || true
if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
cmake --build build-fuzz -j "$(nproc)" --target velmora_assets $(printf 'fuzz_%s ' "${targets[@]}")
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [[ -d "fuzz/corpus/$t" ]] && seeds=("fuzz/corpus/$t")
  echo "fuzz: $t for ${seconds}s"
  ./build-fuzz/fuzz_"$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}"
done
