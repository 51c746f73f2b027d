#!/usr/bin/env bash
# Builds vanto (installing what it needs) and runs the main example.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
./build/vanto_version
