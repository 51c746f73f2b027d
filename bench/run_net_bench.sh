#!/usr/bin/env bash
# Runs the network benchmark beside LEMON's NetworkSimplex and draws the
# plot of solve time against size: bench_net_bench writes the Markdown table
# (table.md) and the per-instance times (net.tsv) into the output folder,
# and gnuplot draws net-bench.png from net.tsv (one panel per family, both
# solvers, log-log). LEMON's headers (liblemon-dev) and gnuplot
# (gnuplot-nox) are installed from the Debian packages when missing; the
# benchmark itself runs without LEMON and says so.
#
#   bench/run_net_bench.sh [output folder] [extra bench_net_bench options...]
#
# Example: bench/run_net_bench.sh bench/results/net --sizes 10000,100000,1000000
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-bench/results/net}"
shift $(( $# > 1 ? 1 : $# )) || true
mkdir -p "$out"
sudo=$([ "$(id -u)" = 0 ] && echo "" || echo sudo)
need=()
[ -f /usr/include/lemon/network_simplex.h ] || need+=(liblemon-dev)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ ${#need[@]} -gt 0 ]; then $sudo apt-get install -y -qq "${need[@]}"; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target bench_net_bench >/dev/null
build/bench/bench_net_bench --tsv "$out/net.tsv" "$@" | tee "$out/table.md"
fams=$(tail -n +2 "$out/net.tsv" | cut -f1 | uniq | tr '\n' ' ')
gnuplot -e "tsv='$out/net.tsv'; png='$out/net-bench.png'; fams='$fams'" bench/net_bench_plot.gp
echo "plot: $out/net-bench.png"
