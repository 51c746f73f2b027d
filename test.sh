#!/usr/bin/env bash
# Runs every test: a check of the library's layout, a normal build, then a
# build under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# threading tests under ThreadSanitizer, then a short fuzz run of the
# model-file readers. Each stage prints its time at its end; the closing
# lines repeat the ctest summary of each stage.
# ccache is used when it is installed (VANTO_CCACHE=0 turns it off).
# VANTO_LONG_TESTS=1 also runs the long forms (label "long") in the normal
# build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)

launcher=""
if [ "${VANTO_CCACHE:-1}" != 0 ] && [ -n "$(command -v ccache || true)" ]; then
  launcher=ccache
  # No base directory: with one, ccache hands the compiler relative source
  # paths, and tests that find the source tree from __FILE__ fail.
  unset CCACHE_BASEDIR
fi
cache=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

summary=()
start_all=$SECONDS
# stage NAME COMMAND...: runs a stage and prints its wall and CPU time at its end.
stage() {
  local name="$1"; shift
  local t0=$SECONDS
  local TIMEFORMAT="== $name: done in %0R s wall (%0U s user + %0S s system CPU)"
  time "$@"
  summary+=("$name: $((SECONDS - t0)) s")
}
# run_ctest BUILD_DIR ARGS...: ctest with its summary line kept for the end.
run_ctest() {
  local dir="$1"; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$dir/ctest.log"
}

# The layout of the library's sources (.clang-format), checked before the
# builds: it takes seconds. Without clang-format 14 the script says so and the
# check is skipped (its exit status 77).
format_check() {
  local st=0
  scripts/check_format.py || st=$?
  if [ "$st" -eq 77 ]; then return 0; fi
  return "$st"
}

normal() {
  echo "== normal build"
  # Line tables only (-g1, not -g) for the library here: its compile takes
  # about a fifth less; failures and profiles still carry file and line.
  # The test programs run as gtest shards, as in the sanitizer build: the
  # same tests in about 900 processes instead of 6,300 (one per test case),
  # measured 406 against 506 CPU s for this stage's tests on two cores. A
  # plain build keeps one ctest entry per test case (VANTO_TEST_SHARDS).
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_TESTS=ON -DVANTO_WERROR=ON \
    -DVANTO_TEST_SHARDS=ON -DVANTO_DATA_TESTS_ONLY=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${cache[@]}"
  # What the tests below run (the library, examples, the Python module the
  # install check installs, the test programs that hold data suites or long
  # forms), not the benchmark programs: no test runs them, and they cost
  # about a tenth of this stage; nor the Python test modules with the probe
  # entries (src/python/all), which only the Python tests load, and those
  # run in the sanitizer build (5.5 CPU s). A plain `cmake --build build`
  # builds them all. The test programs are
  # made of the files that hold data suites or long forms alone
  # (VANTO_DATA_TESTS_ONLY): the unit tests of the other files run in the
  # sanitizer build; compiling them here took 182 of this build's 629 CPU s.
  # Configure with -DVANTO_DATA_TESTS_ONLY=OFF for the whole programs in
  # this directory again.
  cmake --build build -j "$jobs" --target vanto_user vanto_data_tests
  # The unit tests (labels "unit" and "threading") and the Python tests
  # (py2_test_*, py3_test_*) run in the sanitizer build, which checks the
  # same paths for memory and undefined-behaviour faults as well (the Python
  # tests took 32 s here beside 60 s there); here run what that build leaves
  # out: the data suites, the examples and the checks of the built and
  # installed files, the installed Python module among them.
  local leave_out="unit|threading|long"
  if [ "${VANTO_LONG_TESTS:-0}" != 0 ]; then leave_out="unit|threading"; fi
  run_ctest build -LE "$leave_out" -E '^py[23]_test_'
}

