#!/bin/sh
# A headless replay of a synthesized channel: the message log must equal what
# edacs-decode prints for the same recording, the run must end with status 0 at
# the end of the recording, and the status line must show its fields.
# Arguments: edacs-synth, edacs-decode, the program to run, the name field expected.
set -eu
synth=$1 decode=$2 harness=$3 name=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

cat > channel.txt <<'SCENARIO'
0 site 21 1 x3
0.2 group 3 0x200 0x1234
0.5 affiliation 0x123 0x45
1 patch 0x7F0 0x200
2 individual 4 100 200
3 groupupdate 3 0x200
9 idle
SCENARIO
"$synth" -o rec.edges channel.txt
"$decode" rec.edges > expected.log 2>/dev/null

status=0
TRACKSCREEN=none TRACKEDGES=rec.edges TRACKMSGLOG=msg.log TRACKSCREENDUMP=screen.txt \
    TRACKCLOCK=1700000000 TRACKSCAN=ar5000 TRACKSCANPORT=none "$harness" < /dev/null || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }

cmp expected.log msg.log || { echo "message log differs from edacs-decode"; diff expected.log msg.log | head; exit 1; }
[ "$(wc -l < msg.log)" -gt 500 ] || { echo "too few messages"; exit 1; }

row1=$(head -n 1 screen.txt)
echo "row 1: $row1"
check() {  # column, text
    got=$(printf '%s' "$row1" | cut -c "$1-$(( $1 + ${#2} - 1 ))")
    [ "$got" = "$2" ] || { echo "column $1: '$got', want '$2'"; exit 1; }
}
check 1 "Flavor:"
check 9 "$name"
check 33 "Scanner:"
check 42 "AR5000"
check 53 "Status:"
check 61 "Hi-Qual"
check 74 "100.0"
check 79 "%"
