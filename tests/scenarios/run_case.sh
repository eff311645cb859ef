#!/usr/bin/env bash
# Runs one end-to-end case through the real program and compares what it left
# behind with the case's expected/ folder.
#
#   run_case.sh CASE_DIR PROGRAM_DIR EDACS_SYNTH
#
# CASE_DIR holds scenario.scn (the control channel), case.env (settings of the
# run, below), optionally keys.txt (TRACKKEYS) and data/ (the starting data
# files), and expected/:
#   screen.txt   the 43 rows of the screen dump; a row that is only "~" is not compared,
#                and a row ending in "~" is compared up to it
#   colours.txt  the colour digits of the same rows (optional, "~" rows likewise)
#   scanner.txt  the scanner's bytes, one command a line: hex, then the text
#   absent       names of files that must not exist after the run
#   any other    a file of the run folder (002aGrp.txt, 002aPage.txt, ...), compared
#                exactly, or row by row as screen.txt when it has a "~" row
#
# case.env has NAME=value lines. SYNTH gives edacs-synth options, PROGRAM the
# program's name (callhound or callhound48), AUDIO=1 decodes the sound file
# that SYNTH asks for (--wav recording.wav) instead of the edges, STATUS the exit status expected
# (default 0); every other line is a setting of the program. The run is
# hermetic: nothing of the caller's environment reaches the program but PATH
# (and the sanitizer options), and TZ=UTC, TRACKSCREEN=none,
# TRACKCLOCK=1700000000 and TRACKCOM1=scanner.bin hold unless case.env says
# otherwise.
#
# UPDATE=1 writes the produced results into expected/ instead of comparing
# (keeping the "~" rows and the list of compared files); check them by hand
# before committing. KEEP=1 keeps the run folder and prints its name.
set -euo pipefail

case_dir=$(cd "$1" && pwd)
program_dir=$(cd "$2" && pwd)
synth=$(realpath "$3")
name=$(basename "$case_dir")
expected=$case_dir/expected

run=$(mktemp -d "${TMPDIR:-/tmp}/scenario-$name.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "run folder: $run"; else trap 'rm -rf "$run"' EXIT; fi

synth_args=()
program=callhound
audio=0
want_status=0
settings=(TZ=UTC TRACKSCREEN=none TRACKCLOCK=1700000000 TRACKCOM1=scanner.bin)
# A sanitizer build keeps its options.
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    if [ -n "${!v:-}" ]; then settings+=("$v=${!v}"); fi
done
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in '' | '#'*) continue ;; esac
    key=${line%%=*}
    value=${line#*=}
    case "$key" in
    SYNTH) read -r -a synth_args <<< "$value" ;;
    PROGRAM) program=$value ;;
    AUDIO) audio=$value ;;
    STATUS) want_status=$value ;;
    *) settings+=("$key=$value") ;;
    esac
done < "$case_dir/case.env"

if [ -d "$case_dir/data" ]; then cp -R "$case_dir/data/." "$run/"; fi
# The synthesizer runs in the run folder, so that a sound file it is asked for
# (SYNTH=--wav recording.wav ...) lands there; with AUDIO=1 the program decodes
# that file instead of the edges.
(cd "$run" && "$synth" "${synth_args[@]}" -o recording.edges "$case_dir/scenario.scn")
if [ "$audio" = 1 ]; then
    settings+=(TRACKAUDIO=recording.wav TRACKSCREENDUMP=screen.txt)
else
    settings+=(TRACKEDGES=recording.edges TRACKSCREENDUMP=screen.txt)
fi
if [ -f "$case_dir/keys.txt" ]; then
    cp "$case_dir/keys.txt" "$run/keys.txt"
    settings+=(TRACKKEYS=keys.txt)
fi

status=0
(cd "$run" && env -i PATH="$PATH" "${settings[@]}" "$program_dir/$program" \
    < /dev/null > program.out 2>&1) || status=$?

