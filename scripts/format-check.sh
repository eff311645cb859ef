#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says.
# Run `git ls-files '*.cpp' '*.h' | xargs clang-format -i` to mend.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
# The include rules of the folders (scripts/include_rules.txt).
scripts/include-check.sh
# No data file of a run among the sources.
scripts/stray-data-check.sh
