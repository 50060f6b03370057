#!/usr/bin/env bash
# Runs every benchmark program in build/bin and ends with one line per ratio:
#   ratio NAME VALUE target TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
shopt -s nullglob
benches=(build/bin/bench_*)
[[ ${#benches[@]} -gt 0 ]] || { echo "bench: no benchmarks built"; exit 0; }
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  # The offscreen platform's notice for every status window raised says nothing about speed.
  "$bench" --benchmark_counters_tabular=true 2>&1 | grep -v --line-buffered \
    '^This plugin does not support raise()$' | tee -a "$report"
done
echo
echo "== ratios"
# The programs' own reporters colour their tables, and a colour code can open a ratio line.
sed 's/\x1b\[[0-9;]*m//g' "$report" | grep -E '^ratio ' || echo "(no ratios reported)"
rm -f "$report"
