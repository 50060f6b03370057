#!/usr/bin/env bash
# A person syncs two folders with the keyboard alone: KOPLMA41 runs on a virtual display of
# its own, with a prefix and home of its own, and xdotool types the two paths, presses Enter
# for Kopl and answers the confirmation and the "Done" dialog. Without Xvfb or xdotool the
# test says so and is skipped (exit code 77).
set -euo pipefail

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "keyboardsync: $tool is missing; skipped"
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
  echo "keyboardsync: $*" >&2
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
mkdir -p "$HOME/one" "$HOME/two" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Dir1 has the newer A.TXT and a B.TXT of its own; with the default options only the file
# both have is copied, after the old one was kept as its backup.
printf 'old\n' >"$HOME/two/A.TXT"
touch -d '2020-01-01 10:00' "$HOME/two/A.TXT"
printf 'new\n' >"$HOME/one/A.TXT"
printf 'only in one\n' >"$HOME/one/B.TXT"

unset QT_QPA_PLATFORM
# On a real display Qt talks to the session bus; in a sanitizer build the leak checker
# would report what the bus library keeps until the process ends.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/../../support/lsan.supp"
(cd "$HOME" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# The window of that title, focused, once it is shown. One search at a time, repeated: a
# window that goes away while xdotool walks the tree ends that search with BadWindow, which
# says nothing about the window looked for.
focus() {
  local window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "^$1$" 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] ||
    fail "no window \"$1\" appeared; the program wrote: $(cat "$work/program.log")"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.3
}

focus 'Koplmate v4\.1 \[tm\]'
xdotool key --delay 50 Home shift+End
xdotool type --delay 30 'h:\one'
xdotool key Tab
xdotool type --delay 30 'h:\two'
xdotool key Return
focus 'Kopl Confirmation'
xdotool key Return
focus 'Done'
xdotool key Return
focus 'Koplmate v4\.1 \[tm\]'
xdotool key alt+d

for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "KOPLMA41 did not end after Done"
wait "$program_pid" || fail "KOPLMA41 ended with $?: $(cat "$work/program.log")"

[[ "$(cat "$HOME/two/A.TXT")" == new ]] || fail "A.TXT in two is not Dir1's newer copy"
[[ "$(cat "$HOME/two/A.~TX")" == old ]] || fail "the old A.TXT was not kept as A.~TX"
[[ ! -e "$HOME/two/B.TXT" ]] || fail "B.TXT was copied although only matching files are"
grep -q '^Path1=h:\\one' "$KOPLMATE_PREFIX/drive_c/WINDOWS/KOPLMATE.INI" ||
  fail "the typed Dir1 was not stored"
echo "keyboardsync: the two folders were synced with the keyboard alone"