# The produced results in the forms expected/ keeps.
[ -f "$run/screen.txt" ] || : > "$run/screen.txt"
[ -f "$run/screen.txt.colour" ] || : > "$run/screen.txt.colour"
awk 'NR % 2 == 0' "$run/screen.txt.colour" > "$run/colours.txt"
scanner_text() {  # file: one line per command, ended by CR or LF, at most 20 bytes
    od -An -v -tx1 "$1" | tr -s ' \n' '\n\n' | sed '/^$/d' | awk '
        BEGIN { digits = "0123456789abcdef" }
        function flush() { if (n) printf "%-60s|%s|\n", hex, text; hex = ""; text = ""; n = 0 }
        {
            v = (index(digits, substr($1, 1, 1)) - 1) * 16 + index(digits, substr($1, 2, 1)) - 1
            hex = hex $1 " "
            if (v == 13) text = text "\\r"; else if (v == 10) text = text "\\n"
            else if (v >= 32 && v < 127) text = text sprintf("%c", v)
            else text = text sprintf("\\x%s", $1)
            n++
            if (v == 13 || v == 10 || n == 20) flush()
        }
        END { flush() }'
}
if [ -f "$run/scanner.bin" ]; then scanner_text "$run/scanner.bin" > "$run/scanner.txt"; else : > "$run/scanner.txt"; fi

# Rows of a 43-row file, compared cell by cell; "~" rows of the expected file are skipped.
compare_rows() {  # what, expected, produced
    awk -v what="$1" '
        FNR == NR { want[FNR] = $0; if (FNR > rows) rows = FNR; next }
        { got[FNR] = $0; if (FNR > rows) rows = FNR }
        END {
            bad = 0
            for (r = 1; r <= rows; r++) {
                w = want[r]; g = got[r]
                if (w == "~" || w == g) continue
                if (w ~ /~$/ && substr(g, 1, length(w) - 1) == substr(w, 1, length(w) - 1)) continue
                n = length(w) > length(g) ? length(w) : length(g)
                for (c = 1; c <= n && substr(w, c, 1) == substr(g, c, 1); c++) {}
                printf "%s row %d, column %d differs:\n", what, r, c
                printf "  expected: %s\n  got:      %s\n            %" c "s\n", w, g, "^"
                bad = 1
            }
            exit bad
        }' "$2" "$3"
}

# Rewrites a golden from a produced file, keeping the rows that end in "~".
update_rows() {  # expected, produced
    awk 'FNR == NR { if ($0 ~ /~$/) keep[FNR] = $0; next } { print ((FNR in keep) ? keep[FNR] : $0) }' \
        "$1" "$2" > "$1.new"
    mv "$1.new" "$1"
}

failed=0
note() { echo "$name: $*"; failed=1; }
if [ "$status" != "$want_status" ]; then
    note "exit status $status, expected $want_status; the program said:"
    sed 's/^/  /' "$run/program.out"
fi

mkdir -p "$expected"
[ -f "$expected/screen.txt" ] || [ "${UPDATE:-0}" != 1 ] || : > "$expected/screen.txt"
[ -f "$expected/scanner.txt" ] || [ "${UPDATE:-0}" != 1 ] || : > "$expected/scanner.txt"
for want in "$expected"/*; do
    [ -e "$want" ] || continue
    file=$(basename "$want")
    if [ "$file" = absent ]; then
        while IFS= read -r gone; do
            [ -z "$gone" ] || [ ! -e "$run/$gone" ] || note "$gone exists, and should not"
        done < "$want"
        continue
    fi
    got=$run/$file
    if [ ! -f "$got" ]; then
        note "$file was not produced"
        continue
    fi
    if [ "${UPDATE:-0}" = 1 ]; then
        case "$file" in
        screen.txt | colours.txt) if [ -s "$want" ]; then update_rows "$want" "$got"; else cp "$got" "$want"; fi ;;
        *) if grep -q '~$' "$want"; then update_rows "$want" "$got"; else cp "$got" "$want"; fi ;;
        esac
        continue
    fi
    case "$file" in
    screen.txt | colours.txt) compare_rows "${file%.txt}" "$want" "$got" || failed=1 ;;
    *) if grep -q '~$' "$want"; then compare_rows "$file" "$want" "$got" || failed=1; continue; fi
       diff -u --label "expected/$file" --label "produced $file" "$want" "$got" || note "$file differs" ;;
    esac
done

if [ "${UPDATE:-0}" = 1 ]; then
    echo "$name: expected/ rewritten from this run; check it by hand"
    exit 0
fi
if [ "$failed" != 0 ]; then
    echo "$name: FAILED (KEEP=1 keeps the run folder)"
    exit 1
fi
echo "$name: ok"
