#!/usr/bin/env bash
# Installs what is missing, builds the bench configuration (optimised, no tests, no sanitizers) and
# runs every benchmark, then prints each figure with its baseline measured in the same run, their
# ratio and whether its goal is met. Every build/bench/bin/bench_* executable is run; the raw
# results stay in build/bench/results/ (Google Benchmark JSON, one file per executable).
# Exits with 1 when a benchmark failed or a goal was not met.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench

bin=build/bench/bin
results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
# The cold start renders without a display, like the screenshots.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for exe in "$bin"/bench_*; do
  name=$(basename "$exe")
  echo "== $name"
  # A crashing benchmark leaves no results file; the report then counts it as failed.
  "$exe" --benchmark_out="$results/$name.json" --benchmark_out_format=json || true
  touch "$results/$name.json"
done
echo
"$bin/quillora-bench-report" "$results"/*.json
