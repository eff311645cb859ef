#!/bin/sh
# The headline set-up at a real terminal: raw audio piped at real time into
# TRACKAUDIO=- callhound, as from rtl_fm. The control channel decodes on screen
# while the keys (from the terminal, not the pipe) work: the menu page, a hold,
# then the end of the pipe is shown and the program idles under 1% of a core
# until Q saves and quits.
# Usage: audio_pipe_session.sh CALLHOUND EDACS-SYNTH
# Exit 77 (skipped) where tmux is not installed.
set -u
name=pipe
wait_seconds=20
. "$(dirname "$0")/tmux_session.sh"

cat >"$dir/scenario.txt" <<'SCENARIO'
0 site 5 1 x4
0.5 group 3 0x101 0x222
1 group 3 0x101 0x222
2 group 4 0x202 0x333
3 site 5 1 x4
4 group 4 0x202 0x333
6 idle
SCENARIO
"$synth" --fm --cn 25 --raw "$dir/audio.raw" "$dir/scenario.txt" ||
    fail "edacs-synth could not write the audio"

# A tenth of a second of 48000 Hz 16-bit audio at a time, at (a little under)
# real time, as a receiver would give it.
cat >"$dir/pace.sh" <<'PACE'
n=$(( $(wc -c <audio.raw) / 9600 ))
i=0
while [ $i -lt $n ]; do
    dd if=audio.raw bs=9600 skip=$i count=1 status=none
    sleep 0.1
    i=$((i + 1))
done
PACE

tm new-session -d -x 80 -y 43 -s run \
    "cd '$dir' && sh pace.sh | TRACKAUDIO=- '$program' 2>stderr.txt; echo \"exit status \$?\" >status; sleep 60" ||
    fail "tmux could not start"

wait_for "SysId: 0005"
wait_for "D=Delay I,G,P=edit"

# Keys from the terminal while the audio plays.
tm send-keys -t run Space
wait_for "f=FrmInd Radio Save"
tm send-keys -t run Space
wait_for "D=Delay I,G,P=edit"
tm send-keys -t run m
wait_for "(to hold - use upper-case 'M' for Patch Hold)"
tm send-keys -t run -l 0202
wait_for "Holding: Group=0202"
wait_for "Hi-Qual"

wait_for "audio input closed"

# Idle after the end: once every thread of the program is asleep (a state, not a
# guess at how long the end takes), it uses under 1% of a core over three seconds.
# The time on a core comes from the scheduler's own account in nanoseconds (all
# threads), not from clock ticks, so a wake-up landing on a tick is not a fault.
shell=$(tm list-panes -t run -F '#{pane_pid}')
pid=$(pgrep -P "$shell" -x callhound | head -1)
[ -n "$pid" ] || fail "the program is not running after the end of the pipe"
asleep() {
    for t in /proc/"$pid"/task/*/stat; do
        # The state is the first field after the command's closing parenthesis.
        state=$(sed 's/.*) //' "$t" 2>/dev/null | cut -d' ' -f1)
        [ "$state" = R ] && return 1
    done
    return 0
}
i=0
until asleep; do
    i=$((i + 1))
    [ $i -lt 200 ] || fail "the program never went to sleep after the end of the pipe"
    sleep 0.05
done
on_core() {  # nanoseconds on a core, all threads
    total=0
    for t in /proc/"$pid"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0)))
    done
    echo "$total"
}
before=$(on_core)
start=$(date +%s%N)
sleep 3
after=$(on_core)
wall=$(($(date +%s%N) - start))
used=$((after - before))
[ "$used" -le $((wall / 100)) ] ||
    fail "idle after the end used $((used / 1000)) us of a core in $((wall / 1000)) us"

tm send-keys -t run q
wait_for "enter X to quit without saving"
tm send-keys -t run Q
i=0
while [ ! -s "$dir/status" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ -s "$dir/status" ] || fail "the program did not end after Q"
grep -qx "exit status 0" "$dir/status" || fail "$(cat "$dir/status"), expected 0"
[ -s "$dir/0005Sys.txt" ] || fail "Q did not save the system file"
grep -q '^0202,' "$dir/0005Grp.txt" || fail "0005Grp.txt lacks the group heard"
[ ! -e "$dir/1234Page.txt" ] || fail "an empty page log was left for the placeholder system"
echo "audio pipe session: decoded, keys worked, end shown, idle ($((used / 1000)) us on a core in 3 s), saved"
