#!/bin/sh
# The reports the two wizards generate, over 100,000 rows through the ODBC
# driver from SQLite, end to end in one process (report_host): the simple
# table over 100,000 customers, the master/detail report over 10,000
# customers with 100,000 orders. Prints the process's CPU time (one core) and
# peak memory.
#   [ZF_BENCH_WORK=DIR] bench/wizard_reports.sh [BUILD_DIR]   (default build-bench, a Release build)
set -e
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
maker="$BUILD/designer/tools/wizards/wizard_report_maker"
host="$BUILD/examples/report_host"
# ZF_BENCH_WORK names a folder to work in and keep (to profile a run again).
work="${ZF_BENCH_WORK:-$(mktemp -d)}"
[ -n "$ZF_BENCH_WORK" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
db="$work/shop.sqlite"
rm -f "$db"
sqlite3 "$db" <<SQL
create table customer (custno integer primary key, name varchar(30), city varchar(20));
create table orders (orderno integer primary key, custno integer, item varchar(30));
insert into customer with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000)
  select x, 'Customer ' || x, 'City ' || (x % 97) from c;
insert into orders with recursive o(x) as (select 1 union all select x + 1 from o where x < 100000)
  select x, 1 + (x * 7919) % 10000, 'Item ' || x from o;
create index orders_custno on orders(custno);
SQL
cat >"$work/odbcinst.ini" <<INI
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
INI
# StepAPI: the SQLite ODBC driver hands rows over as they are read.
cat >"$work/odbc.ini" <<INI
[zf_shop]
Driver=SQLite3
Database=$db
StepAPI=1
INI
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
printf '%-14s %7s %9s %9s\n' report pages "cpu s" "peak MB"
for kind in simple master-detail; do
  "$maker" "$work/$kind.zef" zf_shop "$kind" >/dev/null
  if [ "$kind" = master-detail ]; then
    # Ten thousand customers carry the hundred thousand orders.
    sqlite3 "$db" "delete from customer where custno > 10000"
  fi
  python3 - "$host" "$work/$kind.zef" "$work/$kind.pdf" "$kind" <<'PY'
import resource, subprocess, sys
prog, zef, pdf, kind = sys.argv[1:]
out = subprocess.run([prog, zef, pdf], check=True, capture_output=True, text=True).stdout
r = resource.getrusage(resource.RUSAGE_CHILDREN)
pages = out.split(":")[1].split()[0] if ":" in out else "?"
print(f"{kind:<14} {pages:>7} {r.ru_utime + r.ru_stime:9.2f} {r.ru_maxrss / 1024:9.1f}")
PY
done
