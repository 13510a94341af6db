#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
# VELMORA_TSAN=1: builds the tests with ThreadSanitizer in build-tsan/ and runs the thread group
# (the real sound device thread, and web requests aborted and destroyed in flight).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${VELMORA_TSAN:-0}" == "1" ]]; then
  bash scripts/setup.sh
  if [[ ! -f build-tsan/build.ninja ]]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON -DVELMORA_BENCH=OFF
  fi
  cmake --build build-tsan -j "$(nproc)" --target velmora_tests
  cd build-tsan
  # halt_on_error: any report fails the run. Uninstrumented system libraries (SDL's own threads,
  # curl) are covered by the suppressions file.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/support/tsan.supp"
  ./velmora_tests --gtest_filter='AudioTest.*:WebTest.*:AudioSourceTest.*:WebFaultTest.*:WebLocalTest.*'
  exit $?
fi
bash scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# The browser group: the browser build (its libraries cached outside the checkout) in headless
# Chromium. VELMORA_WEB_TESTS=0 leaves it out.
if [[ "${VELMORA_WEB_TESTS:-1}" != "0" ]]; then
  bash scripts/web/build.sh >/dev/null
  ctest --test-dir build-web --output-on-failure --timeout 600
fi
