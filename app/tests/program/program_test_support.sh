# Sourced by the program's x11 test scripts: the private X server of the x11 tests, a private home for the
# program, checks that count, and waits for states.
# shellcheck shell=bash
set -uo pipefail

program=$1
tray_host_ready=${2:-}
state=${TARNHOLD_X11_TEST_STATE:?the x11 test server is not running}
export DISPLAY
DISPLAY=$(cat "$state/display")
# The real program on the real server, whatever platform the calling tests use.
export QT_QPA_PLATFORM=xcb

# Processes the script started, ended with it.
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
# Prints the program's output if a check failed, then the counts; the status says whether all passed.
report() {
  if [ "$failed" -ne 0 ]; then
    echo "--- the program's output"
    cat "$@"
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Waits until the command succeeds, at most `seconds` of wall time: a sanitizer build on a loaded machine starts
# slowly, and every look at the server takes a while there too.
wait_up_to() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_for() { wait_up_to 60 "$@"; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# Every output is read whole before it is matched: with pipefail, a reader that stops early (grep -q, head) can
# kill the writer with SIGPIPE and fail the pipe.
first_line() {
  local all
  all=$("$@") || return 1
  [ -n "$all" ] && echo "${all%%$'\n'*}"
}

# Starts a tray host (trayer, as a dock that reserves no screen space) and waits until it has taken the tray
# selection: a program started before that finds no tray and shows its window instead.
start_tray_host() {
  trayer --edge top --align right --widthtype pixel --width 64 --heighttype pixel --height 28 --SetDockType true \
    --SetPartialStrut false --expand false --transparent false >/dev/null 2>&1 &
  tray_host=$!
  pids+=("$tray_host")
  wait_for "$tray_host_ready"
}
