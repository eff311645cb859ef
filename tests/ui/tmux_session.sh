# Shared by the terminal-session tests: sourced after setting `name` (the
# session's folder and tmux socket) and `wait_seconds` (how long wait_for waits).
# Gives program and synth (absolute paths of $1 and $2), dir, tm, fail and
# wait_for; exits 77 (skipped) where tmux is not installed.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(absolute "$1")
synth=$(absolute "$2")

if ! command -v tmux >/dev/null 2>&1; then
    echo "skipped: tmux not found (scripts/setup.sh installs it)"
    exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/callhound-$name-XXXXXX") || exit 1
socket="callhound-$name-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tm kill-server >/dev/null 2>&1
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    echo "--- screen:"
    tm capture-pane -p -t run 2>/dev/null
    exit 1
}

# Waits until the screen shows the text (a fixed string), at most wait_seconds.
wait_for() {
    i=0
    while [ $i -lt $((wait_seconds * 10)) ]; do
        if tm capture-pane -p -t run 2>/dev/null | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    fail "the screen never showed: $1"
}
