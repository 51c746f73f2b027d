#!/usr/bin/env bash
# Runs every test: a normal build, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threading tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -n "${VANTO_TSAN_TESTS:-}" ] || ls tests/vanto/base/mt/test_*.cpp >/dev/null 2>&1; then
  echo "== ThreadSanitizer build of the threading tests"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_TSAN=ON
  cmake --build build-tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threading
fi

if command -v clang++ >/dev/null 2>&1; then
  echo "== short fuzz run of the model-file readers (clang, ASan + UBSan)"
  FUZZ_SECONDS="${VANTO_FUZZ_SECONDS:-10}" fuzz/run.sh
else
  echo "== fuzz run of the model-file readers skipped: clang++ is not installed"
fi
