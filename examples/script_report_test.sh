#!/bin/sh
# A project whose events are scripts, compiled and saved by
# make_script_project, run by report_host to a PDF: the event that hides a
# text and the one that changes a text show in the printed words, and the
# same project without events prints all its texts as designed.
#   script_report_test.sh BUILD_EXAMPLES_DIR
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for kind in events plain; do
  flag=
  [ $kind = plain ] && flag=--no-events
  "$bin/make_script_project" "$work/$kind.zef" $flag
  "$bin/report_host" "$work/$kind.zef" "$work/$kind.pdf"
  qpdf --check "$work/$kind.pdf" >/dev/null || fail "qpdf --check $kind"
  pdftotext "$work/$kind.pdf" "$work/$kind.txt"
done

grep -q "Hidden by its event" "$work/plain.txt" || fail "the text without its event is missing"
! grep -q "Hidden by its event" "$work/events.txt" || fail "Self.Hide; left the text printed"
grep -q "Hello from the report!" "$work/events.txt" || fail "the string event did not add its \"!\""
grep -q "Hello from the report" "$work/plain.txt" || fail "the greeting without its event is missing"
! grep -q "Hello from the report!" "$work/plain.txt" || fail "the greeting changed without its event"
for kind in events plain; do
  grep -q "Printed as designed" "$work/$kind.txt" || fail "the plain text is missing ($kind)"
done
echo "script report: OK"
