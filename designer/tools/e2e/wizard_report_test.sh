#!/bin/sh
# The reports the two wizards generate, run end to end over SQLite tables
# through the ODBC driver: the PDF passes qpdf, and the rows pdftotext reads
# back equal what sqlite3 answers for the same queries. Each report is
# printed from the project file the wizard's project was saved to.
#   wizard_report_test.sh MAKER REPORT_HOST SHOP_SQL
set -eu
maker=$1 host=$2 sql=$3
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
INI
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
# The ODBC driver manager keeps blocks in libraries it has unloaded by the
# end of the process, which the leak checker cannot name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Text of a PDF with runs of blanks squeezed, empty lines dropped.
text() { pdftotext -layout "$1" - | tr -d '\f' | sed -e 's/^ *//' -e 's/  */ /g' -e 's/ *$//' | grep -v '^$' || true; }

run() {  # kind
  "$maker" "$work/$1.zef" zf_shop "$1" >/dev/null || fail "$1: the wizard's project"
  "$host" "$work/$1.zef" "$work/$1.pdf" >/dev/null || fail "$1: report run"
  qpdf --check "$work/$1.pdf" >/dev/null || fail "$1: qpdf --check"
  text "$work/$1.pdf" >"$work/$1.txt"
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
echo "wizard reports match sqlite3"
