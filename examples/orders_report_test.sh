#!/bin/sh
# The "Orders by country" report end to end, checked against oracles of
# other programs: sqlite3 sums the groups, pdftotext reads the pages back.
# The same rows are read three ways (an SQL view through the ODBC driver, a
# direct view served by a host process, and a direct view served in
# process), and the three PDFs must read the same. When a PostgreSQL server
# runs (ZF_PG_HOST, ZF_PG_PORT as scripts/start-postgres.sh prints them), the
# same rows loaded into it are read through the ODBC driver too: psql sums
# its groups, and that PDF must read as the SQLite one. Without a server that
# leg is skipped, except in CI.
#   orders_report_test.sh BUILD_EXAMPLES_DIR TESTHOST [ROWS]
set -eu
bin=$1 testhost=$2 rows=${3:-1500}
work=$(mktemp -d)
hostpid=
pgdb=
psql_() { psql -X -q -v ON_ERROR_STOP=1 -h "$ZF_PG_HOST" -p "$ZF_PG_PORT" -U postgres "$@"; }
cleanup() {
  [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null || true
  [ -n "$pgdb" ] && psql_ -d postgres -c "drop database if exists $pgdb" >/dev/null 2>&1 || true
  rm -rf "$work"
  rm -f "/dev/shm/zfe$$d_s_ZEFABUFFER"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"
db=$work/orders.sqlite
"$bin/make_orders_db" "$rows" "$db" >/dev/null

# ODBC configuration of our own, whatever the machine has.
cat >"$work/odbcinst.ini" <<EOF
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
EOF
cat >"$work/odbc.ini" <<EOF
[zf_orders]
Driver=SQLite3
Database=$db
StepAPI=1
EOF

pg=
if [ -n "${ZF_PG_HOST:-}" ] && [ -n "${ZF_PG_PORT:-}" ]; then
  pg=1
elif [ -n "${CI:-}" ]; then
  fail "no PostgreSQL server (ZF_PG_HOST, ZF_PG_PORT); CI needs the PostgreSQL leg"
else
  echo "orders_report: no PostgreSQL server, its leg is skipped"
fi
if [ -n "$pg" ]; then
  # The same rows, copied as sqlite3 prints them (15 significant digits give
  # back the same doubles); text columns as in SQLite, so that the driver
  # serves them as strings alike, and byte order for the countries as SQLite
  # sorts them.
  pgdb=zf_orders_$$
  psql_ -d postgres -c "create database $pgdb template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'" \
    >/dev/null || fail "create database $pgdb"
  sqlite3 -csv "$db" "SELECT id, customer, country, amount FROM orders" >"$work/orders.csv"
  psql_ -d "$pgdb" -c "create table orders (id integer primary key, customer text not null,
    country text not null, amount double precision not null)" \
    -c "\\copy orders from '$work/orders.csv' csv" >/dev/null || fail "loading the rows into PostgreSQL"
  # UseDeclareFetch: the driver fetches through a cursor, block by block,
  # instead of holding the whole result.
  cat >>"$work/odbcinst.ini" <<EOF
[PostgreSQL]
Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so
EOF
  cat >>"$work/odbc.ini" <<EOF
[zf_orders_pg]
Driver=PostgreSQL
Servername=$ZF_PG_HOST
Port=$ZF_PG_PORT
Database=$pgdb
Username=postgres
UseDeclareFetch=1
EOF
fi
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"

"$bin/make_orders_project" "$work/sql.zef" --sql zf_orders >/dev/null
"$bin/make_orders_project" "$work/direct.zef" >/dev/null
[ -z "$pg" ] || "$bin/make_orders_project" "$work/pg.zef" --sql zf_orders_pg >/dev/null

# The ODBC driver manager keeps blocks to the end of the process in
# libraries it has unloaded by then, which the leak checker cannot name to
# suppress; the direct-view runs below keep the check.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$bin/report_host" "$work/sql.zef" "$work/sql.pdf" >/dev/null || fail "SQL-view run"
if [ -n "$pg" ]; then
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$bin/report_host" "$work/pg.zef" "$work/pg.pdf" >/dev/null || fail "PostgreSQL SQL-view run"
fi

# A project that reads its data through a database alone needs none of the
# shared data objects: one planted unusable under its prefix (an empty
# buffer) does not stop it, while a direct-view run meets it and says so.
: >"/dev/shm/zfe$$d_s_ZEFABUFFER"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$bin/report_host" "$work/sql.zef" "$work/sql_noshm.pdf" --prefix "zfe$$d_" >/dev/null ||
  fail "SQL-view run beside an unusable data buffer"
cmp -s "$work/sql.pdf" "$work/sql_noshm.pdf" || fail "SQL-view run beside an unusable data buffer wrote another PDF"
if "$bin/report_host" "$work/direct.zef" "$work/noshm.pdf" --prefix "zfe$$d_" --serve "Orders=$db:$query" \
  >/dev/null 2>"$work/noshm.err"; then
  fail "a direct-view run used an unusable data buffer"
fi
grep -q "Data Communication System buffer" "$work/noshm.err" || fail "the direct-view run named no buffer: $(cat "$work/noshm.err")"
rm -f "/dev/shm/zfe$$d_s_ZEFABUFFER"
"$bin/report_host" "$work/direct.zef" "$work/inproc.pdf" --prefix "zfe$$i_" \
  --serve "Orders=$db:$query" >/dev/null || fail "in-process run"

"$testhost" --prefix "zfe$$o_" --conn "Orders=$db:$query" >"$work/host.out" &
hostpid=$!
i=0
until grep -q READY "$work/host.out" 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "the test host did not start"; sleep 0.1
done
"$bin/report_host" "$work/direct.zef" "$work/outproc.pdf" --prefix "zfe$$o_" >/dev/null || fail "host-process run"
kill "$hostpid"; wait "$hostpid" 2>/dev/null || true; hostpid=

for f in sql inproc outproc ${pg:+pg}; do
  qpdf --check "$work/$f.pdf" >/dev/null || fail "qpdf --check $f.pdf"
  pdftotext -layout "$work/$f.pdf" "$work/$f.txt"
done
cmp -s "$work/sql.txt" "$work/inproc.txt" || fail "SQL view and in-process direct view read differently"
cmp -s "$work/sql.txt" "$work/outproc.txt" || fail "SQL view and host-process direct view read differently"
if [ -n "$pg" ]; then
  cmp -s "$work/sql.txt" "$work/pg.txt" || fail "the SQLite and PostgreSQL SQL views read differently"
fi

pdftotext -bbox "$work/sql.pdf" "$work/sql.html"
sqlite3 -separator '|' "$db" \
  "SELECT country, printf('%.2f', sum(cast(round(amount * 100) AS integer)) / 100.0) FROM orders
   GROUP BY country ORDER BY country" >"$work/sums.txt"
sqlite3 "$db" "SELECT printf('%.2f', sum(cast(round(amount * 100) AS integer)) / 100.0) FROM orders" \
  >"$work/total.txt"
sqlite3 -separator '|' "$db" "SELECT id, country FROM orders ORDER BY country, id" >"$work/ids.txt"
if [ -n "$pg" ]; then
  # psql's own sums to the cent; the PostgreSQL PDF reads as the SQLite one,
  # whose footers are checked against SQLite's sums below.
  cents="to_char(sum(round(amount::numeric * 100)) / 100, 'FM999999999990.00')"
  psql_ -d "$pgdb" -At -F '|' -c "select country, $cents from orders group by country order by country" \
    >"$work/pg_sums.txt" || fail "psql group sums"
  psql_ -d "$pgdb" -At -c "select $cents from orders" >"$work/pg_total.txt" || fail "psql grand total"
  cmp -s "$work/sums.txt" "$work/pg_sums.txt" || fail "psql's group sums differ from SQLite's"
  cmp -s "$work/total.txt" "$work/pg_total.txt" || fail "psql's grand total differs from SQLite's"
fi

python3 - "$work" <<'PY' || fail "the report does not match the data"
import re, sys
work = sys.argv[1]
pages = open(f"{work}/sql.txt").read().split("\f")
if pages and not pages[-1].strip():
    pages.pop()
errors = []
want_sums = [tuple(l.split("|")) for l in open(f"{work}/sums.txt").read().splitlines()]
want_total = open(f"{work}/total.txt").read().strip()
want_rows = [tuple(l.split("|")) for l in open(f"{work}/ids.txt").read().splitlines()]

row_re = re.compile(r"^\s*(\d+)\s{2,}(Customer \d+)\s{2,}(.+?)\s{2,}(\d+\.\d\d)\s*$")
footer_re = re.compile(r"^\s*Total (.+?)\s+(\d+\.\d\d)\s*$")
rows, sums, totals, current = [], [], [], None
for n, page in enumerate(pages, 1):
    if not re.search(rf"\bPage {n}\s*$", page, re.M):
        errors.append(f"page {n} has no 'Page {n}'")
    for line in page.splitlines():
        m = re.match(r"^\s*Country: (.+?)\s*$", line)
        if m:
            current = m.group(1)
            continue
        m = row_re.match(line)
        if m:
            if m.group(3) != current:
                errors.append(f"id {m.group(1)} of {m.group(3)} printed under {current}")
            rows.append((m.group(1), m.group(3)))
            continue
        m = footer_re.match(line)
        if m:
            sums.append((m.group(1), m.group(2)))
            continue
        m = re.match(r"^\s*Grand total\s+(\d+\.\d\d)\s*$", line)
        if m:
            totals.append(m.group(1))
if rows != want_rows:
    errors.append(f"{len(rows)} rows printed, {len(want_rows)} in the data, or not in order")
if sums != want_sums:
    diff = [(a, b) for a, b in zip(sums, want_sums) if a != b][:3]
    errors.append(f"{len(sums)} group footers for {len(want_sums)} countries; first differences {diff}")
if totals != [want_total]:
    errors.append(f"grand totals {totals}, the data's {want_total}")

# Every word inside the body region (10 mm margins on A4), and every
# "Page N" set flush right at the region's right edge.
mm = 72 / 25.4
bottom, right = (297 - 10) * mm, (210 - 10) * mm
html = open(f"{work}/sql.html").read()
word_re = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')
for n, page in enumerate(re.findall(r"<page .*?</page>", html, re.S), 1):
    words = [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in word_re.findall(page)]
    low = [w for w in words if w[3] > bottom + 0.5]
    if low:
        errors.append(f"page {n}: {low[0][4]!r} below the region")
    numbers = [w for i, w in enumerate(words) if w[4] == str(n) and i and words[i - 1][4] == "Page"]
    if not numbers or abs(numbers[0][2] - right) > 1.5:
        errors.append(f"page {n}: 'Page {n}' not flush right")
# No page ends early: the room left under a page's last block is less than
# the block that opens the next page. A block's kind shows in its first
# word; its top is its text's top (the grand total's text sits half a line
# down its band). A country's header needs room for itself and two rows
# under it, and never ends a page.
line = 4.5 * mm
height = {"Country:": line, "Total": 1.5 * line, "Grand": 2 * line}
needs = {"Country:": 3 * line}
offset = {"Grand": 0.5 * line}
blocks = []
for page in re.findall(r"<page .*?</page>", html, re.S):
    rows_ = {}
    for a, b, c, d, w in word_re.findall(page):
        rows_.setdefault(round(float(b), 1), []).append((float(a), w))
    body = [(y, sorted(ws)[0][1]) for y, ws in sorted(rows_.items())][2:]  # past title and captions
    blocks.append(body)
for n in range(len(blocks) - 1):
    if not blocks[n] or not blocks[n + 1]:
        errors.append(f"page {n + 1} or {n + 2} has no body")
        continue
    y, first = blocks[n][-1]
    if first == "Country:":
        errors.append(f"page {n + 1} ends with a country's header")
    end = y - offset.get(first, 0) + height.get(first, line)
    opener = blocks[n + 1][0][1]
    if bottom - end >= needs.get(opener, height.get(opener, line)) - 0.5:
        errors.append(f"page {n + 1} ends {bottom - end:.1f} pt early before a {opener!r} block")
for e in errors[:10]:
    print(e)
sys.exit(1 if errors else 0)
PY
echo "orders report OK"
