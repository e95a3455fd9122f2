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
# The one-row report against a plain Qt program writing one line of PDF.
./bench/startup.sh build-bench
# The 2,000-page text report as a whole process, in its stretches.
./bench/text_report_process.sh build-bench
# The direct view served by another process against the same in process,
# idle and with busy loops beside both (the request-per-row runs of an older
# host at 10,000 rows: on a busy machine they take minutes at 100,000).
./bench/cross_process_view.sh build-bench --single-rows 10000
# Peak memory of a report with a metafile of many lines.
./bench/picture_memory.sh build-bench

# The designer program from its start to its shown main window on the
# sample (it closes itself once shown), under an X server.
./scripts/install-deps.sh hyperfine
work=$(mktemp -d)
mkdir -m 700 "$work/run"
cp examples/sample/sample_report.zef "$work/"
XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" ZF_QUIT_AFTER_START=1 QT_QPA_PLATFORM=xcb \
  xvfb-run -a hyperfine --warmup 2 --runs 10 "build-bench/Zefa $work/sample_report.zef"
rm -rf "$work"
