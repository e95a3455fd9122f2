#!/bin/sh
# The text report of 2,000 pages as a whole process (bench/whole/
# text_report_run.cpp: start, report to PDF, exit), RUNS times in turn with
# the one-line Qt program (bench/peers/qt_pdf_line.cpp) as a yardstick of a
# bare Qt start on the machine at that moment. Best and median wall time,
# median CPU time, and the median of each stretch of the run: before main
# (loader, constructors), the application, the units, the report to PDF,
# and from the written PDF to the process's end (freeing, exit).
#   bench/text_report_process.sh [BUILD_DIR] [--runs N] [--pages N] [--also OTHER_BUILD_DIR]
# --also runs another build's program in the same turns.
set -e
cd "$(dirname "$0")/.."
BUILD=build-bench runs=20 pages=2000 also=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --also) also=$2; shift 2 ;;
    *) BUILD=$1; shift ;;
  esac
done
. bench/bench_env.sh
/usr/bin/python3 - "$work" "$runs" "$BUILD" "$also" "$pages" <<'PY'
import os, statistics, subprocess, sys, time
work, runs, build, also, pages = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
cmds = {"qt one line": [build + "/bench/qt_pdf_line", work + "/qt.pdf"],
        "text report": [build + "/bench/text_report_run", work + "/t.pdf", pages]}
if also:
    cmds["text report (also)"] = [also + "/bench/text_report_run", work + "/a.pdf", pages]
wall = {k: [] for k in cmds}
cpu = {k: [] for k in cmds}
parts = {k: [] for k in cmds}
for _ in range(runs):
    for k, cmd in cmds.items():
        t0 = time.monotonic_ns()
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = p.stdout.read()
        _, status, usage = os.wait4(p.pid, 0)
        t1 = time.monotonic_ns()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: " + " ".join(cmd))
        wall[k].append((t1 - t0) / 1e9)
        cpu[k].append(usage.ru_utime + usage.ru_stime)
        for line in out.decode().splitlines():
            if line.startswith("moments "):
                m = [int(x) for x in line.split()[1:]]
                # before main, application, units, report, freeing and exit
                parts[k].append([(m[0] - t0) / 1e9, (m[1] - m[0]) / 1e9, (m[2] - m[1]) / 1e9,
                                 (m[3] - m[2]) / 1e9, (t1 - m[3]) / 1e9])
print("%s pages, %d runs each, in turn" % (pages, runs))
print("%-20s %7s %9s %7s %9s %9s %7s %7s %8s %8s" % ("run", "best s", "median s", "cpu s", "pre-main", "app", "units",
                                                    "report", "end+exit", "sum-med"))
for k in cmds:
    row = "%-20s %7.3f %9.3f %7.3f" % (k, min(wall[k]), statistics.median(wall[k]), statistics.median(cpu[k]))
    if parts[k]:
        med = [statistics.median(col) for col in zip(*parts[k])]
        row += " %9.3f %9.3f %7.3f %7.3f %8.3f %8.3f" % (*med, sum(med))
    print(row)
PY
