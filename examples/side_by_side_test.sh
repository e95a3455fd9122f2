#!/bin/sh
# Reports of one user running side by side, as real processes sharing one
# set of data objects (a prefix of this test's own):
#  - one long run reading a host process (it holds the data connections
#    while it reads) and, beside it, short runs that read no host of another
#    process (a direct view served in their own process, an SQL view): none
#    of them waits, every PDF is whole;
#  - a short run on the same host started beside the long one waits its
#    turn and prints;
#  - a holder of the data connections that is stopped: a run that needs them
#    gives up in bounded time, naming the process, never "Stream read
#    error"; a run that does not need them prints meanwhile;
#  - that holder killed: the next run takes the connections over and prints,
#    and a run after it again (no run removes the host's objects).
# Everything started here is stopped here; only this prefix's objects are removed.
#   side_by_side_test.sh BUILD_EXAMPLES_DIR TESTHOST
set -eu
bin=$1 testhost=$2
work=$(mktemp -d)
prefix="zfs$$_"
started=
cleanup() {
  for p in $started; do
    kill -CONT "$p" 2>/dev/null || true
    kill -KILL "$p" 2>/dev/null || true
  done
  rm -rf "$work"
  rm -f /dev/shm/"$prefix"*
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"
"$bin/make_orders_db" 600 "$work/long.sqlite" >/dev/null
"$bin/make_orders_db" 300 "$work/short.sqlite" >/dev/null
"$bin/make_orders_project" "$work/direct.zef" >/dev/null
"$bin/make_orders_project" "$work/sql.zef" --sql zf_short >/dev/null
cat >"$work/odbcinst.ini" <<INI
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
INI
cat >"$work/odbc.ini" <<INI
[zf_short]
Driver=SQLite3
Database=$work/short.sqlite
StepAPI=1
INI
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"

# host NAME ARGS...: starts the test host, waits for READY; its pid in $hostpid.
host() {
  out=$work/$1.out
  shift
  "$testhost" --prefix "$prefix" "$@" >"$out" &
  hostpid=$!
  started="$started $hostpid"
  i=0
  until grep -q READY "$out" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 300 ] || fail "the test host did not start"; sleep 0.1
  done
}
# run NAME PROJECT ARGS...: one report_host run in the background; pid in $runpid.
run() {
  name=$1 project=$2
  shift 2
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$bin/report_host" "$work/$project.zef" "$work/$name.pdf" --prefix "$prefix" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  runpid=$!
  started="$started $runpid"
}
whole() {
  qpdf --check "$work/$1.pdf" >/dev/null 2>&1 || fail "$1.pdf is not whole: $(cat "$work/$1.err")"
  pdftotext -layout "$work/$1.pdf" "$work/$1.txt"
}

# 1. Six short runs beside one long one.
# Each answer of this host takes 30 ms and, as a host of an older build, it
# answers a row per request: the long run lasts some 20 seconds.
host host1 --delay-ms 30 --no-row-blocks --conn "Orders=$work/long.sqlite:$query"
run long direct
long=$runpid
shorts=
for n in 1 2 3; do
  run "inproc$n" direct --serve "Orders=$work/short.sqlite:$query"
  shorts="$shorts $runpid"
  run "sql$n" sql
  shorts="$shorts $runpid"
done
for p in $shorts; do wait "$p" || fail "a short run failed: $(cat "$work"/*.err)"; done
kill -0 "$long" 2>/dev/null || fail "the long run ended before the short ones: they may have waited for it"
run same direct
same=$runpid
wait "$long" || fail "the long run failed: $(cat "$work/long.err")"
wait "$same" || fail "the run on the same host failed: $(cat "$work/same.err")"
for f in long same inproc1 inproc2 inproc3 sql1 sql2 sql3; do whole $f; done
for f in inproc2 inproc3 sql1 sql2 sql3; do
  cmp -s "$work/inproc1.txt" "$work/$f.txt" || fail "$f.pdf reads differently from inproc1.pdf"
done
cmp -s "$work/long.txt" "$work/same.txt" || fail "the two runs on the host read differently"
grep -q "Grand total" "$work/long.txt" || fail "the long run's PDF has no grand total"
kill "$hostpid"; wait "$hostpid" 2>/dev/null || true

# 2. A stopped holder.
host holder --hold-controller --conn "Orders=$work/short.sqlite:$query"
holder=$hostpid
grep -q HOLDING "$work/holder.out" || fail "the holder does not hold the data connections"
kill -STOP "$holder"
run blocked direct
blocked=$runpid
run free direct --serve "Orders=$work/short.sqlite:$query"
wait "$runpid" || fail "a run needing no host waited for the stopped holder: $(cat "$work/free.err")"
whole free
if wait "$blocked"; then fail "a run needing the held connections printed"; fi
grep -q "Another report is using the data connections (process $holder holds them and is stopped)" \
  "$work/blocked.err" || fail "the stopped holder is not named: $(cat "$work/blocked.err")"
if grep -q "Stream read error" "$work/blocked.err"; then fail "a stream read error was reported"; fi

# 3. The holder killed: its connections are taken over.
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
host host2 --conn "Orders=$work/short.sqlite:$query"
for n in 1 2; do
  run "after$n" direct
  wait "$runpid" || fail "a run after the holder was killed failed: $(cat "$work/after$n.err")"
  whole "after$n"
  cmp -s "$work/inproc1.txt" "$work/after$n.txt" || fail "after$n.pdf reads differently from inproc1.pdf"
done
echo "side by side OK"
