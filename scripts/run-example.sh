#!/bin/sh
# Builds the system (Release) and runs its main job on the sample shipped in
# the repository; the output lands in out/.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_TESTS=OFF
cmake --build build-release
mkdir -p out
build-release/examples/page_layout_demo out
build-release/examples/report_host examples/sample/sample_report.zef out/sample_report.pdf
qpdf --check out/sample_report.pdf
