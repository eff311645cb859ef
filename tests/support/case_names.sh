#!/usr/bin/env bash
# Every parameterised case of the given test programs has a name of its own: a
# case known only by its number shows in ctest as its value's byte dump or a bare
# index, which says nothing of what failed.
#
#   case_names.sh TEST_PROGRAM...
set -euo pipefail
bad=0
for program in "$@"; do
  while IFS= read -r name; do
    echo "$(basename "$program"): $name has no name of its own (give its suite a name generator)"
    bad=1
  done < <("$program" --gtest_list_tests | awk '
      /^[^ ]/ { suite = $1 }
      /^  / && /# GetParam\(\)/ { n = split($1, part, "/"); if (part[n] ~ /^[0-9]+$/) print suite $1 }')
done
exit $bad
