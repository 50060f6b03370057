#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus.
# "short" gives each target a brief run (part of `make test`); "long" runs longer.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-short}
seconds=20
[[ "$mode" == long ]] && seconds=300

[[ -f fuzz/CMakeLists.txt ]] || { echo "fuzz: no fuzz targets"; exit 0; }
# A tree of its own beside the main one: build/fuzz is the main tree's folder for fuzz/.
build=${FUZZ_BUILD:-build-fuzz}
if [[ ! -f $build/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOPLMATE_FUZZ=ON -DKOPLMATE_BENCH=OFF
else
  # Folders join the build when their CMakeLists.txt appears, which only a fresh
  # configure notices; the cache keeps clang and the options.
  cmake -S . -B $build >/dev/null
fi
cmake --build $build -j "$(nproc)" --target fuzz_targets

# Undefined behaviour is a finding, not a warning the run goes past.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

shopt -s nullglob
targets=($build/bin/fuzz_*)
[[ ${#targets[@]} -gt 0 ]] || { echo "fuzz: no fuzz targets built"; exit 0; }
status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time=$seconds -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix=$build/ "$work" >$build/$name.log 2>&1; then
    echo "fuzz: $name FAILED; see $build/$name.log"; tail -40 $build/$name.log; status=1
  else
    echo "fuzz: $name: $(grep -E '^Done [0-9]+ runs' $build/$name.log | tail -1)"
  fi
  rm -rf "$work"
done
exit $status
