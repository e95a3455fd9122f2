#!/bin/sh
# SIGTERM cuts every wait of a report_host run short: the run ends with 143,
# says it was stopped, writes no PDF, and leaves nothing running:
#  - while it waits for a data host that is stopped (SIGSTOP);
#  - while its metafile reader converts a picture of six million points
#    (the reader is killed with it); a reader whose program is killed
#    outright ends too;
#  - while a query of an SQLite file that the run serves itself waits for
#    the lock that another process holds on the file;
#  - while a PostgreSQL server runs its query (through the ODBC driver; the
#    server's query is cancelled). Skipped without a server, except in CI;
#  - while a print job's pages are made for a queue of the local CUPS
#    scheduler (a stopped queue of the test's own, where a job that was sent
#    would stay): no job reaches the queue and the job's file is removed.
#    Skipped without a scheduler, except in CI.
# The bound on each stop (30 s) only guards against a hang: a wait that the
# signal does not reach lasts a minute.
#   run_stop_test.sh BUILD_EXAMPLES_DIR TESTHOST
set -eu
bin=$1 testhost=$2
work=$(mktemp -d)
prefix="zfstop$$_"
started=
pgdb=
psql_() { psql -X -q -v ON_ERROR_STOP=1 -h "$ZF_PG_HOST" -p "$ZF_PG_PORT" -U postgres "$@"; }
queue=
cleanup() {
  [ -n "$queue" ] && lpadmin -x "$queue" >/dev/null 2>&1 || true
  for p in $started; do
    kill -CONT "$p" 2>/dev/null || true
    kill -KILL "$p" 2>/dev/null || true
  done
  [ -n "$pgdb" ] && psql_ -d postgres -c "drop database if exists $pgdb with (force)" >/dev/null 2>&1 || true
  rm -rf "$work"
  rm -f /dev/shm/"$prefix"*
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work"/*.err >&2 2>/dev/null || true; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"

# until_ WHAT COMMAND...: waits (a bounded while) until the command succeeds.
until_() {
  what=$1
  shift
  i=0
  until "$@"; do
    i=$((i + 1)); [ $i -le 1200 ] || fail "$what did not happen within two minutes"; sleep 0.1
  done
}
# stopped NAME PID: sends SIGTERM and checks how the run ended.
stopped() {
  kill -TERM "$2"
  timeout 30 tail --pid="$2" -f /dev/null || fail "$1: the run did not stop within 30 s of SIGTERM"
  rc=0
  wait "$2" || rc=$?
  [ "$rc" -eq 143 ] || fail "$1: exit code $rc, 143 expected"
  grep -q "stopped by signal 15" "$work/$1.err" || fail "$1: no word of the stop"
  [ ! -e "$work/$1.pdf" ] || fail "$1: a PDF was written"
}
readers() { pgrep -P "$1" zefa_metafile || true; }
has_reader() { [ -n "$(readers "$run")" ]; }

# 1. A stopped host.
"$bin/make_orders_db" 50 "$work/orders.sqlite" >/dev/null
"$bin/make_orders_project" "$work/direct.zef" >/dev/null
"$testhost" --prefix "$prefix" --conn "Orders=$work/orders.sqlite:$query" >"$work/host.out" &
host=$!
started="$started $host"
until_ "the host's start" grep -q READY "$work/host.out"
kill -STOP "$host"
"$bin/report_host" "$work/direct.zef" "$work/host.pdf" --prefix "$prefix" >"$work/host.out2" 2>"$work/host.err" &
run=$!
started="$started $run"
# The run waits for the host once it has the shared objects mapped.
until_ "the run's connect" grep -q "/dev/shm/${prefix}hub" "/proc/$run/maps"
stopped host "$run"

# 2. A metafile reader at work, then one whose program is killed.
"$bin/make_line_emf" "$work/lines.emf" 1000 6000
"$bin/make_logo_project" "$work/lines.zef" "$(dirname "$0")/../platform/tests/data/metafiles/logo.wmf" "$work/lines.emf"
"$bin/report_host" "$work/lines.zef" "$work/reader.pdf" >/dev/null 2>"$work/reader.err" &
run=$!
started="$started $run"
until_ "the reader's start" has_reader
reader=$(readers "$run")
stopped reader "$run"
until_ "the reader's end" sh -c "! kill -0 $reader 2>/dev/null"

"$bin/report_host" "$work/lines.zef" "$work/killed.pdf" >/dev/null 2>"$work/killed.err" &
run=$!
started="$started $run"
until_ "the second reader's start" has_reader
reader=$(readers "$run")
kill -KILL "$run"
until_ "the end of the reader of a killed run" sh -c "! kill -0 $reader 2>/dev/null || grep -q '^State:.*Z' /proc/$reader/status"

# 3. A database another process holds locked: the run's query waits for
# the lock.
python3 -c '
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("begin exclusive")
print("LOCKED", flush=True)
time.sleep(600)' "$work/orders.sqlite" >"$work/lock.out" &
locker=$!
started="$started $locker"
until_ "the lock" grep -q LOCKED "$work/lock.out"
"$bin/report_host" "$work/direct.zef" "$work/locked.pdf" --serve "Orders=$work/orders.sqlite:$query" \
  --prefix "${prefix}l" >/dev/null 2>"$work/locked.err" &
run=$!
started="$started $run"
opened() { ls -l "/proc/$run/fd" 2>/dev/null | grep -q "orders.sqlite"; }
until_ "the run's query" opened
stopped locked "$run"
kill "$locker"

# 4. A query the server takes its time over.
if [ -n "${ZF_PG_HOST:-}" ] && [ -n "${ZF_PG_PORT:-}" ]; then
  pgdb="zfstop$$"
  psql_ -d postgres -c "create database $pgdb" >/dev/null
  psql_ -d "$pgdb" -c "create table orders_data (id int, customer text, country text, amount double precision);
    insert into orders_data values (1, 'A', 'X', 1.5);
    create view orders as select d.* from orders_data d, (select pg_sleep(600)) s;" >/dev/null
  cat >"$work/odbcinst.ini" <<INI
[PostgreSQL]
Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so
INI
  cat >"$work/odbc.ini" <<INI
[zf_stop]
Driver=PostgreSQL
Servername=$ZF_PG_HOST
Port=$ZF_PG_PORT
Database=$pgdb
Username=postgres
INI
  "$bin/make_orders_project" "$work/sql.zef" --sql zf_stop >/dev/null
  ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" "$bin/report_host" "$work/sql.zef" "$work/server.pdf" \
    >/dev/null 2>"$work/server.err" &
  run=$!
  started="$started $run"
  sleeping() { [ "$(psql_ -d "$pgdb" -At -c "select count(*) from pg_stat_activity where query like '%orders%' and state = 'active' and pid <> pg_backend_pid()")" != 0 ]; }
  until_ "the server's query" sleeping
  stopped server "$run"
  # The server's query was cancelled, not left to run its ten minutes.
  idle() { ! sleeping; }
  until_ "the cancel of the server's query" idle
elif [ -n "${CI:-}" ]; then
  fail "no PostgreSQL server (ZF_PG_HOST, ZF_PG_PORT); CI needs the PostgreSQL leg"
else
  echo "run_stop: no PostgreSQL server, its leg is skipped"
fi
# 5. A print job.
if lpstat -r 2>/dev/null | grep -q "is running"; then
  queue="zfstop$$"
  lpadmin -p "$queue" -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  cupsdisable "$queue"
  "$bin/make_orders_db" 100000 "$work/many.sqlite" >/dev/null
  mkdir "$work/tmp"
  TMPDIR="$work/tmp" "$bin/report_host" "$work/direct.zef" --print "$queue" \
    --serve "Orders=$work/many.sqlite:$query" --prefix "${prefix}p" >/dev/null 2>"$work/print.err" &
  run=$!
  started="$started $run"
  printing() { ls -l "/proc/$run/fd" 2>/dev/null | grep -q "$work/tmp/zfprint"; }
  until_ "the print job's pages" printing
  stopped print "$run"
  [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] || fail "print: a job reached the queue: $(lpstat -o "$queue")"
  [ -z "$(ls "$work/tmp")" ] || fail "print: the job's file was left: $(ls "$work/tmp")"
elif [ -n "${CI:-}" ]; then
  fail "no CUPS scheduler; CI needs the printing leg"
else
  echo "run_stop: no CUPS scheduler, its leg is skipped"
fi
echo "run stop: OK"
