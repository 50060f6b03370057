#!/usr/bin/env bash
# Checks that a build tree's test list holds only tests that tree builds, and mends a
# tree that an older layout left another tree inside.
#   check-build-tree.sh mend TREE   before building: a CMake tree nested in TREE (an old
#                                   sanitizer or fuzzing build) is removed, and TREE is
#                                   configured afresh so its own test files come back
#   check-build-tree.sh list TREE   after building: fails on any test the tree does not build
set -euo pipefail
mode=$1
tree=$2

case "$mode" in
  mend)
    [[ -f "$tree/CMakeCache.txt" ]] || exit 0
    mended=0
    while IFS= read -r cache; do
      nested=$(dirname "$cache")
      echo "check-build-tree: removing the build tree $nested, which sits inside $tree"
      rm -rf "$nested"
      mended=1
    done < <(find "$tree" -mindepth 2 -name CMakeCache.txt -not -path '*/_deps/*')
    if [[ $mended == 1 ]]; then cmake -S . -B "$tree" >/dev/null; fi
    ;;
  list)
    listing=$(ctest --test-dir "$tree" -N)
    strays=$(grep -E '_NOT_BUILT' <<<"$listing" || true)
    if [[ -n "$strays" ]]; then
      echo "check-build-tree: $tree lists tests it does not build:" >&2
      head -5 <<<"$strays" >&2
      exit 1
    fi
    count=$(grep -cE '^ *Test +#' <<<"$listing" || true)
    echo "check-build-tree: $tree lists $count tests, every one built"
    ;;
  *)
    echo "usage: check-build-tree.sh mend|list TREE" >&2
    exit 2
    ;;
esac
