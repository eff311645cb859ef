#!/usr/bin/env bash
# The runner must fail a case whose expected results differ from the run, and
# say where: a changed screen cell by row and column, a changed file by a diff,
# a missing file, and a file that should not exist.
# Arguments: the scenarios folder, the program's folder, edacs-synth.
set -euo pipefail
here=$1 bin=$2 synth=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runner check: $*"; exit 1; }

cp -R "$here/follow_priority" "$work/case"
bash "$here/run_case.sh" "$work/case" "$bin" "$synth" > "$work/out" || fail "the case as committed fails: $(cat "$work/out")"

# Row 9 is the RESCUE line: change its priority digits (columns 13-14).
sed -i '9s/\*05 RESCUE/*06 RESCUE/' "$work/case/expected/screen.txt"
sed -i 's/"ROADS"/"ROAD"/' "$work/case/expected/0015Grp.txt"
echo 0015Ids.txt > "$work/case/expected/absent"
: > "$work/case/expected/0015Ptch.txt"
status=0
bash "$here/run_case.sh" "$work/case" "$bin" "$synth" > "$work/out" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a case that differs"
grep -q "^screen row 9, column 14 differs:" "$work/out" || fail "no row and column: $(cat "$work/out")"
grep -q '^-0100,7,20,"ROAD",' "$work/out" || fail "no diff of the group file: $(cat "$work/out")"
grep -q "0015Ids.txt exists, and should not" "$work/out" || fail "absent file not reported"
grep -q "0015Ptch.txt was not produced" "$work/out" || fail "missing file not reported"
grep -q "FAILED" "$work/out" || fail "no verdict"
echo ok
