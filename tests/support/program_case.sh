# The start the shell tests of the real program share, sourced first thing:
#
#   . "$(dirname "$0")/../support/program_case.sh"   # with the script's CALLHOUND EDACS_SYNTH
#
# Strict mode; `callhound` and `synth`, the two arguments as absolute paths; a
# scratch folder `dir`, removed at exit (a script that must do more at exit sets
# its own trap, removing it too) and made the current folder.
set -uo pipefail
callhound=$(realpath "$1")
synth=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# Appends the sanitizers' options of this shell to the array `base` (the settings
# the program is started with under env -i), so that a sanitizer build keeps them.
keep_sanitizer_options() {
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    if [ -n "${!v:-}" ]; then base+=("$v=${!v}"); fi
  done
}

# One case's verdict on out.txt: its exit status STATUS must be WANT and its
# output hold TEXT. Says "NAME: WORD" when so; otherwise what is wrong, with the
# output's first lines, and sets fail=1.
verdict() {  # NAME STATUS WANT TEXT WORD
  if [ "$2" != "$3" ]; then
    echo "$1: exit status $2, expected $3"; sed 's/^/  /' out.txt | head -5; fail=1
  elif ! grep -qF -- "$4" out.txt; then
    echo "$1: no \"$4\" in what it said:"; sed 's/^/  /' out.txt | head -5; fail=1
  else
    echo "$1: $5"
  fi
}
