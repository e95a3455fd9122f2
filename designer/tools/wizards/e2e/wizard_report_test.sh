#!/bin/sh
# The reports the two wizards generate, run end to end over SQLite tables
# through the ODBC driver: the PDF passes qpdf, and the rows pdftotext reads
# back equal what sqlite3 answers for the same queries. Each report is
# printed from the project file the wizard's project was saved to. The
# detail views read every row: the wizard's master/detail link alone makes
# each master print only its own details. The same over the orders data,
# with fields as the driver reports them, and over direct views that the
# printing host serves.
#   wizard_report_test.sh MAKER REPORT_HOST SHOP_SQL MAKE_ORDERS_DB
set -eu
maker=$1 host=$2 sql=$3 make_orders_db=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

db=$work/shop.sqlite
sqlite3 "$db" <"$sql"
cat >"$work/odbcinst.ini" <<INI
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
INI
cat >"$work/odbc.ini" <<INI
[zf_shop]
Driver=SQLite3
Database=$db
[zf_orders]
Driver=SQLite3
Database=$work/orders.sqlite
INI
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
# The ODBC driver manager keeps blocks in libraries it has unloaded by the
# end of the process, which the leak checker cannot name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Text of a PDF with runs of blanks squeezed, empty lines dropped.
text() { pdftotext -layout "$1" - | tr -d '\f' | sed -e 's/^ *//' -e 's/  */ /g' -e 's/ *$//' | grep -v '^$' || true; }