# With clang installed, the sanitizer build is a clang build whose library
# also carries the fuzzers' coverage instrumentation: the fuzz stage links its
# targets there instead of compiling the library a third time (and clang
# compiles the unoptimized test files in about 56% of GCC's time).
# The ThreadSanitizer build is a clang build too (its library at -O0:
# measured 268 CPU s for the stage against 323 with GCC at -Og).
san_cc=()
tsan_cc=()
if [ -n "$(command -v clang++ || true)" ]; then
  tsan_cc=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  san_cc=("${tsan_cc[@]}" -DVANTO_FUZZ=ON)
fi
# fresh_if_other_compiler DIR gcc|clang: a build directory configured with the
# other compiler starts afresh.
fresh_if_other_compiler() {
  if [ -f "$1/CMakeCache.txt" ]; then
    local was=gcc
    if grep -q '^CMAKE_CXX_COMPILER:.*clang' "$1/CMakeCache.txt"; then was=clang; fi
    [ "$was" = "$2" ] || rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
  fi
}

sanitized() {
  # Every test but the slow data-driven suites (label "data"), which the
  # optimized build runs, the long forms (label "long") and the checks of
  # the source tree (label "source"), which the optimized build runs too:
  # every unit test, every reader, every API entry family and the
  # threading package. The test files whose tests are all data or long
  # suites are not compiled here (VANTO_UNIT_TESTS_ONLY): nothing of them
  # runs in this stage.
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
  if [ ${#san_cc[@]} -gt 0 ]; then fresh_if_other_compiler build-asan clang; else fresh_if_other_compiler build-asan gcc; fi
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_SANITIZE=ON -DVANTO_TESTS=ON -DVANTO_UNIT_TESTS_ONLY=ON \
    "${san_cc[@]}" "${cache[@]}"
  cmake --build build-asan -j "$jobs"
  # AddressSanitizer keeps the stack of every allocation and release for its
  # reports; 12 frames of them instead of its 30 (the faulting access's own
  # stack stays whole): this stage's tests took 641 against 654 CPU s on two
  # processors (genc's unit tests 61.1 against 67.8, the most of any
  # program). Rerun a failing test with malloc_context_size=30 for the
  # whole stacks.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=12 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan -LE "data|long|source"
}

threads() {
  echo "== ThreadSanitizer build of the threading tests"
  if [ ${#tsan_cc[@]} -gt 0 ]; then fresh_if_other_compiler build-tsan clang; else fresh_if_other_compiler build-tsan gcc; fi
  # Shards here too: 22 processes instead of 139, measured 117 and 132
  # against 158 CPU s for the threading tests on two cores.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_TSAN=ON -DVANTO_TESTS=ON \
    -DVANTO_TEST_SHARDS=ON "${tsan_cc[@]}" "${cache[@]}"
  cmake --build build-tsan -j "$jobs" --target vanto_threading_tests
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L threading
}

fuzz() {
  echo "== short fuzz run of the model-file readers (clang, ASan + UBSan)"
  # The targets were built with the sanitizer build (build-asan).
  FUZZ_BUILD_DIR="$PWD/build-asan" FUZZ_SECONDS="${VANTO_FUZZ_SECONDS:-10}" fuzz/run.sh
}

stage "format check" format_check
stage "normal build and tests" normal
stage "sanitizer build and tests" sanitized
if [ -n "${VANTO_TSAN_TESTS:-}" ] || [ -n "$(compgen -G 'tests/vanto/base/mt/test_*.cpp' || true)" ]; then
  stage "ThreadSanitizer build and threading tests" threads
fi
if [ -n "$(command -v clang++ || true)" ]; then
  stage "fuzz run" fuzz
else
  echo "== fuzz run of the model-file readers skipped: clang++ is not installed"
fi

echo "== summary (wall time per stage; total $((SECONDS - start_all)) s)"
printf '   %s\n' "${summary[@]}"
for d in build build-asan build-tsan; do
  if [ -f "$d/ctest.log" ]; then echo "$d: $(grep -E 'tests passed' "$d/ctest.log" | tail -n 1)"; fi
done
