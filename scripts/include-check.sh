#!/usr/bin/env bash
# Fails when a file of src/ includes a header that scripts/include_rules.txt
# forbids its folder, naming each such include.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while read -r folder forbidden allowed; do
    case "$folder" in '' | '#'*) continue ;; esac
    [ -d "src/$folder" ] || { echo "include rules: no folder src/$folder"; status=1; continue; }
    while IFS= read -r hit; do
        header=$(sed -E 's/^[^:]*:[0-9]+:#include "([^"]+)".*/\1/' <<<"$hit")
        ok=0
        for a in $allowed; do [ "$header" = "$a" ] && ok=1; done
        if [ "$ok" = 0 ]; then
            echo "forbidden include ($folder may not include $forbidden/): $hit"
            status=1
        fi
    done < <(grep -HnE "^#include \"$forbidden/" "src/$folder"/*.cpp "src/$folder"/*.h 2>/dev/null || true)
done <scripts/include_rules.txt
exit $status