run() {  # kind [dsn [report_host options]]
  kind=$1 dsn=${2:-zf_shop}
  shift; [ $# -eq 0 ] || shift
  "$maker" "$work/$kind.zef" "$dsn" "$kind" >/dev/null || fail "$kind: the wizard's project"
  "$host" "$work/$kind.zef" "$work/$kind.pdf" "$@" >/dev/null || fail "$kind: report run"
  qpdf --check "$work/$kind.pdf" >/dev/null || fail "$kind: qpdf --check"
  text "$work/$kind.pdf" >"$work/$kind.txt"
}

# Simple table: the title, the captions, then every customer row in order.
run simple
{
  echo "Simple Table Report"
  echo "custno name city"
  sqlite3 -separator ' ' "$db" "select custno, name, city from customer order by custno"
} >"$work/simple.want"
diff "$work/simple.want" "$work/simple.txt" >&2 || fail "simple table rows differ from sqlite3"

# Master/detail: each customer under the master captions, then exactly its
# orders as the query with its key gives them.
run master-detail
{
  echo "Master/Detail Report"
  for c in $(sqlite3 "$db" "select custno from customer order by custno"); do
    echo "custno name city"
    sqlite3 -separator ' ' "$db" "select custno, name, city from customer where custno = $c"
    orders=$(sqlite3 -separator ' ' "$db" "select orderno, item from orders where custno = $c order by orderno")
    # The detail captions print above a customer's first order only.
    if [ -n "$orders" ]; then echo "orderno item"; echo "$orders"; fi
  done
} >"$work/md.want"
diff "$work/md.want" "$work/master-detail.txt" >&2 || fail "master/detail rows differ from sqlite3"
# The orders data: the captions (repeated on each page) left out, the rows
# in order; amounts with two decimals and thousands separators.
"$make_orders_db" 400 "$work/orders.sqlite" >/dev/null
odb=$work/orders.sqlite
amount="printf('%,d.%02d', cast(round(amount * 100) as integer) / 100, cast(round(amount * 100) as integer) % 100)"
rows() { grep -v -x -e "$1" -e "$2" ${3:+-e "$3"} "$work/$4.txt" || true; }

run orders-simple zf_orders
sqlite3 -separator ' ' "$odb" "select id, customer, country, $amount from orders order by id" >"$work/os.want"
rows "Simple Table Report" "id customer country amount" "" orders-simple >"$work/os.got"
diff "$work/os.want" "$work/os.got" >&2 || fail "simple table over the orders differs from sqlite3"

# Master/detail: each country with its count of orders (an integer) and
# their sum (formatted as the amounts are), then exactly its orders, so the
# count of rows under each country equals sqlite3's.
total="printf('%,d.%02d', cast(round(sum(amount) * 100) as integer) / 100, cast(round(sum(amount) * 100) as integer) % 100)"
sqlite3 -separator ' ' "$odb" "select country, count(*), $total from orders group by country order by country" \
  >"$work/groups"
while read -r line; do
  echo "$line"
  country=$(printf '%s' "${line% * *}" | sed "s/'/''/g")
  sqlite3 -separator ' ' "$odb" "select id, customer, $amount from orders where country = '$country' order by id"
done <"$work/groups" >"$work/omd.want"
check_md() {  # kind [want groups]
  want=${2:-$work/omd.want} groups=${3:-$work/groups}
  # A master row printed again atop a page its details run onto counts once.
  rows "Master/Detail Report" "country orders total" "id customer amount" "$1" |
    awk -v groups="$groups" 'BEGIN { while ((getline g <groups) > 0) master[g] = 1 }
      master[$0] && $0 == last { next } master[$0] { last = $0 } { print }' >"$work/$1.got"
  diff "$want" "$work/$1.got" >&2 || fail "$1 differs from the database's client"
  # No page ends with a master row (or a caption) without its first detail
  # row under it.
  pdftotext -layout "$work/$1.pdf" - | sed -e 's/^ *//' -e 's/  */ /g' -e 's/ *$//' |
    awk -v groups="$groups" 'BEGIN { while ((getline g <groups) > 0) master[g] = 1; RS = "\f" }
      { n = split($0, l, "\n"); last = ""; for (i = 1; i <= n; ++i) if (l[i] != "") last = l[i]
        if (master[last] || last == "country orders total" || last == "id customer amount") {
          print "page " NR " ends with: " last; bad = 1 } }
      END { exit bad }' >&2 || fail "$1: a master row at a page foot without its first detail row"
}
run orders-master-detail zf_orders
check_md orders-master-detail
run orders-direct-master-detail - --prefix "zfw$$_" \
  --serve "Countries=$odb:select country, count(*) as orders, sum(amount) as total from orders group by country order by country" \
  --serve "Orders=$odb:select id, customer, country, amount from orders order by id"
check_md orders-direct-master-detail

# The same orders in PostgreSQL (when a server runs: scripts/start-postgres.sh
# in ZF_PG_HOST, ZF_PG_PORT), amounts as decimals: the count is a bigint, the
# sum a decimal of no set size.
if [ -n "${ZF_PG_HOST:-}" ] && [ -n "${ZF_PG_PORT:-}" ]; then
  pgdb="zf_wizard_$$"
  psql="psql -X -q -v ON_ERROR_STOP=1 -h $ZF_PG_HOST -p $ZF_PG_PORT -U postgres"
  $psql -d postgres -c "create database $pgdb" >/dev/null || fail "PostgreSQL: create database"
  trap '$psql -d postgres -c "drop database if exists $pgdb" >/dev/null 2>&1; rm -rf "$work"' EXIT
  sqlite3 -csv "$odb" "select id, customer, country, amount from orders" >"$work/orders.csv"
  $psql -d "$pgdb" -c "create table orders (id integer primary key, customer varchar(40), country varchar(40),
    amount numeric(12, 2))" -c "\\copy orders from '$work/orders.csv' csv" >/dev/null || fail "PostgreSQL: load"
  printf '[zf_orders_pg]\nDriver=PostgreSQL\nServername=%s\nPort=%s\nDatabase=%s\nUsername=postgres\n' \
    "$ZF_PG_HOST" "$ZF_PG_PORT" "$pgdb" >>"$work/odbc.ini"
  printf '[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n' >>"$work/odbcinst.ini"
  pgq() { $psql -d "$pgdb" -At -F ' ' -c "$1"; }
  # Decimals print as the back end writes them, the sums as the amounts.
  pgq "select country, count(*), sum(amount) from orders group by country order by country" >"$work/groups.pg"
  while read -r line; do
    echo "$line"
    country=$(printf '%s' "${line% * *}" | sed "s/'/''/g")
    pgq "select id, customer, amount from orders where country = '$country' order by id"
  done <"$work/groups.pg" >"$work/omd.pg.want"
  [ "$(wc -l <"$work/omd.pg.want")" -eq "$(wc -l <"$work/omd.want")" ] || fail "PostgreSQL holds other orders"
  run orders-pg-master-detail zf_orders_pg
  check_md orders-pg-master-detail "$work/omd.pg.want" "$work/groups.pg"
fi
echo "wizard reports match sqlite3 and psql"
