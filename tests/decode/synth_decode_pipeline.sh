#!/usr/bin/env bash
# edacs-synth piped into edacs-decode: the messages of a scenario come out in
# order, good, and the counts go to standard error.
set -euo pipefail
synth=$1
decode=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

cat > scenario.txt <<'SCEN'
# site 5 on LCN 3, heard three times, then a call
0    site 5 3 x3
0.05 group 4 0x123 300 emergency
0.05 raw abcdef1
SCEN

# The messages in order (nothing from before the first sync); where
# idle fill falls depends on the bit rate, so it is left out here.
cat > expected.txt <<'EXP'
FD03105 G
FD03105 G
FD03105 G
2084123 G
2584123 G
ABCDEF1 G
EXP

# check LABEL COUNTS COMMAND...: COUNTS is the summary expected on standard error.
check() {
    local label=$1 counts=$2
    shift 2
    "$@" > out.txt 2> err.txt
    grep -v '^FC00000 G$' out.txt > got.txt || true
    if ! diff -u expected.txt got.txt; then
        echo "FAIL: $label" >&2
        exit 1
    fi
    if ! grep -qx "$counts" err.txt; then
        echo "FAIL: $label counts: $(cat err.txt)" >&2
        exit 1
    fi
}

"$synth" -o edges.bin scenario.txt
check "9600 from file" "frames 6, good 9, bad 0, polarity flips 0" "$decode" edges.bin
"$synth" --4800 --invert --jitter 10 --ppm -300 --seed 4 scenario.txt > edges48.bin
check "4800 inverted from standard input" "frames 5, good 7, bad 0, polarity flips 0" \
    sh -c "\"$decode\" --4800 --invert - < edges48.bin"

# Errors are reported, not ignored.
if "$synth" missing.txt 2> err.txt; then echo "FAIL: missing scenario accepted" >&2; exit 1; fi
grep -q 'missing.txt' err.txt
printf '0 group 1 2\n' > bad.txt
if "$synth" bad.txt 2> err.txt; then echo "FAIL: bad scenario accepted" >&2; exit 1; fi
grep -q 'line 1: missing caller' err.txt
if "$decode" missing.bin 2> err.txt; then echo "FAIL: missing edge file accepted" >&2; exit 1; fi
# Through a file: grep -q would leave the help writing into a closed pipe.
"$synth" --help > help.txt
grep -q 'groupupdate LCN GROUP' help.txt
grep -q 'eagroup LCN GROUP CALLER' help.txt
grep -q -- '--esk' help.txt
echo ok
