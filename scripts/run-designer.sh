#!/bin/sh
# Builds the system (Release) and opens the designer program Zefa on a copy
# of the sample project in out/ (the sample itself stays as it is).
# ZF_DESIGNER_BUILD=DIR runs the Zefa of an existing build instead of
# building (the test does); ZF_OUT=DIR puts the copy elsewhere.
set -e
cd "$(dirname "$0")/.."
if [ -z "$ZF_DESIGNER_BUILD" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_TESTS=OFF
  cmake --build build-release
  ZF_DESIGNER_BUILD=build-release
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
out="${ZF_OUT:-out}"
mkdir -p "$out"
cp examples/sample/sample_report.zef "$out/sample_report.zef"
exec "$ZF_DESIGNER_BUILD/Zefa" "$out/sample_report.zef"
