#!/bin/bash
# Whether a benchmark's instruction count depends on where its memory lies:
# each named benchmark of a program run RUNS times under callgrind (one
# iteration each), every run with its memory placed differently: the
# environment's size and the program name's length (which move the stack),
# the heap's settings (GLIBC_TUNABLES: mmap threshold, top pad, one arena)
# and the lowest address valgrind maps at. Prints the count of each run,
# then per benchmark the lowest, the highest and their difference. A
# difference beyond the start-up's few allocations means a path that takes
# another way by address: compare the two runs' profiles (kept in the work
# folder, with --dump-instr=yes) function by function with
# callgrind_annotate.
#   bench/callgrind_spread.sh [--build DIR] [--runs N] [--jobs J] PROGRAM BENCHMARK...
# e.g. bench/callgrind_spread.sh bench_script_compile BM_ShapeCalls BM_CompiledCurrencyTotals
set -e
cd "$(dirname "$0")/.."
BUILD=build-bench runs=8 jobs=2
while [ $# -gt 0 ]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--build DIR] [--runs N] [--jobs J] PROGRAM BENCHMARK..." >&2; exit 2; }
program=$(realpath "$BUILD/bench/$1")
shift
[ -x "$program" ] || { echo "no program $program" >&2; exit 2; }
work=$(mktemp -d)
echo "profiles in $work"

# One run: benchmark $1, run number $2.
one() {
  local name=$1 i=$2 pad tunables link
  pad=$(head -c $((i * 613 % 6000 + 1)) /dev/zero | tr '\0' x)
  case $((i % 4)) in
    0) tunables= ;;
    1) tunables=glibc.malloc.mmap_threshold=$((65536 + i * 4096)) ;;
    2) tunables=glibc.malloc.top_pad=$((i * 12288)) ;;
    3) tunables=glibc.malloc.arena_max=1 ;;
  esac
  link=$work/p$(head -c $((i * 7 % 50)) /dev/zero | tr '\0' p)
  ln -sf "$program" "$link"
  env PAD="$pad" GLIBC_TUNABLES="$tunables" \
    valgrind --tool=callgrind --dump-instr=yes --aspace-minaddr=$(printf '0x%x' $((0x100000000 + i * 0x3371000))) \
    --callgrind-out-file="$work/$name.$i.out" "$link" --benchmark_filter="^$name\$" --benchmark_min_time=0.001 \
    >/dev/null 2>"$work/$name.$i.err"
  echo "$name $i $(sed -n 's/^totals: //p' "$work/$name.$i.out")"
}
export -f one
export work program
for name in "$@"; do
  for i in $(seq 1 "$runs"); do echo "$name $i"; done
done | xargs -P "$jobs" -n 2 bash -c 'one "$@"' _ | sort -k1,1 -k2,2n | tee "$work/counts"
awk '{ if (!($1 in lo) || $3 < lo[$1]) lo[$1] = $3; if ($3 > hi[$1]) hi[$1] = $3 }
     END { for (n in lo) printf "%s: lowest %d, highest %d, difference %d (%.3f %%)\n", n, lo[n], hi[n], hi[n] - lo[n], 100 * (hi[n] - lo[n]) / lo[n] }' \
  "$work/counts"
