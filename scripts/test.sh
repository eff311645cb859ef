#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test:
# the normal build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target briefly. Ends with a verdict:
# what ran, and the closing line "N passed, N failed, N skipped" alone.
set -uo pipefail
cd "$(dirname "$0")/.."
counts=$(mktemp)
export VERDICT_COUNTS=$counts
ran=()
status=0
step() {  # name, command...
  local name=$1
  shift
  if "$@"; then ran+=("$name: ok"); else ran+=("$name: FAILED"); status=1; fi
}
finish() {
  local p=0 f=0 s=0 a b c
  while read -r a b c; do p=$((p + a)) f=$((f + b)) s=$((s + c)); done <"$counts"
  rm -f "$counts"
  echo
  local joined
  joined=$(printf '%s; ' "${ran[@]}")
  echo "Verdict: ${joined%; }"
  echo "$p passed, $f failed, $s skipped"
  exit "$status"
}
trap finish EXIT
scripts/setup.sh || { ran+=("setup: FAILED"); status=1; exit; }
step format scripts/format-check.sh
scripts/build.sh build || { ran+=("build: FAILED"); status=1; exit; }
# Two tests more than cores: many spend seconds waiting on a broker, a browser or
# a pipe, and a slot held by a waiting test is lost on a machine of two cores.
jobs=$(($(nproc) + 2))
step tests scripts/ctest_verdict.sh build --output-on-failure -j"$jobs"
# Line tables (-g1) are all the sanitizers need for file:line reports, and build
# fast. The sanitizer build is clang's: the second compiler's warnings, and it
# builds the instrumented tree in little more than half of gcc's time.
if scripts/build.sh build-asan -DCALLHOUND_SANITIZE=ON -DCALLHOUND_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1; then
  export ASAN_OPTIONS=detect_leaks=1
  step "sanitizer tests" scripts/ctest_verdict.sh build-asan --output-on-failure -j"$jobs"
else
  ran+=("sanitizer build: FAILED")
  status=1
fi
# Each fuzz target briefly, from its seed corpus (scripts/fuzz.sh 600 for a long run).
FUZZ_BUILD_JOBS=$(nproc) step "fuzz targets 10 s each" scripts/fuzz.sh 10
