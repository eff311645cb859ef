#!/usr/bin/env bash
# Every call recorded at once, at real time (not in CI): MINUTES (default 60)
# of a site with 16 calls at a time spread over two 2.4 MS/s captures, served
# by two rtl_tcp stand-ins on 127.0.0.1 at the pace of real time (each a
# one-minute capture from edacs-synth, looped), through the normal build with
# TRACKRECORDCALLS=all. Prints the calls started, ended and recorded, those
# dropped, the program's CPU per second of capture and its resident memory at
# each minute, and fails when a call has no end or no file.
#
#   scripts/every_call_run.sh        # an hour
#   scripts/every_call_run.sh 5      # five minutes
#   RUN_BUILD=build-run RUN_DIR=DIR scripts/every_call_run.sh   # a build folder of
#                                    # its own, and captures kept in DIR for the next run
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
jobs=${RUN_BUILD_JOBS:-8}
build=${RUN_BUILD:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$jobs" --target callhound edacs-synth >/dev/null
bin=$(realpath "$build")

work=${RUN_DIR:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
echo "working in $work"

# The site: the control channel (LCN 1) and LCNs 2-9 in the first capture
# (centre 851.5125 MHz), LCNs 10-17 in the second (854.0125 MHz). Every 30 s
# 16 calls start a tenth of a second apart, each with its own tone, and last
# 20 s (kept up by channel updates every quarter second); a minute loops.
python3 - <<'EOF'
first = [850.6125, 850.8125, 851.2125, 851.4125, 851.6125, 851.8125, 852.0125, 852.2125]
second = [853.2125, 853.4125, 853.6125, 853.8125, 854.2125, 854.4125, 854.6125, 854.8125]
freqs = [851.0125] + first + second
with open("0015Sys.txt", "w") as f:
    f.write("Every Call Run\nMAP=00000000\nPLAN=8\n")
    for lcn, mhz in enumerate(freqs, 1):
        f.write(f"c  {mhz:.4f},{lcn:x},ffff,0\n")
with open("0015Grp.txt", "w") as f:
    f.write(";ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex\n")
    for k in range(16):
        f.write(f'{0x100 + 16 * k:04x},{7 + k % 8},{10 + k},"G{k:02d}",0,0\n')
lines = ["0 site 21 1 x3"] + [f"{t} site 21 1" for t in range(1, 60)]
calls = []
for start0 in (2, 32):
    for k in range(16):
        lcn, group, caller = k + 2, 0x100 + 16 * k, 0x201 + k
        s = start0 + 0.1 * k
        e = s + 20
        lines.append(f"{s:g} group {lcn} 0x{group:x} 0x{caller:x} x3")
        t = s + 0.25
        while t <= e - 0.25 + 1e-9:
            lines.append(f"{t:g} groupupdate {lcn} 0x{group:x}")
            t += 0.25
        calls.append(f"--call {s:g}:{e:g}:{freqs[lcn - 1]:.4f}:{300 + 150 * k}")
lines.append("60 idle")
open("scenario.scn", "w").write("\n".join(lines) + "\n")
open("calls.txt", "w").write(" ".join(calls) + "\n")
EOF
if [ ! -s b.cu8 ]; then
  echo "making the two captures (a few minutes)..."
  "$bin/edacs-synth" --iq a.cu8 --iq-more b.cu8@854.0125 --iq-rate 2400000 --cc 851.0125 \
    --center 851.5125 --cn 25 $(cat calls.txt) scenario.scn
fi

# An rtl_tcp stand-in: the header, then the file looped at the pace of real
# time (two bytes a sample); what the program sends it is read and ignored.
cat > stand_in.py <<'EOF'
import socket, sys, time, select
path, rate = sys.argv[1], float(sys.argv[2])
data = open(path, "rb").read()
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
print(srv.getsockname()[1], flush=True)
while True:
    c, _ = srv.accept()
    c.sendall(b"RTL0\0\0\0\x05\0\0\0\x1d")
    start, sent = time.monotonic(), 0
    try:
        while True:
            if select.select([c], [], [], 0)[0] and not c.recv(4096):
                break
            due = int((time.monotonic() - start) * rate) * 2
            while sent < due:
                at = sent % len(data)
                n = min(due - sent, len(data) - at)
                c.sendall(data[at:at + n])
                sent += n
            time.sleep(0.01)
    except OSError:
        pass
    c.close()
EOF
coproc A { exec python3 stand_in.py a.cu8 2400000; }
read -r portA <&"${A[0]}"
coproc B { exec python3 stand_in.py b.cu8 2400000; }
read -r portB <&"${B[0]}"
rm -rf rec events.jsonl
env -i PATH="$PATH" TZ=UTC TRACKSCREEN=none TRACKSCAN=IQ TRACKIQAUDIO=none \
  TRACKIQ=rtltcp:127.0.0.1:$portA TRACKIQCENTER=851.5125 TRACKCCFREQ=851.0125 \
  TRACKIQ2=rtltcp:127.0.0.1:$portB TRACKIQ2CENTER=854.0125 \
  TRACKRECORDCALLS=all TRACKRECORDDIR=rec TRACKRECORDGAP=0 TRACKEVENTS=events.jsonl \
  "$bin/callhound" </dev/null >out.txt 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
start=$(date +%s)
cpu0=$(cpu)
echo "minute rss_kB cpu_percent_of_one_core"
for m in $(seq 1 "$minutes"); do
  c0=$(cpu)
  sleep 60
  c1=$(cpu)
  echo "$m $(rss) $(awk -v a="$c0" -v b="$c1" -v t="$ticks" 'BEGIN {printf "%.1f", (b - a) / t / 60 * 100}')"
done
cpu1=$(cpu)
elapsed=$(($(date +%s) - start))
kill -TERM "$pid"
wait "$pid" || true
kill "$A_PID" "$B_PID" 2>/dev/null || true

python3 - "$elapsed" "$cpu0" "$cpu1" "$ticks" <<'EOF'
import json, os, sys
elapsed, cpu0, cpu1, ticks = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
starts, ends, files, missing = 0, 0, 0, []
for line in open("events.jsonl"):
    e = json.loads(line)
    if e["kind"] == "call_start":
        starts += 1
    if e["kind"] == "call_end":
        ends += 1
        r = e.get("recording")
        if r and os.path.exists(r):
            files += 1
        elif e.get("end_reason") != "closed":
            missing.append((e["time"], e["lcn"], e.get("end_reason")))
out = open("out.txt").read()
print(f"seconds {elapsed:.0f}")
print(f"calls started {starts}, ended {ends}, with a file {files}")
print(f"calls without a file (not cut by the stop): {len(missing)} {missing[:5]}")
print(f"'fell behind' said {out.count('fell behind')} times; 'lost' said {out.count('connection failed')} times")
print(f"CPU of the whole program: {(cpu1 - cpu0) / ticks / elapsed * 100:.1f}% of one core")
sys.exit(1 if missing or starts - ends > 0 else 0)
EOF
