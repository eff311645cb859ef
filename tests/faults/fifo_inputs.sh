#!/usr/bin/env bash
# Inputs that are FIFOs, through the real program: a FIFO nobody writes to must
# not hang the start deaf to signals (open() of a FIFO waits for its writer),
# and SIGTERM must end the program with status 0; a FIFO that is written to is
# read as the file would be.
#
#   fifo_inputs.sh CALLHOUND EDACS_SYNTH
. "$(dirname "$0")/../support/program_case.sh"
printf '0 site 0x34 1 x3\n1 site 0x34 1\n2 idle\n' >scenario.txt
"$synth" -o channel.edg --wav channel.wav scenario.txt || exit 1
base=(TZ=UTC TRACKSCREEN=none TRACKSCAN=NONE TRACKCLOCK=1700000000)
keep_sanitizer_options

# Waits (10 s at most) until FILE holds TEXT.
wait_for() {
  for _ in $(seq 100); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

fail=0
# setting | other settings
cases=(
  "TRACKEDGES|"
  "TRACKAUDIO|"
  "TRACKIQ|TRACKCCFREQ=851.0125"
  "TRACKVOICE|TRACKEDGES=channel.edg TRACKRECORDDIR=rec"
)
for c in "${cases[@]}"; do
  IFS='|' read -r setting others <<<"$c"
  rm -f input.fifo out.txt
  mkfifo input.fifo
  # shellcheck disable=SC2086
  env "${base[@]}" "$setting=input.fifo" $others "$callhound" </dev/null >out.txt 2>&1 &
  pid=$!
  if ! wait_for out.txt "$setting: waiting for a writer on the FIFO input.fifo"; then
    echo "$setting: no word of the wait for the FIFO's writer:"; sed 's/^/  /' out.txt | head -5; fail=1
  fi
  kill -TERM "$pid" 2>/dev/null
  status=timeout
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  if [ "$status" = timeout ]; then
    echo "$setting: a FIFO without a writer, and SIGTERM did not end the program in 10 s"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fail=1
  elif [ "$status" != 0 ]; then
    echo "$setting: ended by SIGTERM with status $status, expected 0"; sed 's/^/  /' out.txt | head -5; fail=1
  else
    echo "$setting: a FIFO without a writer, and SIGTERM ended the program"
  fi
done

# Written to, the FIFO is read as the file is.
for input in "TRACKEDGES|channel.edg" "TRACKAUDIO|channel.wav"; do
  IFS='|' read -r setting file <<<"$input"
  rm -f input.fifo file.log fifo.log
  mkfifo input.fifo
  env "${base[@]}" "$setting=$file" TRACKMSGLOG=file.log "$callhound" </dev/null >/dev/null 2>&1
  (sleep 0.5; cat "$file" >input.fifo) &
  env "${base[@]}" "$setting=input.fifo" TRACKMSGLOG=fifo.log timeout -k 5 20 "$callhound" </dev/null >out.txt 2>&1
  wait
  if [ ! -s file.log ] || ! cmp -s file.log fifo.log; then
    echo "$setting: the FIFO gave other messages than the file"; sed 's/^/  /' out.txt | head -5; fail=1
  else
    echo "$setting: the FIFO gave the file's $(wc -l <file.log) messages"
  fi
done
exit $fail
