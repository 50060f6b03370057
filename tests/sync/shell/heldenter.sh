#!/usr/bin/env bash
# Enter held down in KOPLMA41's main window starts one Kopl: the key went down there, and
# its repeats do not answer the confirmation that the Kopl brings up. Nor does Enter sent to
# the main window as that window's own key, as a tool sends it, while the confirmation is
# up. KOPLMA41 runs on a virtual display of its own; without Xvfb or xdotool the test says
# so and is skipped (exit code 77).
set -euo pipefail

name=heldenter
source "$(dirname "$(realpath "$0")")/xsession.sh"
# One file to copy, which the confirmation asks about.
make_folders

start_program

focus 'Koplmate v4\.1 \[tm\]'
main=$(find_window 'Koplmate v4\.1 \[tm\]')
xdotool key --delay 50 Home shift+End
xdotool type --delay 30 'h:\one'
xdotool key Tab
xdotool type --delay 30 'h:\two'
xdotool keydown Return
confirmation=$(find_window 'Kopl Confirmation')
# Long enough for the held key to repeat many times.
sleep 2
xdotool keyup Return
# Sent while the confirmation has the keyboard, the keys go to the main window as its own;
# sent while the main window still had it, xdotool would type them on the keyboard.
xdotool windowfocus --sync "$confirmation" 2>/dev/null || fail "the confirmation is gone"
for _ in 1 2 3; do xdotool key --window "$main" Return; done
sleep 1
xdotool search --onlyvisible --name '^Kopl Confirmation$' >/dev/null ||
  fail "the confirmation did not wait for its answer"
# The old A.TXT may stand under its backup name by now; Dir1's copy is not there.
[[ "$(cat "$HOME/two/A.TXT" 2>/dev/null)" != new ]] || fail "A.TXT was copied without an answer"

focus 'Kopl Confirmation'
xdotool key alt+c
focus 'Done'
xdotool key Return
focus 'Koplmate v4\.1 \[tm\]'
xdotool key alt+d
wait_for_end

[[ "$(cat "$HOME/two/A.TXT" 2>/dev/null)" != new ]] || fail "A.TXT was copied although the Kopl was cancelled"
echo "heldenter: the held Enter started one Kopl, and the confirmation waited for its answer"
