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

# Master/detail: each country with its count of orders, then exactly its
# orders, so the count of rows under each country equals sqlite3's.
sqlite3 -separator ' ' "$odb" "select country, count(*) from orders group by country order by country" >"$work/groups"
while read -r line; do
  echo "$line"
  country=$(printf '%s' "${line% *}" | sed "s/'/''/g")
  sqlite3 -separator ' ' "$odb" "select id, customer, $amount from orders where country = '$country' order by id"
done <"$work/groups" >"$work/omd.want"
check_md() {  # kind
  # A master row printed again atop a page its details run onto counts once.
  rows "Master/Detail Report" "country orders" "id customer amount" "$1" |
    awk -v groups="$work/groups" 'BEGIN { while ((getline g <groups) > 0) master[g] = 1 }
      master[$0] && $0 == last { next } master[$0] { last = $0 } { print }' >"$work/$1.got"
  diff "$work/omd.want" "$work/$1.got" >&2 || fail "$1 differs from sqlite3"
}
run orders-master-detail zf_orders
check_md orders-master-detail
run orders-direct-master-detail - --prefix "zfw$$_" \
  --serve "Countries=$odb:select country, count(*) as orders from orders group by country order by country" \
  --serve "Orders=$odb:select id, customer, country, amount from orders order by id"
check_md orders-direct-master-detail
echo "wizard reports match sqlite3"
