#!/usr/bin/env bash
# A person syncs two folders with the keyboard alone: KOPLMA41 runs on a virtual display of
# its own, with a prefix and home of its own, and xdotool types the two paths, presses Enter
# for Kopl and answers the confirmation and the "Done" dialog. Without Xvfb or xdotool the
# test says so and is skipped (exit code 77).
set -euo pipefail

name=keyboardsync
source "$(dirname "$(realpath "$0")")/xsession.sh"
# Dir1 has the newer A.TXT and a B.TXT of its own; with the default options only the file
# both have is copied, after the old one was kept as its backup.
make_folders
printf 'only in one\n' >"$HOME/one/B.TXT"

start_program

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

wait_for_end

[[ "$(cat "$HOME/two/A.TXT")" == new ]] || fail "A.TXT in two is not Dir1's newer copy"
[[ "$(cat "$HOME/two/A.~TX")" == old ]] || fail "the old A.TXT was not kept as A.~TX"
[[ ! -e "$HOME/two/B.TXT" ]] || fail "B.TXT was copied although only matching files are"
grep -q '^Path1=h:\\one' "$KOPLMATE_PREFIX/drive_c/WINDOWS/KOPLMATE.INI" ||
  fail "the typed Dir1 was not stored"
echo "keyboardsync: the two folders were synced with the keyboard alone"
