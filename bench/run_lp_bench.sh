#!/usr/bin/env bash
# Runs the LP benchmark on a set of the shared data (default: netlib), or on
# the generated multicommodity network-flow LPs (set "mcf"), in the
# configurations that are compared, each beside a peer solver in the same
# run (default: Clp's dual simplex), writes one CSV per configuration and
# one per peer run into the output folder and draws the performance profile
# from them.
#
#   bench/run_lp_bench.sh [set] [output folder] [extra lp_bench options...]
#
# Environment: PEER=clp|glpsol|none (default clp), PEER_METHOD=dual|primal.
# The peer's program is installed from the Debian packages (coinor-clp,
# glpk-utils) when it is missing.
#
# Example: bench/run_lp_bench.sh netlib bench/results --timelimit 300
set -euo pipefail
cd "$(dirname "$0")/.."
set_name="${1:-netlib}"
out="${2:-bench/results}"
shift $(( $# > 2 ? 2 : $# )) || true
peer="${PEER:-clp}"
peer_method="${PEER_METHOD:-dual}"
mkdir -p "$out"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target lp_bench gen_mcf >/dev/null

peer_args=()
if [ "$peer" != none ]; then
  if ! command -v "$peer" >/dev/null; then
    pkg=$([ "$peer" = clp ] && echo coinor-clp || echo glpk-utils)
    sudo=$([ "$(id -u)" = 0 ] && echo "" || echo sudo)
    $sudo apt-get install -y -qq "$pkg"
  fi
  peer_args=(--peer "$peer" --peer-method "$peer_method")
fi

# The generated set: sizes from 10^4 to 3 x 10^5 columns (nodes arcs
# commodities seed).
inputs=(--set "$set_name")
if [ "$set_name" = mcf ]; then
  mkdir -p "$out/mcf"
  inputs=()
  while read -r name n a k s; do
    ./build/bench/gen_mcf --nodes "$n" --arcs "$a" --commodities "$k" --seed "$s" "$out/mcf/$name.mps" >/dev/null
    inputs+=("$out/mcf/$name.mps")
  done <<'LIST'
mcf-10k 200 1000 10 1
mcf-50k 400 2000 25 2
mcf-100k-a 100 1000 100 3
mcf-100k-b 400 2000 50 4
mcf-100k-c 1000 4000 25 5
mcf-100k-d 500 2500 40 6
mcf-200k 200 1000 200 7
mcf-300k 200 1000 300 8
LIST
fi

run() {  # label method presolve
  local label=$1 method=$2 presolve=$3
  shift 3
  local pcsv=()
  [ "$peer" != none ] && pcsv=(--peer-csv "$out/$set_name-$label-$peer-$peer_method.csv")
  ./build/bench/lp_bench "${inputs[@]}" --method "$method" --presolve "$presolve" --label "$label" \
    --csv "$out/$set_name-$label.csv" "${peer_args[@]}" "${pcsv[@]}" "$@" | tee "$out/$set_name-$label.txt" || true
}
run dual-nopresolve dual off "$@"
run lpopt-presolve auto on "$@"
profiles=("$out/$set_name"-dual-nopresolve.csv "$out/$set_name"-lpopt-presolve.csv)
# The primal simplex needs 70 to 100 times the dual's iterations on the
# generated set: it runs on netlib only.
if [ "$set_name" != mcf ]; then
  run primal-nopresolve primal off "$@"
  profiles+=("$out/$set_name"-primal-nopresolve.csv)
fi
python3 bench/perf_profile.py --out "$out/$set_name-profile.png" "${profiles[@]}"
