#!/bin/sh
# The live voice tests, run again and again under an address-space limit: a
# recorder whose buffers grow with a source faster than real time fails here
# with std::bad_alloc long before a user's machine runs out. Not part of ctest.
#   scripts/live_voice_loop.sh [BUILD_DIR] [RUNS] [LIMIT_KB]
set -eu
build=${1:-build}
runs=${2:-200}
limit=${3:-1048576}
test -x "$build/tests/test_output" || { echo "no $build/tests/test_output: build with CALLHOUND_TESTS=ON" >&2; exit 2; }
filter='RecorderLive.*'
log=$(mktemp)
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    if ! (ulimit -v "$limit" && "$build/tests/test_output" --gtest_filter="$filter" >"$log" 2>&1); then
        echo "run $i of $runs failed under a ${limit} kB address-space limit:"
        cat "$log"
        rm -f "$log"
        exit 1
    fi
done
rm -f "$log"
echo "$runs runs in a row passed under a ${limit} kB address-space limit ($filter)"
