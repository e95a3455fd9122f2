#!/bin/sh
# A metafile of 200,000 lines (3.2 MB) in a report: the run ends well, the
# picture is drawn or refused with a message that says why (never a silent
# blank), and the PDF is whole. Its time and memory are figures for the
# benchmarks; here only a bound against a hang.
#   large_picture_test.sh BUILD_EXAMPLES_DIR METAFILE_DIR
set -eu
bin=$1 logos=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 2>/dev/null || true; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$bin/make_line_emf" "$work/lines.emf" 200000
"$bin/make_logo_project" "$work/lines.zef" "$logos/logo.wmf" "$work/lines.emf"
timeout 300 "$bin/report_host" "$work/lines.zef" "$work/lines.pdf" >"$work/out" 2>"$work/err" || fail "the run failed"
qpdf --check "$work/lines.pdf" >/dev/null 2>&1 || fail "the PDF is not whole"
images=$(pdfimages -list "$work/lines.pdf" | awk 'NR > 2' | wc -l)
case $images in
  2) ;;  # drawn
  1) grep -q "message: The picture of .* cannot be shown: .*too \(many\|large\)" "$work/err" || fail "refused without a reason" ;;
  *) fail "$images images in the PDF" ;;
esac
echo "large picture: OK"
