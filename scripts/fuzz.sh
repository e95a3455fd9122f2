#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer and runs each for a while
# (seconds per target: first argument, default 60) on a copy of its corpus.
#
# scripts/fuzz.sh --check DIR: configures the same build in DIR and compiles
# the runtime library, one fuzz target and one driver, without running
# anything (the test build's guard that the fuzz build keeps compiling);
# exits 77 (skipped) when clang or libFuzzer is missing.
set -e
cd "$(dirname "$0")/.."
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZF_SANITIZE=ON -DZF_FUZZ=ON -DZF_TESTS=OFF
}
if [ "$1" = "--check" ]; then
  dir="${2:?usage: fuzz.sh --check DIR}"
  command -v clang++ >/dev/null 2>&1 || { echo "clang++ not installed: skipped"; exit 77; }
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
    echo "libFuzzer not installed: skipped"
    exit 77
  fi
  configure "$dir" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  exec cmake --build "$dir" -j"${ZF_FUZZ_CHECK_JOBS:-4}" --target odbc_values_fuzzer zf_driver_odbc
fi
./scripts/install-deps.sh clang libclang-rt-14-dev
export QT_QPA_PLATFORM=offscreen
SECS="${1:-60}"
configure build-fuzz
cmake --build build-fuzz
for t in $(find build-fuzz -name '*_fuzzer' -type f -perm -u+x); do
  name=$(basename "$t")
  # -xtype: a corpus may be a link to another target's corpus.
  corpus=$(find . -path ./build\* -prune -o -xtype d -name "${name%_fuzzer}_corpus" -print | head -1)
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  [ -n "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  echo "== $name"
  "$t" "$work" -max_total_time="$SECS" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
done
