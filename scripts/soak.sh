#!/usr/bin/env bash
# Soak test (not in CI): HOURS (default 24) of a busy synthetic EDACS system
# replayed headless through the whole program under the address, leak and
# undefined-behaviour sanitizers: thousands of groups and radios, patches coming
# and going, holds of the scanner, an hourly save, a change of system id every
# four hours. It fails on any sanitizer report or leak, and prints the resident
# memory at the start and at the end and the time taken.
#
#   scripts/soak.sh            # 24 hours of traffic
#   scripts/soak.sh 2          # a shorter run
#   SOAK_TOOL=valgrind scripts/soak.sh 1   # the normal build under valgrind instead
#   SOAK_TOOL=none scripts/soak.sh         # the normal build alone: memory figures
#                                          # without the sanitizers' quarantine
#   SOAK_ASAN_OPTIONS=quarantine_size_mb=0 scripts/soak.sh   # memory figures under
#                                          # the sanitizers without their quarantine
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-24}
tool=${SOAK_TOOL:-sanitizers}
jobs=${SOAK_BUILD_JOBS:-$(nproc)}

if [ "$tool" = valgrind ] || [ "$tool" = none ]; then
  build=build
  cmake -S . -B "$build" -G Ninja >/dev/null
else
  build=build-soak
  cmake -S . -B "$build" -G Ninja -DCALLHOUND_SANITIZE=ON -DCALLHOUND_TESTS=OFF \
    -DCALLHOUND_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" --target callhound edacs-synth >/dev/null
bin=$(realpath "$build")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The traffic, fixed by its seed so that runs compare.
awk -v hours="$hours" 'BEGIN {
  srand(20240611); end = hours * 3600; site = 42
  printf "0 site %d 1 x3\n", site
  for (t = 1; t < end; t += 0.5) {
    if (int(t) % 14400 == 0 && t == int(t)) {          # another system every 4 hours
      site = 1 + (site + 7) % 63
      printf "%.1f site %d 1 x3\n", t, site
      continue
    }
    lcn = 2 + int(rand() * 18)
    printf "%.1f group %d %d %d%s%s x2\n", t, lcn, int(rand() * 2048), 1 + int(rand() * 16383),
           rand() < 0.05 ? " digital" : "", rand() < 0.01 ? " emergency" : ""
    r = rand()
    if (r < 0.25) printf "%.1f individual %d %d %d\n", t + 0.1, 2 + int(rand() * 18),
                         1 + int(rand() * 16383), 1 + int(rand() * 16383)
    else if (r < 0.45) printf "%.1f groupupdate %d %d\n", t + 0.1, 2 + int(rand() * 18), int(rand() * 2048)
    else if (r < 0.55) printf "%.1f patch %d %d\n", t + 0.2, 1 + int(rand() * 200), int(rand() * 2048)
    else if (r < 0.70) printf "%.1f affiliation %d %d\n", t + 0.2, 1 + int(rand() * 16383), int(rand() * 2048)
    else if (r < 0.72) printf "%.1f indivupdate %d %d\n", t + 0.2, 2 + int(rand() * 18), 1 + int(rand() * 16383)
    if (int(t) % 600 == 0 && t == int(t)) printf "%.1f site %d 1\n", t + 0.3, site
  }
  printf "%d idle\n", end
}' >scenario.txt

# Keys: an hourly save, holds taken and given up, the threshold moved.
awk -v hours="$hours" 'BEGIN {
  for (h = 0; h < hours; ++h) {
    b = h * 3600
    printf "%d s\n%d h\n%d Up\n%d Down\n%d h\n", b + 60, b + 900, b + 901, b + 902, b + 1800
    printf "%d t\n%d 3\n%d 0\n%d t\n%d 5\n%d 0\n", b + 2000, b + 2000, b + 2000, b + 3000, b + 3000, b + 3000
  }
}' >keys.txt

start=$(date +%s)
"$bin/edacs-synth" -o channel.edg scenario.txt
echo "traffic: $(wc -l <scenario.txt) events, $(($(stat -c %s channel.edg) / 2)) edge samples," \
  "made in $(($(date +%s) - start)) s"

export TRACKSCREEN=none TRACKEDGES=channel.edg TRACKKEYS=keys.txt TRACKSCAN=AR8000 \
  TRACKCOM1=/dev/null TRACKCLOCK=1700000000
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0${SOAK_ASAN_OPTIONS:+:$SOAK_ASAN_OPTIONS}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
start=$(date +%s)
if [ "$tool" = valgrind ]; then
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$bin/callhound" </dev/null >run.out 2>run.err &
else
  "$bin/callhound" </dev/null >run.out 2>run.err &
fi
pid=$!
: >rss.txt
while kill -0 "$pid" 2>/dev/null; do
  awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >>rss.txt || true
  sleep 0.5
done
status=0
wait "$pid" || status=$?
took=$(($(date +%s) - start))

first=$(grep . rss.txt | head -1)
last=$(grep . rss.txt | tail -1)
max=$(sort -n rss.txt | tail -1)
echo "replay of $hours h ($tool): exit status $status, $took s," \
  "RSS ${first:-?} kB at the start, ${last:-?} kB at the end, ${max:-?} kB at most"
n=$(grep -c . rss.txt || true)
if [ "$n" -ge 10 ]; then
  echo "RSS in kB at each tenth of the run: $(for i in 1 2 3 4 5 6 7 8 9 10; do
    sed -n "$((i * n / 10))p" rss.txt; done | tr '\n' ' ')"
fi
ls -l ./*.txt | awk '{print "  " $5 "\t" $9}' | grep -v -e scenario -e keys -e rss
if [ "$status" -ne 0 ] || [ -s run.err ]; then
  echo "FAILED"; head -50 run.err
  exit 1
fi
