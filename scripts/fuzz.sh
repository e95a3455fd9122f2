#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer and runs each for a while
# (seconds per target: first argument, default 60) on a copy of its corpus.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh clang libclang-rt-14-dev
export QT_QPA_PLATFORM=offscreen
SECS="${1:-60}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZF_SANITIZE=ON -DZF_FUZZ=ON -DZF_TESTS=OFF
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
