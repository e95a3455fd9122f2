#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (unit tests, fuzz corpus replays). Prints the CTest summary.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh cups cups-ipp-utils cups-bsd printer-driver-cups-pdf poppler-utils python3-pil chromium
# The printing tests print to local CUPS queues; without them they skip.
./scripts/start-cups.sh || echo "test.sh: CUPS could not be started; the printing tests will skip" >&2
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
BUILD="${ZF_BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" -DZF_SANITIZE=ON
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
