#!/usr/bin/env bash
# Runs scripts/screenshots.sh as `make screenshots` does: from the top of a tree whose build
# folder is the relative name "build", and checks that every dialog's picture is there.
# Arguments: the source tree and the folder that holds the built programs.
set -euo pipefail

source_tree=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
ln -s "$bin" "$work/build/bin"
cd "$work"
output=$(QT_QPA_PLATFORM=offscreen bash "$source_tree/scripts/screenshots.sh" build 2>/dev/null)
echo "$output"
[[ $output == "22 dialogs written to build/screenshots" ]] || { echo "unexpected report"; exit 1; }
count=0
for look in "" _BWCC; do
  for name in KOPLMATSEP KOPLMATBAT OPTIONS INCLUDE DONE TRANSFERCONF REVERSETRANSFERCONF \
              DELETECONF TRANSFERSTATUS DELETESTATUS BACKUPSTATUS; do
    picture="build/screenshots/DIALOG_$name$look.png"
    if [[ $(head -c 8 "$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
      echo "missing or not a PNG: $picture"
      exit 1
    fi
    count=$((count + 1))
  done
done
echo "$count pictures checked"
