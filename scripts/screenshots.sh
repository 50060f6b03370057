#!/usr/bin/env bash
# Writes a PNG of every dialog of the synchroniser in both looks to build/screenshots/.
set -euo pipefail

build=${1:-build}
QT_QPA_PLATFORM=offscreen "$build/bin/koplma41_screenshots" "$build/screenshots" "$build/bin/BWCC.DLL"
