#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (unit tests, fuzz corpus replays). Prints the CTest summary.
# In CI (CI set) it then builds the Release tree too; a compiler warning
# fails either build.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh cups cups-ipp-utils cups-bsd printer-driver-cups-pdf poppler-utils python3-pil chromium
# The printing tests print to local CUPS queues; without them they skip.
# In CI (CI set) a scheduler that does not start fails the run, so the
# printing tests can never pass there by skipping.
if ! ./scripts/start-cups.sh; then
  if [ -n "${CI:-}" ]; then
    echo "test.sh: CUPS could not be started; CI needs the printing tests" >&2
    exit 1
  fi
  echo "test.sh: CUPS could not be started; the printing tests will skip" >&2
fi
# The database tests use a private PostgreSQL server, stopped however the
# run ends; without it they skip, except in CI.
if PG_ENV="$(./scripts/start-postgres.sh start)"; then
  export $PG_ENV
  trap './scripts/start-postgres.sh stop' EXIT
elif [ -n "${CI:-}" ]; then
  echo "test.sh: PostgreSQL could not be started; CI needs the database tests" >&2
  exit 1
else
  echo "test.sh: PostgreSQL could not be started; its database tests will skip" >&2
fi
# The IBO tests use a private Firebird server; without it they skip,
# except in CI.
FB_DIR="${ZF_FB_DIR:-/tmp/zf-fb-$(id -u)}"
if FB_ENV="$(./scripts/start-firebird.sh "$FB_DIR")"; then
  export $FB_ENV
  trap './scripts/start-postgres.sh stop; ./scripts/start-firebird.sh "$FB_DIR" stop' EXIT
elif [ -n "${CI:-}" ]; then
  echo "test.sh: Firebird could not be started; CI needs the database tests" >&2
  exit 1
else
  echo "test.sh: Firebird could not be started; its database tests will skip" >&2
fi
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
BUILD="${ZF_BUILD_DIR:-build}"
# Line tables are enough for the sanitizers' stack traces, and compile and
# link in far less time than full debugging information.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DZF_SANITIZE=ON
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
# Optimisation finds warnings that the checked build (-O1) does not: in CI
# the Release tree that run-example.sh builds (libraries, programs and
# examples) is built too, stopping at any warning. A tree of its own, so
# that a user's build-release never gets -Werror.
if [ -n "${CI:-}" ]; then
  RELEASE="${ZF_RELEASE_BUILD_DIR:-build-release-werror}"
  cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_TESTS=OFF -DZF_WERROR=ON
  cmake --build "$RELEASE"
fi
