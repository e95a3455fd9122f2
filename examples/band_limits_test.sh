#!/bin/sh
# Reports whose bands can never be placed as designed still end: the only
# band taller than the page prints once, cut at the region's bottom; bands
# asking for more room than the region has go one to a page. --max-pages
# bounds the runs, so that a regression fails instead of printing forever.
# A band's MinHeightLeft keeps it with what follows it.
#   band_limits_test.sh BUILD_EXAMPLES_DIR
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }

"$bin/make_band_project" tall "$work/tall.zef"
"$bin/report_host" "$work/tall.zef" "$work/tall.pdf" --max-pages 50
qpdf --check "$work/tall.pdf" >/dev/null || fail "qpdf --check (tall)"
[ "$(pages "$work/tall.pdf")" = 1 ] || fail "a band taller than the page printed $(pages "$work/tall.pdf") pages, not 1"
pdftotext "$work/tall.pdf" - | grep -q "Band Tall" || fail "the tall band's text is missing"

"$bin/make_band_project" minheight "$work/min.zef"
"$bin/report_host" "$work/min.zef" "$work/min.pdf" --max-pages 50
qpdf --check "$work/min.pdf" >/dev/null || fail "qpdf --check (minheight)"
[ "$(pages "$work/min.pdf")" = 3 ] || fail "three bands with an impossible MinHeightLeft printed $(pages "$work/min.pdf") pages, not 3"
for n in 1 2 3; do
  pdftotext -f $n -l $n "$work/min.pdf" - | grep -q "Band" || fail "page $n holds no band"
done
# A heading that asks for the room of the band under it leaves the first
# page early and opens the second one with that band.
"$bin/make_band_project" keep "$work/keep.zef"
"$bin/report_host" "$work/keep.zef" "$work/keep.pdf" --max-pages 50
qpdf --check "$work/keep.pdf" >/dev/null || fail "qpdf --check (keep)"
[ "$(pages "$work/keep.pdf")" = 2 ] || fail "the kept heading printed $(pages "$work/keep.pdf") pages, not 2"
[ "$(pdftotext -f 1 -l 1 "$work/keep.pdf" - | grep -o 'Band [A-Za-z]*' | tr '\n' ' ')" = "Band Filler " ] ||
  fail "page 1 does not hold the filler alone"
[ "$(pdftotext -f 2 -l 2 "$work/keep.pdf" - | grep -o 'Band [A-Za-z]*' | tr '\n' ' ')" = "Band Heading Band Body " ] ||
  fail "page 2 does not open with the heading and the band under it"
echo "band limits: OK"
