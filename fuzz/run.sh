#!/usr/bin/env bash
# Builds the libFuzzer targets of the model-file readers and of the array
# entry points (VNTcopylp, VNTaddrows, VNTaddcols) with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs each one for
# FUZZ_SECONDS seconds (default 60) on a seed corpus: small models written
# here, and, when VANTO_DATA_DIR (or ../shared/data) holds the data sets, a
# few small files from there (read in place, never copied into the tree).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
secs="${FUZZ_SECONDS:-60}"
data="${VANTO_DATA_DIR:-$root/../shared/data}"

# The build's output goes to a log in the build directory, shown on failure.
mkdir -p "$build"
log="$build/fuzz-build.log"
# A build directory already configured with the fuzz targets (test.sh's
# sanitizer build) is reused as it is; otherwise one is configured here.
{ if ! grep -qs '^VANTO_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DVANTO_SANITIZE=ON -DVANTO_FUZZ=ON -DVANTO_TESTS=OFF
  fi &&
  cmake --build "$build" --target fuzz_lp fuzz_mps fuzz_gz fuzz_lpin fuzz_sol fuzz_bas fuzz_mst fuzz_prm \
    fuzz_arrays fuzz_sav fuzz_net fuzz_dimacs; } >"$log" 2>&1 || { tail -n 60 "$log"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lp" "$work/mps" "$work/gz" "$work/lpin" "$work/sol" "$work/bas" "$work/arrays"
printf 'Maximize\n obj: 3 x + 2 y + [ x ^ 2 + 2 x * y ] / 2\nSubject To\n c1: x + y <= 4\n c2: b = 1 -> x - y >= 1\n q: [ x ^ 2 ] <= 9\nUser Cuts\n u: x + y <= 5\nBounds\n -1 <= x <= 3\n y free\nIntegers\n b\nSOS\n s: S1:: x:1 y:2\nEnd\n' > "$work/lp/seed1.lp"
printf 'Minimize\n x1 +\n 2 x2\nst\n x1 + x2 >= 1\nLazy Constraints\n x1 - x2 <= 2\nGeneral\n x2\nSemi-Continuous\n x1\nEnd' > "$work/lp/seed2.lp"
printf "NAME T\nOBJSENSE\n    MAX\nROWS\n N obj\n L c1\n G c2\n E c3\nUSERCUTS\n L u1\nCOLUMNS\n    M 'MARKER' 'INTORG'\n    x obj 1 c1 1\n    x c2 1 u1 1\n    M 'MARKER' 'INTEND'\n    y obj 2 c3 1\nRHS\n    R c1 4 c2 1\nRANGES\n    R c3 2\nBOUNDS\n UP B x 5\n MI B y\nSOS\n S1 s\n    x 1\n    y 2\nQUADOBJ\n    x y 1\nINDICATORS\n IF c2 x 1\nENDATA\n" > "$work/mps/seed1.mps"
if [ -d "$data" ]; then
  for f in netlib/afiro.mps netlib/sc50a.mps netlib/kb2.mps miplib/p0033.mps miplib/egout.mps qp/hs21.qps qp/qafiro.qps; do
    [ -f "$data/$f" ] && cp "$data/$f" "$work/mps/$(basename "$f")"
  done
fi
for f in "$work/mps"/*; do
  { printf '\0'; gzip -c "$f"; } > "$work/gz/$(basename "$f").gz"
  { printf '\1'; bzip2 -c "$f"; } > "$work/gz/$(basename "$f").bz2"
done
# The targets run side by side, as many at a time as there are processors
# (FUZZ_JOBS overrides); each writes its own log, shown when all have ended.
max_jobs="${FUZZ_JOBS:-$(nproc)}"
started=()
run() {
  local target="$1" corpus="$2" dict="$3"
  while [ "$(jobs -rp | wc -l)" -ge "$max_jobs" ]; do wait -n || true; done
  ( rc=0
    TMPDIR="$work" "$build/fuzz/$target" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="${FUZZ_ARTIFACTS:-$work}/" ${dict:+-dict="$dict"} -print_final_stats=1 "$corpus" \
      >"$work/$target.log" 2>&1 || rc=$?
    echo "$rc" > "$work/$target.rc" ) &
  started+=("$target")
}
status=0
for f in "$work/lp"/*; do
  { printf '\0'; cat "$f"; } > "$work/lpin/$(basename "$f").in"
done
printf '\1x + z <= 4\nr2: 2 z + z >= 1\nuser cuts\n x + y <= 9\nbounds\n x <= 7\nbinaries\n z y\nsos\n S1:: x:1 z:2\nend\n' > "$work/lpin/add1.in"
run fuzz_lp "$work/lp" "$root/fuzz/lp.dict"
run fuzz_lpin "$work/lpin" "$root/fuzz/lp.dict"
run fuzz_mps "$work/mps" "$root/fuzz/mps.dict"
run fuzz_gz "$work/gz" ""
# Solution files (one written at every level and with pool roots), basis and
# vector files.
printf '<?xml version = "1.0" encoding="UTF-8" standalone="yes"?>\n<VANTOSolution version="1.2">\n <header\n   problemName="fuzz"\n   writeLevel="1"/>\n <quality/>\n <linearConstraints>\n  <constraint name="c1" index="0" status="LL" slack="0" dual="1"/>\n  <constraint index="1" status="BS" slack="2.5e-3" dual="0"/>\n </linearConstraints>\n <variables>\n  <variable name="x" index="0" status="BS" value="3" reducedCost="0"/>\n  <variable name="y" index="1" status="UL" value="1e+20" reducedCost="-2"/>\n  <variable index="2" status="SB" value="-0.5"/>\n </variables>\n</VANTOSolution>\n' > "$work/sol/seed1.sol"
printf '<?xml version="1.0"?>\n<VANTOSolutions version="1.2">\n<VANTOSolution><variables><variable name="z" value="1"/></variables></VANTOSolution>\n<VANTOSolution><header solutionName="m2"/></VANTOSolution>\n</VANTOSolutions>\n' > "$work/sol/seed2.sol"
printf '* ENCODING=ISO-8859-1\nNAME          fuzz  Iterations 3  Rows 2  Cols 3\n XU x  c2\n XL y  c1    1.500000000000000e+00\n UL z\n BS y\n LL x\n SC z  -2.000000000000000e+00\n BR c1 4\n SR c2 1\nENDATA\n' > "$work/bas/seed1.bas"
printf 'NAME fuzz\n c x 1 0\n C y 2\n r c1 0 -1\n R c2 1 1\n q w 1 1\nENDATA\n' > "$work/bas/seed2.vec"
run fuzz_sol "$work/sol" "$root/fuzz/sol.dict"
run fuzz_bas "$work/bas" "$root/fuzz/bas.dict"
# MIP-start files (the XML form with several starts and effort levels, and
# the text form) and parameter files.
mkdir -p "$work/mst" "$work/prm"
printf '<?xml version="1.0"?>\n<VANTOSolutions version="1.2">\n <VANTOSolution version="1.2">\n  <header problemName="fuzz" solutionName="m1" MIPStartEffortLevel="1"/>\n  <variables>\n   <variable name="x" index="0" value="1"/>\n   <variable name="y" index="1" value="2"/>\n  </variables>\n </VANTOSolution>\n <VANTOSolution version="1.2">\n  <header solutionName="m2" MIPStartEffortLevel="4"/>\n  <variables>\n   <variable index="2" value="0.5"/>\n  </variables>\n </VANTOSolution>\n</VANTOSolutions>\n' > "$work/mst/seed1.mst"
printf 'NAME m1\n x 1\n y 2\nENDATA\n' > "$work/mst/seed2.mst"
printf 'VANTO Parameter File Version 1.0\nVNT_PARAM_THREADS 2\nVNT_PARAM_EPOPT 1e-7\nVNT_PARAM_WORKDIR "/tmp"\nVNT_PARAM_NODELIM 1000\n' > "$work/prm/seed1.prm"
run fuzz_mst "$work/mst" "$root/fuzz/sol.dict"
run fuzz_prm "$work/prm" ""
# Network files: NET (keywords, comments, every bounds form) and DIMACS.
mkdir -p "$work/net" "$work/dimacs"
printf '\\ENCODING=ISO-8859-1\nMAXIMIZE NETWORK demo\nSUPPLY\n s1 : 10\n s2 : 15\nDEMAND\n d1 : 25\nARCS\n r1 : s1 -> d1\n r2 : s2 -> d1\n r3 : d1 -> d1\nOBJECTIVE\n r1 : -1.5e2\n r2 : 2\nBOUNDS\n -inf <= r1 <= 5\n r2 free\n r3 = 1\n 0 <= r1\nENDNETWORK\n' > "$work/net/seed1.net"
printf 'min network\narcs\n a : x -> y\nbounds\n a >= 1d-3\n a\nendnetwork\n' > "$work/net/seed2.net"
printf 'c\nc network problem t\nc\np min 4 4\ns max\nn 1 5\nn 4 -5\na 1 2 0 -1 3.5\nc between\na 2 3 1 1e+20 -2\na 3 4 0 7 1\na 4 4 0 1 0\n' > "$work/dimacs/seed1.min"
printf 'p max 2 1\na 1 2 0.5 4 1.25e-3\n' > "$work/dimacs/seed2.min"
run fuzz_net "$work/net" ""
run fuzz_dimacs "$work/dimacs" ""
# SAV files: the target writes its seeds (files of small problems) into the
# corpus directory when it starts.
mkdir -p "$work/sav"
VANTO_FUZZ_SAV_SEEDS="$work/sav" run fuzz_sav "$work/sav" ""
# Array input: a mode byte (data check, entry point, objective sense, range
# values), the two counts, then values, letters, begins, counts and indices.
printf '\000\002\001\001\000\001\002\000\000\001\001\001\001\001\000\001\001\001' > "$work/arrays/copy"
printf '\003\002\002\004\000\001\005\000\002\003\001\001\000\002\000\001\001\001\002\001' > "$work/arrays/rows"
printf '\005\001\000\004\000\001\000\001\000\001' > "$work/arrays/cols"
run fuzz_arrays "$work/arrays" ""
wait
for target in "${started[@]}"; do
  echo "== $target ($secs s)"
  if [ "$(cat "$work/$target.rc" 2>/dev/null || echo 1)" != 0 ]; then
    tail -n 60 "$work/$target.log"
    status=1
  else
    tail -n 4 "$work/$target.log"
  fi
done
exit $status
