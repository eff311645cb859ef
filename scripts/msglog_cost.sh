#!/usr/bin/env bash
# What the message log (TRACKMSGLOG) costs a replay: the CPU time (all threads,
# perf's task-clock) of a WAV replay of 10 minutes of a control channel, with
# and without the log, repeated; prints the means and the log's share.
# Usage: scripts/msglog_cost.sh [BUILD-DIR [RUNS]]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-10}
command -v perf >/dev/null || { echo "needs perf (linux-perf)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '0 site 0x2a 1 x3\n0.2 group 2 0x101 0x33 x5\n0.4 group 3 0x102 0x34 x5\n600 idle\n' >scenario.txt
"$build/edacs-synth" --wav channel.wav --fm --cn 20 scenario.txt
cpu_ms() {
  env TRACKSCREEN=none TRACKSCAN=NONE TRACKAUDIO=channel.wav "$@" \
    perf stat -r "$runs" -x, -e task-clock "$build/callhound" </dev/null 2>&1 >/dev/null |
    awk -F, '/task-clock/ { print $1 }'
}
without=$(cpu_ms)
with=$(cpu_ms TRACKMSGLOG=msg.txt)
lines=$(($(wc -l <msg.txt) / runs))
awk -v a="$without" -v b="$with" -v n="$lines" -v r="$runs" 'BEGIN {
  printf "replay of 600 s, %d messages, %d runs each (CPU ms, all threads)\n", n, r
  printf "  without the message log: %8.1f ms\n", a
  printf "  with the message log:    %8.1f ms  (+%.1f%%, %.2f us a message)\n", b, 100 * (b - a) / a, 1000 * (b - a) / n
}'
