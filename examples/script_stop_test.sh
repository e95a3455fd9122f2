#!/bin/sh
# A report whose event loops without end, run by report_host and stopped by
# SIGINT and by SIGTERM as a status form's Cancel would stop it: the program
# ends with 128 + the signal's number, says why, and leaves no PDF, whole or
# partial.
#   script_stop_test.sh BUILD_EXAMPLES_DIR
set -eu
bin=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 2>/dev/null || true; exit 1; }

"$bin/make_script_project" "$work/endless.zef" --endless
for sig in INT TERM; do
  rm -f "$work/err"
  "$bin/report_host" "$work/endless.zef" "$work/out.pdf" 2>"$work/err" &
  pid=$!
  # The event announces its loop on stderr before it starts looping.
  tries=0
  until grep -q "message: looping" "$work/err" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "report_host ended before the loop ($sig)"
    tries=$((tries + 1))
    [ $tries -le 1200 ] || fail "the loop did not start within two minutes ($sig)"
    sleep 0.1
  done
  kill -s "$sig" "$pid"
  timeout 60 tail --pid="$pid" -f /dev/null || fail "report_host did not stop on SIG$sig"
  rc=0
  wait "$pid" || rc=$?
  pid=
  case $sig in INT) want=130 ;; TERM) want=143 ;; esac
  [ "$rc" -eq "$want" ] || fail "exit code $rc on SIG$sig, $want expected"
  grep -q "stopped by signal" "$work/err" || fail "no word of the stop on SIG$sig"
  [ ! -e "$work/out.pdf" ] || fail "a PDF was written after SIG$sig"
  [ ! -e "$work/out.pdf.part" ] || fail "a partial PDF was left after SIG$sig"
done
echo "script stop: OK"
