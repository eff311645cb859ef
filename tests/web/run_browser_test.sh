#!/usr/bin/env bash
# Runs browser_test.mjs; skips (77) with the reason when Node.js, Chromium or
# playwright-core (scripts/setup.sh installs all three) is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
callhound=$1
synth=$2
if ! command -v node >/dev/null; then echo "skipped: no node (scripts/setup.sh installs nodejs)"; exit 77; fi
browser=${CALLHOUND_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then echo "skipped: no chromium (scripts/setup.sh installs Debian's chromium)"; exit 77; fi
if [ ! -d "$here/node_modules/playwright-core" ]; then
    echo "skipped: no playwright-core in tests/web (scripts/setup.sh runs npm ci there)"; exit 77
fi
exec node "$here/browser_test.mjs" "$callhound" "$synth" "$browser"
