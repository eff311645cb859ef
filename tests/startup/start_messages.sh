#!/usr/bin/env bash
# What the real program says when a start cannot go ahead: every file that is
# missing or is not what its setting needs is named with its setting, and the
# advice fits the input (raw samples given as a sound file are told how raw
# audio is fed; IQ settings get IQ advice, never the audio's). And a run on a
# recording with no scanner asked for shows none: no model, no follow mark. A
# screen run whose output is no terminal (`callhound | tee log`) stops and says so.
#
#   start_messages.sh CALLHOUND EDACS_SYNTH
. "$(dirname "$0")/../support/program_case.sh"
printf '0 site 0x34 1 x3\n1 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt || exit 1
# Noise with no header: what `rtl_fm ... > capture.raw` leaves.
head -c 96000 /dev/urandom >capture.raw
# Seven seconds of the control channel taken at 1.024 MHz.
for t in 0 1 2 3 4 5 6; do echo "$t site 0x34 1 x3"; done >iq.txt
"$synth" --iq capture.cu8 --cc 851.0125 --iq-rate 1024000 iq.txt || exit 1

# A port something else listens on, for as long as the cases run, and one
# nothing listens on.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
f = socket.socket(); f.bind(("127.0.0.1", 0)); free = f.getsockname()[1]; f.close()
print(s.getsockname()[1], free, flush=True); time.sleep(120)' >ports.txt &
listener=$!
trap 'kill "$listener" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -s ports.txt ] && break; sleep 0.1; done
read -r taken free <ports.txt || { echo "no listener for the web view cases"; exit 1; }

# name | settings (blank-separated) | expected exit status | expected text
cases=(
  "settings file missing|TRACKENV=nofile.env|1|TRACKENV=nofile.env: No such file or directory"
  "edge file missing|TRACKEDGES=nofile.edg|1|TRACKEDGES: cannot open nofile.edg"
  "sound file missing|TRACKAUDIO=nofile.wav|1|TRACKAUDIO=nofile.wav: cannot read the sound file"
  "raw audio as a sound file|TRACKAUDIO=capture.raw|1|TRACKAUDIO=- TRACKAUDIORATE=RATE callhound < capture.raw"
  "raw voice as a sound file|TRACKEDGES=channel.edg TRACKVOICE=capture.raw TRACKRECORDDIR=rec|1|TRACKVOICE=- TRACKVOICERATE=RATE callhound < capture.raw"
  "IQ file missing|TRACKIQ=nofile.cu8 TRACKIQRATE=1024000 TRACKIQCENTER=851 TRACKCCFREQ=851.0125|1|TRACKIQ=nofile.cu8: cannot open the IQ file"
  "IQ call audio file not writable|TRACKSCAN=IQ TRACKIQ=capture.cu8 TRACKIQRATE=1024000 TRACKCCFREQ=851.0125 TRACKIQAUDIO=nodir/calls.wav|1|TRACKIQAUDIO=nodir/calls.wav: cannot write the sound file ("
  "IQ at half its rate|TRACKIQ=capture.cu8 TRACKIQRATE=512000 TRACKCCFREQ=851.0125|0|IQ but no sync at TRACKIQRATE=512000, TRACKIQCENTER=851.0125 and TRACKCCFREQ=851.0125 (9600 bit/s); the control channel is found as if TRACKIQRATE were 1024000"
  "key script missing|TRACKEDGES=channel.edg TRACKKEYS=nofile.txt|1|TRACKKEYS: nofile.txt cannot be opened"
  "MQTT password file missing|TRACKEDGES=channel.edg TRACKMQTT=mqtt://me@127.0.0.1:1/x TRACKMQTTPASSWORDFILE=nofile|1|TRACKMQTTPASSWORDFILE: cannot read nofile"
  "web view port not a number|TRACKEDGES=channel.edg TRACKHTTP=127.0.0.1:x|1|callhound: TRACKHTTP=127.0.0.1:x: the port is not a number"
  "web view port in use|TRACKEDGES=channel.edg TRACKHTTP=127.0.0.1:$taken TRACKEVENTS=not-opened.jsonl|1|callhound: TRACKHTTP=127.0.0.1:$taken: "
  "web view open and another output refused|TRACKEDGES=channel.edg TRACKHTTP=127.0.0.1:$free TRACKMQTT=mqtt://me@127.0.0.1:1/x TRACKMQTTPASSWORDFILE=nofile|1|TRACKMQTTPASSWORDFILE: cannot read nofile"
)

fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r name settings want text <<<"$c"
  status=0
  # shellcheck disable=SC2086 # the settings are words on purpose
  env -i PATH="$PATH" TRACKSCREEN=none TRACKSCAN=NONE $settings \
    timeout -k 5 20 "$callhound" </dev/null >out.txt 2>&1 || status=$?
  verdict "$name" "$status" "$want" "$text" said
done
# The web view is refused before any other output opens.
if [ -e not-opened.jsonl ]; then echo "web view port in use: the events file was opened"; fail=1; fi

printf '0 site 0x34 1 x3\n0.5 site 0x34 1 x3\n1 group 3 0x200 0x1234 x3\n1.5 groupupdate 3 0x200\n2.5 site 0x34 1\n' >call.txt
"$synth" -o call.edg call.txt || exit 1
printf 'Test\nMAP=00000000\nPLAN=8\nc  851.0125,1,ffff,0\nc  851.5125,2,ffff,0\nc  852.0125,3,ffff,0\n' >0034Sys.txt
env -i PATH="$PATH" TRACKSCREEN=none TRACKEDGES=call.edg TRACKSCREENDUMP=screen.txt \
  timeout -k 5 20 "$callhound" </dev/null >out.txt 2>&1 || { echo "no scanner: the run failed"; cat out.txt; fail=1; }
if ! head -1 screen.txt | grep -q "Scanner: None "; then
  echo "no scanner: the status line says otherwise:"; head -1 screen.txt; fail=1
elif ! grep -q "^c v852.0125 49 " screen.txt; then
  echo "no scanner: the call's line is marked as followed, or missing:"; sed -n 6,9p screen.txt; fail=1
else
  echo "no scanner: none shown"
fi

# Raw audio on standard input at half the rate it is taken for: the advice
# names the rate setting (it would not for a sound file, which carries its rate).
for t in $(seq 0 40); do echo "$t site 0x34 1 x3"; done >long.txt
"$synth" --raw half.raw --audio-rate 24000 long.txt || exit 1
env -i PATH="$PATH" TRACKSCREEN=none TRACKSCAN=NONE TRACKAUDIO=- \
  timeout -k 5 60 "$callhound" <half.raw >out.txt 2>&1
if ! grep -qF "the control channel is found at 24000 Hz (set TRACKAUDIORATE=24000)" out.txt; then
  echo "raw audio at half its rate: no rate advice:"; sed 's/^/  /' out.txt | head -5; fail=1
else
  echo "raw audio at half its rate: said"
fi

status=0
env -i PATH="$PATH" TERM=xterm TRACKEDGES=channel.edg TRACKSCAN=NONE \
  timeout -k 5 20 "$callhound" </dev/null 2>err.txt | cat >out.txt
status=${PIPESTATUS[0]}
if [ "$status" != 1 ] || ! grep -qF "standard output is not a terminal" err.txt ||
  ! grep -qF "TRACKSCREEN=none" err.txt; then
  echo "output to a pipe: exit status $status, and it said:"; cat err.txt out.txt | head -5; fail=1
else
  echo "output to a pipe: said"
fi
exit $fail
