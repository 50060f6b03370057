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
  "$bench" --benchmark_counters_tabular=true 2>&1 | tee -a "$report"
done
echo
echo "== ratios"
grep -E '^ratio ' "$report" || echo "(no ratios reported)"
rm -f "$report"
