#!/bin/sh
# Memory and time of a metafile picture in a report, whole processes: the
# logo report (make_logo_project) with an enhanced metafile of N straight
# lines (make_line_emf) written to PDF by report_host; peak resident memory
# and wall time for each N. One line shows what the program costs without
# the picture; the largest count is refused before it is parsed.
#   bench/picture_memory.sh [BUILD_DIR] [LINES ...]
set -e
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
[ $# -gt 0 ] && shift
counts=${*:-1 5000 15000 19000 200000}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '%10s %12s %10s  %s\n' lines "peak (MB)" "wall (s)" picture
for n in $counts; do
  "$BUILD/examples/make_line_emf" "$work/l.emf" "$n"
  "$BUILD/examples/make_logo_project" "$work/l.zef" platform/tests/data/metafiles/logo.wmf "$work/l.emf" >/dev/null
  /usr/bin/time -f '%M %e' -o "$work/time" "$BUILD/examples/report_host" "$work/l.zef" "$work/l.pdf" \
    >/dev/null 2>"$work/err"
  picture=drawn
  grep -q "cannot be shown" "$work/err" && picture=refused
  read -r kb secs <"$work/time"
  printf '%10s %12s %10s  %s\n' "$n" "$((kb / 1024))" "$secs" "$picture"
done
