#!/usr/bin/env bash
# Builds the distribution disk in build/dist: SETUPKM.EXE, the installer's files and BWCC.DL_.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
[[ -f "$build/build.ninja" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target koplmate_disk
ls -l "$build/dist"
