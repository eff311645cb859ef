#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test:
# the normal build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/format-check.sh
scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")
# Line tables (-g1) are all the sanitizers need for file:line reports, and build fast.
scripts/build.sh build-asan -DCALLHOUND_SANITIZE=ON -DCALLHOUND_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
# Each fuzz target briefly, from its seed corpus (scripts/fuzz.sh 600 for a long run).
FUZZ_BUILD_JOBS=$(nproc) scripts/fuzz.sh 10
