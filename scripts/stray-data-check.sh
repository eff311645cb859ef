#!/usr/bin/env bash
# Fails when a data file of the program (a system's Sys, Grp, Ids, Ptch, Page or
# msg file, or its backup) is tracked outside the fixtures of tests/ and samples/:
# such a file is what a run from the source folder leaves behind, not a source.
set -euo pipefail
cd "$(dirname "$0")/.."
stray=$(git ls-files | grep -Ev '^(tests|samples)/' |
  grep -E '(^|/)[0-9a-f]{4}(-[0-9]+)?(Page|Sys|Grp|Ids|Ptch|msg)\.(txt|bak)$' || true)
if [ -n "$stray" ]; then
  echo "data files of a run are tracked (remove them; run the program in a folder of its own):"
  echo "$stray"
  exit 1
fi
