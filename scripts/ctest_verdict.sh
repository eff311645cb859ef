#!/usr/bin/env bash
# Runs ctest in BUILD_DIR (extra arguments go to ctest) and prints, after its
# output, one line: passed, failed, skipped and why each skip happened (from the
# test's own output: "skipped: ..." of a script, or GoogleTest's skip message).
# Appends "passed failed skipped" to the file $VERDICT_COUNTS when that is set.
# Exits with ctest's status.
set -uo pipefail
dir=$1
shift
out=$(mktemp)
(cd "$dir" && ctest "$@") 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
total=$(sed -nE 's/.* tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$out" | tail -1)
failed=$(sed -nE 's/.* tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$out" | tail -1)
total=${total:-0}
failed=${failed:-0}
mapfile -t skipped < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$out")
reasons=""
for name in "${skipped[@]}"; do
  why=$(awk -v name="$name" '
    $0 ~ "Testing: " name "$" { inside = 1; next }
    inside && /^skipped: / { sub(/^skipped: /, ""); print; exit }
    inside && /: Skipped$/ { getline; print; exit }
    inside && /^<end of output>/ { exit }' "$dir/Testing/Temporary/LastTest.log")
  reasons+="${reasons:+; }$name: ${why:-no reason given}"
done
passed=$((total - failed - ${#skipped[@]}))
line="$passed passed, $failed failed, ${#skipped[@]} skipped"
[ -n "$reasons" ] && line+=" ($reasons)"
echo "ctest in $dir: $line"
[ -n "${VERDICT_COUNTS:-}" ] && echo "$passed $failed ${#skipped[@]}" >>"$VERDICT_COUNTS"
rm -f "$out"
exit "$status"
