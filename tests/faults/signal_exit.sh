#!/usr/bin/env bash
# The real program, headless on a live-paced replay, stopped by each stop signal:
# exit status 0 and the data files saved, as the Q answer does. A crash signal
# kills it with that signal and, as before, saves nothing.
set -euo pipefail
callhound=$(realpath "$1")
synth=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '0 site 0x2a 1 x3\n0.2 group 2 0x101 0x33 x5\n0.4 group 3 0x102 0x34 x5\n120 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt

# Started, given time to hear the system and its calls, then signalled.
run_and_signal() {
  rm -f 002a*
  TRACKSCREEN=none TRACKEDGES=channel.edg TRACKREPLAY=realtime TRACKSCAN=NONE \
    "$callhound" </dev/null >out.txt 2>&1 &
  local pid=$!
  sleep 2
  kill -"$1" "$pid"
  local status=0
  wait "$pid" || status=$?
  echo "$status"
}

fail=0
for sig in TERM HUP INT; do
  status=$(run_and_signal "$sig")
  if [ "$status" != 0 ]; then
    echo "SIG$sig: exit status $status, expected 0"; cat out.txt; fail=1
  elif ! grep -q '^0101,' 002aGrp.txt 2>/dev/null || ! grep -q '^0102,' 002aGrp.txt; then
    echo "SIG$sig: the group file was not saved"; ls -l; fail=1
  else
    echo "SIG$sig: exit 0, data files saved"
  fi
done

# A save killed half way by another run left a temporary file: the next start removes it.
sh -c 'exit 0' &
dead=$!
wait "$dead" || true
stale="00ffGrp.txt.tmp$dead-0"
printf 'half a file' >"$stale"
run_and_signal TERM >/dev/null
if [ -e "$stale" ]; then
  echo "start-up: the stale temporary file $stale was not removed"; fail=1
else
  echo "start-up: stale temporary file removed"
fi

status=$(run_and_signal SEGV)
if [ "$status" != $((128 + 11)) ]; then
  echo "SIGSEGV: exit status $status, expected death by the signal"; fail=1
else
  echo "SIGSEGV: killed by the signal"
fi
exit $fail
