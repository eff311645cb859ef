#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers)
# in build-fuzz/ and runs each for SECONDS (default 10), at most FUZZ_JOBS (6) at
# a time, from the seed corpus in tests/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh                 # the short run of CI
#   scripts/fuzz.sh 600             # ten minutes per target
#   scripts/fuzz.sh 600 id_file     # only the named targets
#
# The corpus grows in build-fuzz/corpus/<target>/ from run to run; a finding is
# written to build-fuzz/findings/<target>/ and makes the script fail. Replay one
# with: build-fuzz/tests/fuzz/<target>_fuzz build-fuzz/findings/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
jobs=${FUZZ_JOBS:-6}

# -O1 with line tables: what libFuzzer asks for, asserts on, and a third less
# build time than the release flags.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCALLHOUND_FUZZ=ON -DCALLHOUND_TESTS=OFF -DCALLHOUND_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_targets >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    targets+=("${n%_fuzz}")
  done
fi

run() {
  local t=$1 corpus=build-fuzz/corpus/$1 findings=build-fuzz/findings/$1
  mkdir -p "$corpus" "$findings"
  echo failed >"build-fuzz/fuzz-$t.status"
  # -rss_limit_mb: the sanitizers' quarantine alone takes a few hundred MB.
  if "build-fuzz/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -rss_limit_mb=2048 -artifact_prefix="$PWD/$findings/" "$corpus" "tests/fuzz/corpus/$t" \
      >"build-fuzz/fuzz-$t.log" 2>&1; then
    echo "$t: $(grep -m1 number_of_executed_units "build-fuzz/fuzz-$t.log" | awk '{print $2}')" \
      "executions, peak RSS $(grep -m1 peak_rss_mb "build-fuzz/fuzz-$t.log" | awk '{print $2}') MB," \
      "no finding"
    echo ok >"build-fuzz/fuzz-$t.status"
  else
    echo "$t: FINDING (see build-fuzz/fuzz-$t.log and $findings/)"
    grep -E "ERROR|check failed|SUMMARY" "build-fuzz/fuzz-$t.log" | head -5
    return 1
  fi
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$t" &
done
wait
failed=0
for t in "${targets[@]}"; do
  [ "$(cat "build-fuzz/fuzz-$t.status")" = ok ] || failed=1
done
exit $failed
