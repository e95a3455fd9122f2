#!/bin/sh
# "Orders by country" end to end over ODBC and SQLite: project file -> report
# run -> snapshot -> PDF in one process (report_host), for 10,000, 50,000 and
# 100,000 orders, plain and with the rows' body kept together. Prints the
# process's CPU time (one core) and peak memory.
#   bench/orders_report.sh [BUILD_DIR]   (default build-bench, a Release build)
set -e
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
bin="$BUILD/examples"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cat >"$work/odbcinst.ini" <<INI
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
INI
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
: >"$work/odbc.ini"
printf '%-8s %-6s %7s %9s %9s\n' orders mode pages "cpu s" "peak MB"
for n in 10000 50000 100000; do
  "$bin/make_orders_db" "$n" "$work/o$n.sqlite" >/dev/null
  # StepAPI: the SQLite ODBC driver hands rows over as they are read instead
  # of holding the whole result.
  printf '[o%s]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$n" "$work/o$n.sqlite" >>"$work/odbc.ini"
  for mode in plain keep; do
    opt=""
    [ "$mode" = keep ] && opt="--keep-body-together"
    "$bin/make_orders_project" "$work/p.zef" --sql "o$n" $opt >/dev/null
    python3 - "$bin/report_host" "$work/p.zef" "$work/p.pdf" "$n" "$mode" <<'PY'
import resource, subprocess, sys
prog, zef, pdf, n, mode = sys.argv[1:]
out = subprocess.run([prog, zef, pdf], check=True, capture_output=True, text=True).stdout
r = resource.getrusage(resource.RUSAGE_CHILDREN)
pages = out.split(":")[1].split()[0] if ":" in out else "?"
print(f"{n:<8} {mode:<6} {pages:>7} {r.ru_utime + r.ru_stime:9.2f} {r.ru_maxrss / 1024:9.1f}")
PY
  done
done
