#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor on the bundled demo:
# four minutes of a busy site replayed at real time, in a scratch data folder
# so the samples stay clean. Quit with Q (save) or X (no save).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
# Only what the demo needs, so it starts within a minute on a fresh clone; the
# test script installs and builds the rest.
scripts/setup.sh demo
cmake -S . -B build -G Ninja -DCALLHOUND_TESTS=OFF -DCALLHOUND_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target callhound demo_recording
# A folder of its own per demo, so two at once do not wipe each other's; those
# of demos no longer running go.
mkdir -p "$top/scratch"
for old in "$top"/scratch/demo.*; do
  [ -d "$old" ] || continue
  pid=${old##*.}
  kill -0 "$pid" 2>/dev/null || rm -rf "$old"
done
scratch=$top/scratch/demo.$$
mkdir -p "$scratch"
cp samples/demo/data/* "$scratch"/
cd "$scratch"
echo "Demo data folder: $scratch"
export TRACKEDGES=$top/build/samples/demo.edges
export TRACKREPLAY=realtime
export TRACKSCAN=${TRACKSCAN:-AR8000}
# The scanner's commands go to a plain file here; point TRACKCOM1 at a real
# serial port (or set TRACKSCAN=NONE) to change that.
export TRACKCOM1=${TRACKCOM1:-$scratch/scanner.out}
export TRACKSCANPARK=${TRACKSCANPARK:-854.0000}
exec "$top/build/callhound"
