#!/usr/bin/env bash
# The real program asked for an optional part whose library is missing (a
# preloaded stand-in for the dynamic loader says it is not there): it stops at
# start, exit status 1, naming the package to install. A part whose library is
# there but whose other end is not (a broker that is not running) is no reason
# to stop. Arguments after the three files: the parts this build has
# (hamlib rtlsdr soapysdr mosquitto web ffmpegNN, NN libavformat's major version).
set -euo pipefail
callhound=$(realpath "$1")
synth=$(realpath "$2")
absent=$(realpath "$3")
shift 3
built=" $* "
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '0 site 0x2a 1 x3\n3 idle\n' >scenario.txt
"$synth" --wav channel.wav scenario.txt
ffmpeg=$(printf '%s\n' "$@" | sed -n 's/^ffmpeg\([0-9]*\)$/\1/p')

fail=0
# part | library made absent | package named | settings asking for the part
cases=(
  "hamlib|libhamlib.so.4|libhamlib4|TRACKSCAN=HAMLIB TRACKAUDIO=channel.wav"
  "rtlsdr|librtlsdr.so.0|librtlsdr0|TRACKIQ=rtl:0 TRACKCCFREQ=851.0125 TRACKSCAN=NONE"
  "soapysdr|libSoapySDR.so.0.8|libsoapysdr0.8|TRACKIQ=soapy:driver=rtlsdr TRACKCCFREQ=851.0125 TRACKSCAN=NONE"
  "mosquitto|libmosquitto.so.1|libmosquitto1|TRACKMQTT=mqtt://127.0.0.1:1/callhound TRACKSCAN=NONE TRACKAUDIO=channel.wav"
  "web|callhound-web.so|libcpp-httplib0.11|TRACKHTTP=127.0.0.1:1 TRACKSCAN=NONE TRACKAUDIO=channel.wav"
  "ffmpeg$ffmpeg|libavformat.so.$ffmpeg|libavformat$ffmpeg|TRACKRECORDFORMAT=m4a TRACKRECORDDIR=rec TRACKVOICE=channel.wav TRACKSCAN=NONE TRACKAUDIO=channel.wav"
)
for c in "${cases[@]}"; do
  IFS='|' read -r part library package asks <<<"$c"
  if [[ $built != *" $part "* ]]; then echo "$part: not in this build, skipped"; continue; fi
  status=0
  # shellcheck disable=SC2086
  env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$absent" ABSENT_LIBRARIES="$library" TRACKSCREEN=none $asks \
    timeout 20 "$callhound" </dev/null >out.txt 2>&1 || status=$?
  if [ "$status" != 1 ]; then
    echo "$part: exit status $status, expected 1"; cat out.txt; fail=1
  elif ! grep -q "needs the package $package, which is not installed" out.txt; then
    echo "$part: the package $package is not named"; cat out.txt; fail=1
  else
    echo "$part: stops at start naming $package"
  fi
done

# The library there, the broker not: the run goes on and ends with the recording.
if [[ $built == *" mosquitto "* ]]; then
  status=0
  env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$absent" ABSENT_LIBRARIES=libhamlib.so.4 TRACKSCREEN=none TRACKSCAN=NONE \
    TRACKAUDIO=channel.wav TRACKMQTT=mqtt://127.0.0.1:1/callhound \
    timeout 20 "$callhound" </dev/null >out.txt 2>&1 || status=$?
  if [ "$status" != 0 ] || grep -q "needs the package" out.txt; then
    echo "MQTT with no broker: exit status $status, expected a whole run"; cat out.txt; fail=1
  else
    echo "MQTT with no broker: the run goes on"
  fi
fi
exit $fail
