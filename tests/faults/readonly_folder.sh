#!/usr/bin/env bash
# A working folder the program cannot write to, through the real program: the
# page log cannot be opened, which is said once, and monitoring goes on to a
# normal end (status 0), as the saves do. The same for a page log name taken by
# a folder (what a read-only folder gives, when the tests run as root).
#
#   readonly_folder.sh CALLHOUND EDACS_SYNTH
. "$(dirname "$0")/../support/program_case.sh"
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
printf '0 site 0x34 1 x3\n0.5 group 2 0x100 0x201 x3\n1 site 0x34 1\n2 idle\n' >scenario.txt
"$synth" -o channel.edg scenario.txt || exit 1
base=(TZ=UTC TRACKSCREEN=none TRACKSCAN=NONE TRACKCLOCK=1700000000 TRACKEDGES="$dir/channel.edg")
keep_sanitizer_options

fail=0
run_case() {  # name, folder
  local name=$1 folder=$2 status=0
  (cd "$folder" && env "${base[@]}" TRACKMSGLOG=/dev/null timeout -k 5 30 "$callhound" \
    </dev/null >"$dir/out.txt" 2>&1) || status=$?
  local said
  said=$(grep -c "0034Page.txt: cannot open the page log" "$dir/out.txt")
  if [ "$status" != 0 ]; then
    echo "$name: exit status $status, expected 0"; sed 's/^/  /' "$dir/out.txt" | head -5; fail=1
  elif [ "$said" != 1 ]; then
    echo "$name: the page log's failure said $said times, expected once:"
    sed 's/^/  /' "$dir/out.txt" | head -5; fail=1
  else
    echo "$name: said once, and the run went to its end"
  fi
}

mkdir taken && mkdir taken/0034Page.txt
run_case "page log name taken by a folder" taken
mkdir readonly && chmod a-w readonly
if [ "$(id -u)" = 0 ]; then
  echo "read-only folder: skipped (root writes to it anyway)"
else
  run_case "read-only folder" readonly
fi
exit $fail
