#!/bin/sh
# Builds the benchmarks in Release and prints their figures.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_TESTS=ON
cmake --build build-bench
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
# The end-to-end report over ODBC and SQLite (whole processes).
./bench/orders_report.sh build-bench
