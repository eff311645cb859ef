#!/bin/sh
# A session at a real terminal: the program runs in tmux on a replayed control
# channel; the keys name a group through g, hold a group through m, save with s
# and quit with Q. The group file must then hold the new title.
# Usage: terminal_session.sh CALLHOUND EDACS-SYNTH
# Exit 77 (skipped) where tmux is not installed.
set -u
name=session
wait_seconds=10
. "$(dirname "$0")/tmux_session.sh"

cat >"$dir/scenario.txt" <<'SCENARIO'
0 site 5 1 x4
0.5 group 3 0x101 0x222
1 group 3 0x101 0x222
2 group 4 0x202 0x333
3 idle
SCENARIO
"$synth" -o "$dir/replay.edg" "$dir/scenario.txt" || fail "edacs-synth could not write the replay"

# The window has the 43 rows the program asks for; the shell keeps the pane open
# after the program ends so that its exit status can be read.
tm new-session -d -x 80 -y 43 -s run \
    "cd '$dir' && TRACKEDGES=replay.edg TRACKSCAN=NONE '$program'; echo \"exit status \$?\" >status; sleep 60" ||
    fail "tmux could not start"

wait_for "SysId: 0005"
wait_for "D=Delay I,G,P=edit"

# g: the group prompt; four hexadecimal digits open the edit dialog.
tm send-keys -t run g
wait_for "Group ID: 0x____ (to edit)"
tm send-keys -t run -l 0101
wait_for "ID:101  Title:?"
tm send-keys -t run -l "Harbour Patrol"
tm send-keys -t run Enter
wait_for "ID:101  Title:Harbour Patrol            Prty:0  Color:7"

# m: hold group 0x202.
tm send-keys -t run m
wait_for "(to hold - use upper-case 'M' for Patch Hold)"
tm send-keys -t run -l 0202
wait_for "Holding: Group=0202"
wait_for "H=Hold/srch"

tm send-keys -t run s
wait_for "Saved 2 Groups, 0 Radios, 0 Patches"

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

grep -q '^0101,7,0,"Harbour Patrol",' "$dir/0005Grp.txt" ||
    fail "0005Grp.txt lacks the new title: $(cat "$dir/0005Grp.txt" 2>/dev/null)"
grep -q '^0202,' "$dir/0005Grp.txt" || fail "0005Grp.txt lacks the held group"
echo "terminal session: title saved, exit status 0"
