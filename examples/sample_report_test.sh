#!/bin/sh
# The sample project end to end: the committed .zef is exactly what
# make_sample_project writes; report_host runs it to a PDF that qpdf accepts,
# with each text on its page at its Left and Top, "Page 2 of 3" on page 2 and
# the relative page restarted at 5 on page 2 (6 on page 3).
#   sample_report_test.sh BUILD_EXAMPLES_DIR SOURCE_EXAMPLES_DIR
set -eu
bin=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$bin/make_sample_project" "$work/made.zef"
cmp "$work/made.zef" "$src/sample/sample_report.zef" || fail "examples/sample/sample_report.zef is not what make_sample_project writes"

"$bin/report_host" "$src/sample/sample_report.zef" "$work/sample.pdf"
qpdf --check "$work/sample.pdf" >/dev/null || fail "qpdf --check"
[ "$(pdfinfo "$work/sample.pdf" | awk '/^Pages:/ {print $2}')" = 3 ] || fail "not 3 pages"

for n in 1 2 3; do
  text=$(pdftotext -layout -f $n -l $n "$work/sample.pdf" -)
  echo "$text" | grep -q "Sample report, part $n" || fail "heading $n not on page $n"
  echo "$text" | grep -q "Page $n of 3" || fail "no \"Page $n of 3\" on page $n"
done
pdftotext -f 2 -l 2 "$work/sample.pdf" - | grep -q "Sheet 5" || fail "relative page is not 5 on page 2"
pdftotext -f 3 -l 3 "$work/sample.pdf" - | grep -q "Sheet 6" || fail "relative page is not 6 on page 3"
pdftotext -f 1 -l 1 "$work/sample.pdf" - | grep -q "Sheet 1" || fail "relative page is not 1 on page 1"

# Body2 at Left 1, Top 3 inches; PageNo3 at Left 1, Top 10; Relative3 at Left 5.
word() { # page word -> "xMin yMin"
  pdftotext -bbox -f "$1" -l "$1" "$work/sample.pdf" - |
    sed -n "s/.*xMin=\"\([0-9.]*\)\" yMin=\"\([0-9.]*\)\".*>$2<.*/\1 \2/p" | head -n 1
}
near() { # value expected tolerance
  awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'
}
set -- $(word 2 The); near "$1" 72 1 && near "$2" 216 2 || fail "Body2 at $1,$2 not at 72,216 pt"
set -- $(word 3 Page); near "$1" 72 1 && near "$2" 720 3 || fail "PageNo3 at $1,$2 not at 72,720 pt"
set -- $(word 3 Sheet); near "$1" 360 1 && near "$2" 720 3 || fail "Relative3 at $1,$2 not at 360,720 pt"

# A damaged project file gives a clear error and no PDF.
head -c 100 "$src/sample/sample_report.zef" > "$work/cut.zef"
if "$bin/report_host" "$work/cut.zef" "$work/cut.pdf" 2>"$work/err"; then fail "a cut file ran"; fi
grep -q "error:" "$work/err" || fail "no error message for a cut file"
[ ! -e "$work/cut.pdf" ] || fail "a cut file left a PDF"
echo "sample report: OK"
