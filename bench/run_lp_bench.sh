#!/usr/bin/env bash
# Runs the LP benchmark on a set of the shared data (default: netlib) in the
# configurations that are compared, writes one CSV per configuration into
# the output folder and draws the performance profile from them.
#
#   bench/run_lp_bench.sh [set] [output folder] [extra lp_bench options...]
#
# Example: bench/run_lp_bench.sh netlib bench/results --timelimit 300
set -euo pipefail
cd "$(dirname "$0")/.."
set_name="${1:-netlib}"
out="${2:-bench/results}"
shift $(( $# > 2 ? 2 : $# )) || true
mkdir -p "$out"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target lp_bench >/dev/null
./build/bench/lp_bench --set "$set_name" --method dual --presolve off --label dual-nopresolve \
  --csv "$out/$set_name-dual-nopresolve.csv" "$@" | tee "$out/$set_name-dual-nopresolve.txt" || true
./build/bench/lp_bench --set "$set_name" --method auto --presolve on --label lpopt-presolve \
  --csv "$out/$set_name-lpopt-presolve.csv" "$@" | tee "$out/$set_name-lpopt-presolve.txt" || true
python3 bench/perf_profile.py --out "$out/$set_name-profile.png" "$out/$set_name"-*.csv
