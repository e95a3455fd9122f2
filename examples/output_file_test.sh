#!/bin/sh
# The PDF of a run is written into a temporary file of its own beside the
# target and takes the target's name only when whole:
#  - two runs writing one file at once both end well and leave one whole
#    PDF (never a mix of the two);
#  - a symbolic link planted under the name an older build wrote through
#    (OUTPUT.part) is neither followed nor touched, and no temporary is left.
#   output_file_test.sh BUILD_EXAMPLES_DIR
set -eu
bin=$1
work=$(mktemp -d)
pids=
trap 'for p in $pids; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work"/*.err >&2 2>/dev/null || true; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"
"$bin/make_orders_project" "$work/orders.zef" >/dev/null
"$bin/make_orders_db" 3000 "$work/long.sqlite" >/dev/null
"$bin/make_orders_db" 40 "$work/short.sqlite" >/dev/null

# Two runs of different lengths, one target.
"$bin/report_host" "$work/orders.zef" "$work/out.pdf" --serve "Orders=$work/long.sqlite:$query" \
  >"$work/long.out" 2>"$work/long.err" &
long=$!
"$bin/report_host" "$work/orders.zef" "$work/out.pdf" --serve "Orders=$work/short.sqlite:$query" \
  >"$work/short.out" 2>"$work/short.err" &
short=$!
pids="$long $short"
wait "$long" || fail "the long run failed"
wait "$short" || fail "the short run failed"
pids=
qpdf --check "$work/out.pdf" >/dev/null 2>&1 || fail "the shared file is not a whole PDF"
pages=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ {print $2}')
cat "$work/long.out" "$work/short.out" | grep -q ": $pages page(s) written" ||
  fail "the shared file has $pages pages, as neither run: $(cat "$work/long.out" "$work/short.out")"
[ -z "$(ls -A "$work" | grep '^\.')" ] || fail "temporaries left: $(ls -A "$work")"

# A planted link.
echo "keep me" >"$work/victim"
ln -s "$work/victim" "$work/linked.pdf.part"
"$bin/report_host" "$work/orders.zef" "$work/linked.pdf" --serve "Orders=$work/short.sqlite:$query" >"$work/link.out" 2>"$work/link.err" ||
  fail "the run beside a planted link failed"
[ "$(cat "$work/victim")" = "keep me" ] || fail "the link's target was written"
[ -L "$work/linked.pdf.part" ] || fail "the planted link was replaced"
qpdf --check "$work/linked.pdf" >/dev/null 2>&1 || fail "linked.pdf is not a whole PDF"
echo "output file: OK"
