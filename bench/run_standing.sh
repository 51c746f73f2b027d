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
# Clp's and HiGHS's dual simplex (HiGHS from PATH or ../shared/peers/highs;
# left out with a line in the set's log when absent), netlib and kennington
# with the barrier and its crossover (VNThybbaropt) beside Clp's barrier and
# HiGHS's interior point; the Maros-Meszaros QPs with VNTqpopt beside Clp's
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

lp() {  # name set method peer-method [more lp_bench options]: files $out/name*
  local name="$1" set="$2" method="$3" pm="$4"
  shift 4
  "$bin/lp_bench" --set "$set" --method "$method" --threads 1 --clock cpu --timelimit "$limit" --label vanto \
    --csv "$out/$name.csv" --peer clp --peer-method "$pm" --peer-csv "$out/$name-clp.csv" "$@" > "$out/$name.txt" 2>&1 || true
}
export PATH="$PWD/../shared/peers:$PATH"
rm -f "$out"/*-highs.csv
highs=(--peer highs --peer-method dual)
lp netlib netlib auto dual "${highs[@]}" --peer-csv "$out/netlib-highs.csv" &
lp netlib-infeas netlib-infeas auto dual "${highs[@]}" --peer-csv "$out/netlib-infeas-highs.csv" &
lp kennington kennington auto dual "${highs[@]}" --peer-csv "$out/kennington-highs.csv" &
# The barrier with crossover beside Clp's barrier and HiGHS's interior point.
hipm=(--peer highs --peer-method barrier)
lp netlib-barrier netlib barcross barrier "${hipm[@]}" --peer-csv "$out/netlib-barrier-highs.csv" &
lp kennington-barrier kennington barcross barrier "${hipm[@]}" --peer-csv "$out/kennington-barrier-highs.csv" &
lp qp qp qpbarrier barrier &
"$bin/mip_bench" --solve --tilim "$limit" --peer cbc --csv "$out/miplib.csv" > "$out/miplib.txt" 2>&1 || true &
wait

# The HiGHS files exist only when HiGHS ran.
peers() { for p in clp highs; do [ -f "$out/$1-$p.csv" ] && echo "$out/$1-$p.csv"; done; }
# The LP sets by whole-process times (HiGHS reports no CPU solve time).
{
  python3 bench/standing_table.py --limit "$limit" --column whole \
    --set netlib "$out/netlib.csv" $(peers netlib) \
    --set netlib-infeas "$out/netlib-infeas.csv" $(peers netlib-infeas) \
    --set kennington "$out/kennington.csv" $(peers kennington) \
    --set netlib-barrier "$out/netlib-barrier.csv" $(peers netlib-barrier) \
    --set kennington-barrier "$out/kennington-barrier.csv" $(peers kennington-barrier)
  python3 bench/standing_table.py --limit "$limit" \
    --set miplib "$out/miplib.csv" \
    --set qp "$out/qp.csv" "$out/qp-clp.csv"
} | tee "$out/standing.md"
for s in netlib netlib-infeas kennington; do
  python3 bench/perf_profile.py --out "$out/$s-profile.png" "$out/$s.csv" $(peers $s) || true
done
python3 bench/perf_profile.py --out "$out/qp-profile.png" "$out/qp.csv" "$out/qp-clp.csv" || true
python3 bench/perf_profile.py --out "$out/miplib-profile.png" "$out/miplib.csv" || true
