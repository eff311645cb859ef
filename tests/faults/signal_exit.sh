#!/usr/bin/env bash
# The real program, headless on a live-paced replay, stopped by each stop signal:
# exit status 0 and the data files saved, as the Q answer does. A crash signal
# kills it with that signal and, as before, saves nothing.
set -euo pipefail
callhound=$(realpath "$1")
synth=$(realpath "$2")
save_hold=$(realpath "$3")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '0 site 0x2a 1 x3\n0.2 group 2 0x101 0x33 x5\n0.4 group 3 0x102 0x34 x5\n120 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt
# A save once both calls are in: when its group file shows them (and the system
# file, written after it, is there), the program has heard what the signal's save
# must keep.
printf '0.8 s\n' >keys.txt

# Started, waited for until it has heard the system and its calls, then signalled.
run_and_signal() {
  rm -f 002a*
  TRACKSCREEN=none TRACKEDGES=channel.edg TRACKREPLAY=realtime TRACKSCAN=NONE TRACKKEYS=keys.txt \
    "$callhound" </dev/null >out.txt 2>&1 &
  local pid=$!
  local tries=0
  until grep -q '^0102,' 002aGrp.txt 2>/dev/null && [ -e 002aSys.txt ]; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "the program never saved the calls it heard" >&2; cat out.txt >&2; kill -9 "$pid" 2>/dev/null
      echo none; return
    fi
    sleep 0.05
  done
  rm -f 002aGrp.txt 002aIds.txt 002aSys.txt 002aPtch.txt 002a*.bak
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

# A second stop signal once the exit save has begun waits for it. A slow disk
# preloaded into the program holds the exit save in the sync of the radio file
# (its second save: the first is the key's) until the HUP has been sent.
rm -f 002a*
awk 'BEGIN { for (i = 0; i < 65536; i++) printf "%04x,7,1,\"RADIO %d\",0,0\n", i, i }' >002aIds.txt
hold=$dir/hold
mkdir "$hold"
mkfifo "$hold/release"
# The preloaded library comes before the sanitizer's runtime in a sanitizer build.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  LD_PRELOAD="$save_hold" SAVE_HOLD_DIR="$hold" SAVE_HOLD_NAME=002aIds.txt SAVE_HOLD_AT=2 \
  TRACKSCREEN=none TRACKEDGES=channel.edg TRACKREPLAY=realtime TRACKSCAN=NONE TRACKKEYS=keys.txt \
  "$callhound" </dev/null >out.txt 2>&1 &
pid=$!
# Waits, a bounded while, until the condition holds or the program has gone.
wait_until() {
  local tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    if [ $tries -gt 1200 ] || ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.05
  done
}
status=0
if ! wait_until 'grep -q "^0102," 002aGrp.txt 2>/dev/null && [ -e 002aSys.txt ]'; then
  echo "TERM, HUP during the save: the program never saved the calls it heard"; cat out.txt; fail=1
  kill -9 "$pid" 2>/dev/null || true
elif ! { kill -TERM "$pid" && wait_until '[ -e "$hold/held" ]'; }; then
  echo "TERM, HUP during the save: the exit save never reached the radio file"; cat out.txt; fail=1
  kill -9 "$pid" 2>/dev/null || true
else
  # The save is held in its sync: the HUP lands in it for sure.
  kill -HUP "$pid"
  echo go >"$hold/release"
fi
wait "$pid" || status=$?
if [ "$fail" != 0 ]; then
  :
elif [ "$status" != 0 ]; then
  echo "TERM, HUP during the save: exit status $status, expected 0"; cat out.txt; fail=1
elif ls 002a*.tmp* >/dev/null 2>&1 || ! grep -q '^0102,' 002aGrp.txt || [ "$(wc -l <002aIds.txt)" -lt 65536 ]; then
  echo "TERM, HUP during the save: the files were not all saved"; ls -l; fail=1
else
  echo "TERM, HUP during the save: exit 0, data files saved"
fi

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
elif [ -e 002aGrp.txt ]; then
  echo "SIGSEGV: the group file was written on the way down"; fail=1
else
  echo "SIGSEGV: killed by the signal"
fi
exit $fail
