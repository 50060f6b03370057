#!/usr/bin/env bash
# Runs the installer from build/dist against the default prefix. Without a display, or on
# CI, there is nobody to answer it, so it only says so.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
if [[ "${CI:-}" == "true" || ( -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ) ]]; then
  echo "setup: no display to show the installer on (or CI=true); not started."
  exit 0
fi
cd "$build/dist"
exec ./SETUPKM.EXE "$@"
