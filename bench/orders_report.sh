#!/bin/sh
# "Orders by country" end to end: project file -> report run -> snapshot ->
# PDF in one process (report_host), through the SQL view on the ODBC driver
# ("sql") and through the direct view served in process ("direct"), side by
# side with ReportLab's canvas drawing the same page layout from the same
# file (bench/orders_report_reportlab.py, "reportlab"), and the ODBC driver
# alone fetching the SQL view's rows ("driver", bench/peers/odbc_fetch.cpp).
# The runs of one size alternate between these, RUNS times; each line gives
# the best and the median wall time, the least CPU time (user + system: on a busy machine the
# wall time also counts the waits for the core) and the highest peak
# memory. The one-row report is the start-up figure.
#   bench/orders_report.sh [BUILD_DIR] [--runs N] [--cpu N] [--sizes "1 10000 ..."] [--keep]
#                          [--also OTHER_BUILD_DIR]
# BUILD_DIR defaults to build-bench (a Release build). --cpu pins every run
# to that core (taskset). --also runs another build's report_host on the SQL
# view in the same turns ("sql (also)": an older build, to compare before and
# after on the same machine at the same time; the two PDFs are compared).
# --keep-body-together runs are not made here.
set -e
cd "$(dirname "$0")/.."
BUILD=build-bench
runs=3 cpu= sizes="1 10000 100000 1000000" also=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --also) also=$2; shift 2 ;;
    *) BUILD=$1; shift ;;
  esac
done
bin="$BUILD/examples"
# ReportLab comes from the system's Python (python3-reportlab).
py=/usr/bin/python3
"$py" -c 'import reportlab' 2>/dev/null || ./scripts/install-deps.sh python3-reportlab >/dev/null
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
query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"
"$bin/make_orders_project" "$work/direct.zef" >/dev/null
for n in $sizes; do
  "$bin/make_orders_db" "$n" "$work/o$n.sqlite" >/dev/null
  # StepAPI: the SQLite ODBC driver hands rows over as they are read instead
  # of holding the whole result.
  printf '[o%s]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$n" "$work/o$n.sqlite" >>"$work/odbc.ini"
  "$bin/make_orders_project" "$work/sql$n.zef" --sql "o$n" >/dev/null
done
"$py" - "$bin/report_host" "$work" "$runs" "$cpu" "$query" bench/orders_report_reportlab.py "$also" $sizes <<'PY'
import os, statistics, subprocess, sys, time
host, work, runs, cpu, query, rl, also = sys.argv[1:8]
sizes = sys.argv[8:]
pin = ["taskset", "-c", cpu] if cpu else []

def run(cmd):
    with open(work + "/out.txt", "w+b") as out, open(work + "/err.txt", "w+b") as err:
        t = time.perf_counter()
        p = subprocess.Popen(pin + cmd, stdout=out, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if p.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(cmd), err.read().decode()))
        text = out.read().decode()
    pages = text.split(":")[-1].split()[0] if "page" in text else "?"
    return wall, usage.ru_maxrss / 1024, pages, usage.ru_utime + usage.ru_stime

print("%-8s %-9s %6s %9s %9s %9s %8s" % ("orders", "run", "pages", "best s", "median s", "cpu s", "peak MB"))
for n in sizes:
    db = "%s/o%s.sqlite" % (work, n)
    # Shared data objects of their own: runs of other programs on the
    # machine neither meet these connections nor disturb them.
    prefix = ["--prefix", "zfbench%d_" % os.getpid()]
    cmds = {
        "sql": [host, "%s/sql%s.zef" % (work, n), work + "/sql.pdf"] + prefix,
        "sql (also)": [also + "/examples/report_host", "%s/sql%s.zef" % (work, n), work + "/also.pdf"] + prefix,
        "direct": [host, work + "/direct.zef", work + "/direct.pdf", "--serve", "Orders=%s:%s" % (db, query)] + prefix,
        "reportlab": ["/usr/bin/python3", rl, db, work + "/rl.pdf"],
        # The ODBC driver alone fetching the SQL view's rows.
        "driver": [os.path.dirname(host) + "/../bench/odbc_fetch", "o%s" % n, query],
    }
    if not also:
        del cmds["sql (also)"]
    got = {k: [] for k in cmds}
    for _ in range(int(runs)):
        for k, cmd in cmds.items():
            got[k].append(run(cmd))
    for k, r in got.items():
        walls = [x[0] for x in r]
        print("%-8s %-9s %6s %9.3f %9.3f %9.3f %8.1f" % (n, k, r[0][2], min(walls), statistics.median(walls),
                                                         min(x[3] for x in r), max(x[1] for x in r)))
    if also:
        same = open(work + "/sql.pdf", "rb").read() == open(work + "/also.pdf", "rb").read()
        print("%-8s sql and sql (also): %s" % (n, "the same PDF" if same else "PDFs DIFFER"))
    sys.stdout.flush()
PY
