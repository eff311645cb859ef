#!/usr/bin/env bash
# The message log written in blocks, through the real program: every write to
# the log is whole lines, and a stop signal (TERM, HUP, INT) writes the lines
# still gathered before the exit. The program decodes audio from a pipe that
# never ends, as fast as it can, so lines are always waiting when the signal
# comes. strace shows the writes and when the signal arrived.
set -euo pipefail
callhound=$(realpath "$1")
synth=$(realpath "$2")
if ! command -v strace >/dev/null 2>&1; then
  echo "SKIPPED: strace is missing (scripts/setup.sh installs it)"; exit 0
fi
dir=$(mktemp -d)
feeder=
cleanup() { [ -z "$feeder" ] || kill "$feeder" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
cd "$dir"
printf '0 site 0x2a 1 x3\n0.2 group 2 0x101 0x33 x5\n20 idle\n' >scenario.txt
"$synth" --raw channel.raw --fm --cn 20 scenario.txt

# A bounded wait for a condition, while the program runs.
wait_until() {
  local tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || return 1
    sleep 0.05
  done
}

fail=0
for sig in TERM HUP INT; do
  rm -f msg.txt trace.txt
  mkfifo audio.pipe
  (while :; do cat channel.raw || exit 0; done) >audio.pipe &
  feeder=$!
  # The leak check of a sanitizer build cannot run under strace's ptrace.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    TRACKSCREEN=none TRACKSCAN=NONE TRACKAUDIO=- TRACKMSGLOG=msg.txt \
    strace -f -qq -o trace.txt -e trace=write,openat,close "$callhound" <audio.pipe >out.txt 2>&1 &
  tracer=$!
  if ! wait_until '[ -s msg.txt ] && [ -s trace.txt ]'; then
    echo "SIG$sig: no message logged"; cat out.txt; kill -9 "$tracer" 2>/dev/null || true; fail=1
  else
    pid=$(head -1 trace.txt | cut -d' ' -f1)
    kill -"$sig" "$pid"
    status=0
    wait "$tracer" || status=$?
    fd=$(sed -n 's/.*openat(AT_FDCWD, "msg.txt", .*) = \([0-9]*\)$/\1/p' trace.txt | head -1)
    # Each line is 10 bytes ("FC00000 G" and a line feed).
    # The log's writes: on its descriptor from its opening to its closing (the
    # number is used again after that).
    awk -v fd="$fd" '/openat\(AT_FDCWD, "msg.txt"/ { open = 1 }
      open && $2 ~ "^close\\(" fd "\\)" { open = 0 }
      $2 == "---" || (open && $2 ~ "^write\\(" fd ",")' trace.txt >log-writes.txt
    partial=$(awk '$2 ~ /^write/ { n = $NF; if (n % 10 != 0) print n }' log-writes.txt)
    after=$(awk -v sig="SIG$sig" '$2 == "---" && $3 == sig { seen = 1 }
      seen && $2 ~ /^write/ { n++ } END { print n + 0 }' log-writes.txt)
    bad=$(grep -cvE '^[0-9A-F]{7} [GB]$' msg.txt || true)
    if [ "$status" != 0 ]; then
      echo "SIG$sig: exit status $status, expected 0"; cat out.txt; fail=1
    elif [ -z "$fd" ]; then
      echo "SIG$sig: the log was never opened"; fail=1
    elif [ -n "$partial" ] || [ "$bad" != 0 ] || [ "$(tail -c1 msg.txt | od -An -c | tr -d ' ')" != '\n' ]; then
      echo "SIG$sig: a write of part of a line (sizes: $partial; $bad bad lines)"; fail=1
    elif [ "$after" = 0 ]; then
      echo "SIG$sig: the lines gathered when the signal came were never written"; fail=1
    else
      echo "SIG$sig: exit 0, $(wc -l <msg.txt) whole lines, $after writes after the signal"
    fi
  fi
  kill "$feeder" 2>/dev/null || true
  wait "$feeder" 2>/dev/null || true
  feeder=
  rm -f audio.pipe
done
exit $fail
