#!/usr/bin/env bash
# Builds vanto (installing what it needs) and runs the main example: it reads
# the small production plan examples/data/production.lp, solves it and prints
# the solution. Builds the library, the examples and the Python module only
# (target vanto_user); ./test.sh builds and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target vanto_user
./build/vanto_solve_model examples/data/production.lp
