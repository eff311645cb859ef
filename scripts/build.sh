#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1 with extra cmake args after it).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
# Tests and benchmarks on unless asked otherwise (the demo builds without them).
cmake -S . -B "$dir" -G Ninja -DCALLHOUND_TESTS=ON -DCALLHOUND_BENCH=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
