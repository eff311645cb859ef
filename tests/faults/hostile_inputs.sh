#!/usr/bin/env bash
# Inputs that never end or would not fit, through the real program: the settings
# file, the key script and the data files must be regular files of bounded size,
# and anything else is refused at once with a message that names it. A refused
# input must not hang the start (the timeout), spin, or fill the memory (the limit
# on the address space, where the build has no sanitizer that needs more).
#
#   hostile_inputs.sh CALLHOUND EDACS_SYNTH
. "$(dirname "$0")/../support/program_case.sh"
printf '0 site 0x34 1 x3\n1 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt || exit 1
limit=unlimited
# A sanitizer's shadow memory needs the whole address space (clang links the
# sanitizers in, so ldd does not show them: the build says so).
[ "${CALLHOUND_SANITIZED:-0}" = 1 ] || ldd "$callhound" | grep -q 'libasan\|libubsan' ||
  limit=2000000 # kB

not_regular="is not a regular file (a device, a FIFO or a folder is never read)"
# name | how the input is made | settings | expected exit status | expected text
cases=(
  "settings file /dev/zero|:|TRACKENV=/dev/zero|1|TRACKENV: /dev/zero $not_regular"
  "settings file a FIFO without a writer|mkfifo env.fifo|TRACKENV=env.fifo|1|TRACKENV: env.fifo $not_regular"
  "settings file a link to /dev/zero|ln -s /dev/zero env.txt|TRACKENV=env.txt|1|TRACKENV: env.txt $not_regular"
  "settings file a folder|mkdir env.d|TRACKENV=env.d|1|TRACKENV=env.d: Is a directory"
  "settings file of 65 MB|truncate -s 65M env.big|TRACKENV=env.big|1|TRACKENV: env.big is larger than 64 MB"
  "key script /dev/zero|:|TRACKKEYS=/dev/zero|1|TRACKKEYS: /dev/zero $not_regular"
  "key script a FIFO without a writer|mkfifo keys.fifo|TRACKKEYS=keys.fifo|1|TRACKKEYS: keys.fifo $not_regular"
  "key script of 17 MB|truncate -s 17M keys.big|TRACKKEYS=keys.big|1|TRACKKEYS: keys.big is larger than 16 MB"
  "group file a link to /dev/zero|ln -s /dev/zero 1234Grp.txt||1|1234Grp.txt $not_regular"
  "radio file a FIFO without a writer|mkfifo 1234Ids.txt||1|1234Ids.txt $not_regular"
  "patch file a folder|mkdir 1234Ptch.txt||1|1234Ptch.txt $not_regular"
  "system file a link to /dev/zero|ln -s /dev/zero 1234Sys.txt||1|1234Sys.txt $not_regular"
  "message texts a FIFO without a writer|mkfifo 1234msg.txt||1|1234msg.txt $not_regular"
  "group file of 257 MB|truncate -s 257M 1234Grp.txt||1|1234Grp.txt is larger than 256 MB"
)

fail=0
# The null device reads as an empty file, and is taken as one.
if ! TRACKENV=/dev/null TRACKKEYS=/dev/null TRACKSCREEN=none TRACKEDGES=channel.edg TRACKSCAN=NONE \
    timeout -k 5 20 "$callhound" </dev/null >out.txt 2>&1; then
  echo "/dev/null as settings and key file: refused"; sed 's/^/  /' out.txt | head -5; fail=1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r name make setting want text <<<"$c"
  rm -rf -- *.fifo *.big env.* 1234* 0034* out.txt
  eval "$make"
  status=0
  (
    ulimit -v "$limit"
    env ${setting:+"$setting"} TRACKSCREEN=none TRACKEDGES=channel.edg TRACKSCAN=NONE \
      timeout -k 5 20 "$callhound" </dev/null >out.txt 2>&1
  ) || status=$?
  verdict "$name" "$status" "$want" "$text" refused
done
exit $fail
