# What the tests that run KOPLMA41 on a virtual display share, sourced with the test's name in
# $name and the program as the first argument: a display, a prefix and home of their own,
# the program started from the home directory, and its windows found and focused by title.
# Without Xvfb or xdotool the test says so and is skipped (exit code 77).

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$name: $tool is missing; skipped"
    exit 77
  fi
done
program=$(realpath "$1")

work=$(mktemp -d "${TMPDIR:-/tmp}/koplmate-keys-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$name: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

export HOME="$work/home" KOPLMATE_PREFIX="$work/prefix" XDG_RUNTIME_DIR="$work/runtime"
# An empty mount table, so that no stick of this machine shows up among the drives.
export KOPLMATE_MOUNT_TABLE=/dev/null
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# On a real display Qt talks to the session bus; in a sanitizer build the leak checker
# would report what the bus library keeps until the process ends.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/../../support/lsan.supp"

# Dir1 is ~/one and Dir2 ~/two; both have an A.TXT, Dir1's the newer.
make_folders() {
  mkdir -p "$HOME/one" "$HOME/two"
  printf 'old\n' >"$HOME/two/A.TXT"
  touch -d '2020-01-01 10:00' "$HOME/two/A.TXT"
  printf 'new\n' >"$HOME/one/A.TXT"
}

start_program() {
  (cd "$HOME" && exec "$program") >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# The window of that title once it is shown. One search at a time, repeated: a window that
# goes away while xdotool walks the tree ends that search with BadWindow, which says nothing
# about the window looked for.
find_window() {
  local window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "^$1$" 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] ||
    fail "no window \"$1\" appeared; the program wrote: $(cat "$work/program.log")"
  echo "$window"
}

# The window of that title, focused.
focus() {
  local window
  window=$(find_window "$1") || exit 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.3
}

# Waits for the program to end after its last window closed.
wait_for_end() {
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "KOPLMA41 did not end after Done"
  wait "$program_pid" || fail "KOPLMA41 ended with $?: $(cat "$work/program.log")"
}
