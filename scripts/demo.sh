#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor on the bundled demo:
# four minutes of a busy site replayed at real time, in a scratch data folder
# so the samples stay clean. Quit with Q (save) or X (no save).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/setup.sh
# Only what the demo needs, so it starts within a minute on a fresh clone.
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target callhound demo_recording
scratch=$top/scratch/demo
rm -rf "$scratch"
mkdir -p "$scratch"
cp samples/demo/data/* "$scratch"/
cd "$scratch"
export TRACKEDGES=$top/build/samples/demo.edges
export TRACKREPLAY=realtime
export TRACKSCAN=${TRACKSCAN:-AR8000}
# The scanner's commands go to a plain file here; point TRACKCOM1 at a real
# serial port (or set TRACKSCAN=NONE) to change that.
export TRACKCOM1=${TRACKCOM1:-$scratch/scanner.out}
export TRACKSCANPARK=${TRACKSCANPARK:-854.0000}
exec "$top/build/callhound"
