#!/usr/bin/env bash
# Write errors that nobody would hear: the message log, the edge recording and a
# COM port that is a plain file, on a full disk (/dev/full). Each is reported once,
# on standard error and on the response line (row 43), and the run goes on to its
# end as before. Last, a killed run's message log holds whole lines only.
#
#   write_errors.sh CALLHOUND EDACS_SYNTH
. "$(dirname "$0")/../support/program_case.sh"
# Calls without a site id: the system is never identified, so no later import
# line takes row 43 from the report.
# Paced as live, so that the outputs' threads have met the full disk well before
# the status refresh at 5 s puts the report on the response line.
printf '0 group 2 0x101 0x33 x3\n0.5 groupupdate 2 0x101\n1 groupupdate 2 0x101\n5.3 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt || exit 1

# name | settings | the report
cases=(
  "message log|TRACKMSGLOG=/dev/full|TRACKMSGLOG /dev/full: events lost (No space left on device)"
  "edge recording|TRACKRECORD=/dev/full|TRACKRECORD: writing /dev/full failed (No space left on device)"
  "plain-file COM port|TRACKCOM1=/dev/full TRACKSCAN=AR8000|COM1: writing /dev/full failed (No space left on device); the scanner's bytes are dropped"
)

fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r name settings text <<<"$c"
  rm -f screen.txt* 1234*
  status=0
  # shellcheck disable=SC2086
  env $settings TRACKSCREEN=none TRACKEDGES=channel.edg TRACKREPLAY=realtime TRACKSCREENDUMP=screen.txt \
    timeout -k 5 60 "$callhound" </dev/null >out.txt 2>err.txt || status=$?
  shown=$(sed -n 43p screen.txt)
  count=$(grep -cF -- "$text" err.txt)
  if [ "$status" != 0 ]; then
    echo "$name: exit status $status"; sed 's/^/  /' err.txt | head -5; fail=1
  elif [ "$count" != 1 ]; then
    echo "$name: reported $count times on standard error, not once:"; sed 's/^/  /' err.txt | head -5; fail=1
  elif [ "${shown:0:40}" != "${text:0:40}" ]; then
    echo "$name: row 43 shows \"$shown\""; fail=1
  else
    echo "$name: reported once"
  fi
done

# The message log goes out line by line as the messages come: a run killed in the
# middle leaves only whole lines, and the lines it had heard.
rm -f msg.log 1234*
TRACKMSGLOG=msg.log TRACKSCREEN=none TRACKEDGES=channel.edg TRACKREPLAY=realtime \
  "$callhound" </dev/null >out.txt 2>&1 &
pid=$!
tries=0
until [ "$(wc -l 2>/dev/null <msg.log || echo 0)" -ge 20 ]; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ]; then echo "message log: no 20 lines within 10 s"; fail=1; break; fi
  sleep 0.05
done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if grep -qvE '^[0-9A-F]{7} [GB]$' msg.log || [ -n "$(tail -c 1 msg.log)" ]; then
  echo "message log: a killed run left a broken line:"; tail -3 msg.log | od -c | tail -4; fail=1
else
  echo "message log: a killed run leaves whole lines"
fi
exit $fail
