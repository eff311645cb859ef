#!/bin/sh
# The format check's refusal of a run's data files among the sources: fixtures
# under tests/ and samples/ pass, a system's file at the root or in src/ fails,
# named. Runs the check on a scratch repository of its own.
# Argument: the source folder.
set -eu
src=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "$*"; exit 1; }
git init -q .
mkdir -p scripts tests/scenarios/x samples/demo src
cp "$src/scripts/stray-data-check.sh" scripts/
: > tests/scenarios/x/0015Page.txt
: > samples/demo/002aSys.txt
: > src/page.cpp
git add -A
scripts/stray-data-check.sh > out.txt || fail "fixtures refused: $(cat out.txt)"
for stray in 0015Page.txt src/7eeb-243Sys.txt 002aGrp.bak; do
    : > "$stray"
    git add "$stray"
    if scripts/stray-data-check.sh > out.txt; then fail "$stray not refused"; fi
    grep -qx "$stray" out.txt || fail "$stray not named: $(cat out.txt)"
    git rm -q --cached "$stray"
    rm "$stray"
done
scripts/stray-data-check.sh > out.txt || fail "refused after the strays went: $(cat out.txt)"
