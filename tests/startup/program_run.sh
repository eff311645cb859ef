#!/bin/sh
# The program itself, headless, from start-up to its exit: the usage text for an
# argument, the 4800 bit/s build under a name with 48 in it, the scanner's bytes
# (start-up sequence, park before the closing command), the data files written
# by the teardown and kept as backups by the next run, the screen dump, and the
# start-up warnings for a bad value and a misspelt name.
# Arguments: edacs-synth, the program's folder (holding callhound and callhound48).
set -eu
synth=$1 bin=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "$*"; exit 1; }

status=0
"$bin/callhound" extra > usage.txt < /dev/null || status=$?
[ "$status" -eq 1 ] || fail "usage: exit status $status"
grep -q "has no arguments" usage.txt || fail "usage text missing"

cat > channel.txt <<'SCENARIO'
0 site 21 1 x3
0.2 group 3 0x200 0x1234
1 site 21 1 x3
2 group 3 0x200 0x1234
3 site 21 1 x3
4 groupupdate 3 0x200
6 idle
SCENARIO
"$synth" --4800 -o rec48.edges channel.txt
"$synth" -o rec.edges channel.txt

run() {  # program, recording
    : > com1.out
    status=0
    TRACKSCREEN=none TRACKEDGES=$2 TRACKSCREENDUMP=screen.txt TRACKCLOCK=1700000000 \
        TRACKSCAN=ar8000 TRACKCOM1="$dir/com1.out" TRACKSCANPARK=854 "$1" < /dev/null || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit status $status"
}
row() { sed -n "$1p" screen.txt; }

run "$bin/callhound48" rec48.edges
[ "$(wc -l < screen.txt)" -eq 43 ] || fail "dump has $(wc -l < screen.txt) rows, not 43"
row 3 | grep -q "E48 Callhound v3.8.1$" || fail "row 3: $(row 3)"
row 1 | cut -c 9-12 | grep -q "E/GE" || fail "row 1: $(row 1)"
# Start-up sequence first; at the end the park command, then the closing command.
head -c 3 com1.out | grep -q "DD" || fail "no AR8000 start-up sequence"
tail -c 16 com1.out | od -An -c | tr -d ' \n' | grep -q 'RF0854000000\\rEX\\r$' \
    || fail "scanner bytes end with: $(tail -c 16 com1.out | od -An -c)"
grep -q '^  v0x003   ,3,ffff,' 0015Sys.txt || fail "voice channel not saved: $(cat 0015Sys.txt)"
[ -f 0015Grp.txt ] || fail "group file not saved"
cp 0015Sys.txt first-sys.txt

run "$bin/callhound" rec.edges
row 3 | grep -q "   E Callhound v3.8.1$" || fail "row 3: $(row 3)"
cmp -s first-sys.txt 0015Sys.bak || fail "the second run did not keep the first system file as .bak"
# A value that falls back and a misspelt name: both are warned about on standard
# error at start-up, and the run goes on.
mkdir warned && cd warned
status=0
TRACKSCREEN=none TRACKEDGES=../rec.edges TRACKSCAN=NONE TRACKSCANBAUD=14400 TRACKSCANER=ar8000 \
    "$bin/callhound" < /dev/null > /dev/null 2> warnings.txt || status=$?
[ "$status" -eq 0 ] || fail "warnings run: exit status $status"
grep -q '^TRACKSCANBAUD=14400: not a rate offered' warnings.txt ||
    fail "no warning for the bad rate: $(cat warnings.txt)"
grep -q '^TRACKSCANER is not a setting of callhound (did you mean TRACKSCAN?)$' warnings.txt ||
    fail "no warning for the misspelt name: $(cat warnings.txt)"

echo ok
