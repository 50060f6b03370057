#!/usr/bin/env bash
# Starts the synchroniser on the default prefix: the first start makes the prefix with its
# drives; BWCC.DLL goes into its system directory so that both looks can be chosen, and the
# help file into its Windows directory. Without a display, or under CI, it only says so.
set -euo pipefail

build=${1:-build}
program="$build/bin/KOPLMA41"
if [[ ! -x "$program" ]]; then
  echo "run.sh: $program is missing; build first" >&2
  exit 1
fi
if [[ "${CI:-}" == "true" || ( -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ) ]]; then
  echo "run.sh: no display (or CI=true); not starting KOPLMA41."
  echo "        Start it yourself with: $program"
  exit 0
fi

prefix=${KOPLMATE_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/koplmate}
windows="$prefix/drive_c/WINDOWS"
mkdir -p "$windows/SYSTEM"
install -m 0755 "$build/bin/BWCC.DLL" "$windows/SYSTEM/BWCC.DLL"
install -m 0644 "$build/bin/KOPLMA41.HLP" "$windows/KOPLMA41.HLP"

# Started from the home directory, the program begins on drive H:.
cd "$HOME"
exec "$OLDPWD/$program"
