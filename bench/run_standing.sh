#!/usr/bin/env bash
# The current standing of docs/benchmarks.md: every data set solved by vanto
# with its default optimizer and beside an open-source peer in the same run
# (the peer solves each file right after vanto with the same limit), one
# thread each, CPU seconds. Writes one CSV per set into the output folder,
# the tables (standing.md) and a performance profile per set.
#
#   bench/run_standing.sh [output folder] [time limit per instance, seconds]
#
# Default limit 60 s; the page was measured with the limit it states.
#
# Sets and peers: netlib, netlib-infeas and kennington with VNTlpopt beside
# Clp's dual simplex; the Maros-Meszaros QPs with VNTqpopt beside Clp's
# barrier; MIPLIB with VNTmipopt beside CBC. The data sets are read from
# VANTO_DATA_DIR (default /work/shared/data, else the folder beside the
# checkout). The sets run side by side, one process each.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-bench/results/standing}"
limit="${2:-60}"
mkdir -p "$out"
if [ -z "${VANTO_DATA_DIR:-}" ]; then
  for d in /work/shared/data ../shared/data; do
    if [ -f "$d/optimal.tsv" ]; then export VANTO_DATA_DIR="$d"; break; fi
  done
fi
sudo=$([ "$(id -u)" = 0 ] && echo "" || echo sudo)
for p in clp:coinor-clp cbc:coinor-cbc; do
  command -v "${p%%:*}" >/dev/null || $sudo apt-get install -y -qq "${p#*:}"
done
# BENCH_BIN names a folder with lp_bench and mip_bench already built (a copy
# of them lets the build go on while the benchmark runs).
bin="${BENCH_BIN:-}"
if [ -z "$bin" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target lp_bench mip_bench >/dev/null
  bin=build/bench
fi

lp() {  # set method peer-method
  "$bin/lp_bench" --set "$1" --method "$2" --threads 1 --clock cpu --timelimit "$limit" --label vanto \
    --csv "$out/$1.csv" --peer clp --peer-method "$3" --peer-csv "$out/$1-clp.csv" > "$out/$1.txt" 2>&1 || true
}
lp netlib auto dual &
lp netlib-infeas auto dual &
lp kennington auto dual &
lp qp qpbarrier barrier &
"$bin/mip_bench" --solve --tilim "$limit" --peer cbc --csv "$out/miplib.csv" > "$out/miplib.txt" 2>&1 || true &
wait

python3 bench/standing_table.py --limit "$limit" \
  --set netlib "$out/netlib.csv" "$out/netlib-clp.csv" \
  --set netlib-infeas "$out/netlib-infeas.csv" "$out/netlib-infeas-clp.csv" \
  --set kennington "$out/kennington.csv" "$out/kennington-clp.csv" \
  --set miplib "$out/miplib.csv" \
  --set qp "$out/qp.csv" "$out/qp-clp.csv" | tee "$out/standing.md"
for s in netlib netlib-infeas kennington qp; do
  python3 bench/perf_profile.py --out "$out/$s-profile.png" "$out/$s.csv" "$out/$s-clp.csv" || true
done
python3 bench/perf_profile.py --out "$out/miplib-profile.png" "$out/miplib.csv" || true
