#!/bin/sh
# Start-up, whole processes: the one-row "Orders by country" report
# (report_host, the direct view served in process, and the SQL view through
# the ODBC driver) beside a plain Qt 6
# program writing one line with QPdfWriter (bench/peers/qt_pdf_line.cpp),
# run in turn RUNS times each; best and median wall time, median CPU time
# and the ratios of the medians to the Qt program's. Then what the loader
# does for each: libraries loaded in the whole run (LD_DEBUG=libs) and symbol
# relocations before main and at exit (LD_DEBUG=statistics).
#   bench/startup.sh [BUILD_DIR] [--runs N] [--also OTHER_BUILD_DIR]
# --also runs another build's report_host in the same turns (an older build,
# to compare before and after on the same machine at the same time).
# The work of a run follows the machine's printer set-up: with a print
# scheduler running each report asks it for its printers and its default
# printer's PPD (over the scheduler's local socket; libcups is loaded only
# where its answers could differ, for instance where network printers may be
# discovered), with none libcups is not even loaded. Give figures with the
# set-up they were taken with; to measure without a scheduler on a machine
# that runs one, hide it from the runs:
#   unshare -m -n sh -c 'mount --bind "$(mktemp -d)" /run/cups && bench/startup.sh'
set -e
cd "$(dirname "$0")/.."
BUILD=build-bench runs=30 also=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --also) also=$2; shift 2 ;;
    *) BUILD=$1; shift ;;
  esac
done
. bench/bench_env.sh
"$BUILD/examples/make_orders_project" "$work/direct.zef" >/dev/null
"$BUILD/examples/make_orders_db" 1 "$work/o1.sqlite" >/dev/null
"$BUILD/examples/make_orders_project" "$work/sql.zef" --sql o1 >/dev/null
# The SQL view's data source, as bench/orders_report.sh sets it up.
printf '[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n' >"$work/odbcinst.ini"
printf '[o1]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/o1.sqlite" >"$work/odbc.ini"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
/usr/bin/python3 - "$work" "$runs" "$BUILD" "$also" <<'PY'
import os, re, statistics, subprocess, sys, time
work, runs, build, also = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
query = "Orders=%s/o1.sqlite:SELECT id, customer, country, amount FROM orders ORDER BY country, id" % work
prefix = ["--prefix", "zfstart%d_" % os.getpid()]
cmds = {"qt": [build + "/bench/qt_pdf_line", work + "/qt.pdf"],
        "report": [build + "/examples/report_host", work + "/direct.zef", work + "/r.pdf", "--serve", query] + prefix,
        "report sql": [build + "/examples/report_host", work + "/sql.zef", work + "/s.pdf"] + prefix}
if also:
    cmds["report (also)"] = [also + "/examples/report_host", work + "/direct.zef", work + "/a.pdf",
                             "--serve", query] + prefix
    cmds["report sql (also)"] = [also + "/examples/report_host", work + "/sql.zef", work + "/b.pdf"] + prefix
got = {k: [] for k in cmds}
cpu = {k: [] for k in cmds}
for _ in range(runs):
    for k, cmd in cmds.items():
        t = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: " + " ".join(cmd))
        got[k].append(time.perf_counter() - t)
        cpu[k].append(usage.ru_utime + usage.ru_stime)
med = {k: statistics.median(v) for k, v in got.items()}
mcpu = {k: statistics.median(v) for k, v in cpu.items()}
# On a loaded machine the wall time also counts the waits for a core; the
# CPU time (user + system) is what the process itself costs.
print("%-16s %8s %9s %6s %9s %6s %5s %14s %14s" % ("run", "best s", "median s", "x qt", "cpu s", "x qt", "libs",
                                                   "relocs at load", "relocs at end"))
for k, cmd in cmds.items():
    env = dict(os.environ, LD_DEBUG="statistics")
    err = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    start = re.findall(r"^\s*\d+:\s+number of relocations: (\d+)", err, re.M)
    final = re.findall(r"final number of relocations: (\d+)", err)
    # The libraries the run loads, those it loads itself on the way included
    # (what ldd lists is only what the program names).
    err = subprocess.run(cmd, env=dict(os.environ, LD_DEBUG="libs"), stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    maps = len(set(re.findall(r"calling init: (\S+)", err)))
    print("%-16s %8.3f %9.3f %6.2f %9.3f %6.2f %5d %14s %14s" % (
        k, min(got[k]), med[k], med[k] / med["qt"], mcpu[k], mcpu[k] / mcpu["qt"], maps,
        start[0] if start else "?", final[-1] if final else "?"))
PY
