#!/bin/sh
# The "Orders by country" report through its direct data view, whole
# processes, three ways side by side:
#   serve   report_host --serve: the rows come from a host object in process;
#   blocks  zefa_testhost serves the rows from another process, a block of
#           rows per request;
#   single  the same host refusing blocks, as a host of an older build: a
#           request per row.
# Each runs idle, then with a busy loop pinned beside each process (the host
# and the report on cores of their own, a loop spinning on each of those
# cores). Each line gives the best and the median wall time, the least CPU
# time of the report process and of the host (user + system), and the
# context switches of both (voluntary + involuntary, as /usr/bin/time -v
# counts them), and whether the PDF equals the in-process one byte for byte.
#   bench/cross_process_view.sh [BUILD_DIR] [--rows N] [--single-rows N] [--runs N] [--cores "A B"]
# BUILD_DIR defaults to build-bench (a Release build). --single-rows sets the
# rows of the request-per-row runs (default: --rows); on a busy machine they
# take minutes at 100,000 rows. --cores names the two cores used for pinning
# (default "2 3").
set -e
cd "$(dirname "$0")/.."
BUILD=build-bench
rows=100000 single= runs=3 cores="2 3"
while [ $# -gt 0 ]; do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --single-rows) single=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    *) BUILD=$1; shift ;;
  esac
done
[ -n "$single" ] || single=$rows
bin="$BUILD/examples"
host="$BUILD/runtime/data/host/zefa_testhost"
. bench/bench_env.sh
"$bin/make_orders_project" "$work/direct.zef" >/dev/null
for n in $rows $single; do
  [ -f "$work/o$n.sqlite" ] || "$bin/make_orders_db" "$n" "$work/o$n.sqlite" >/dev/null
done
query="SELECT id, customer, country, amount FROM orders ORDER BY country, id"
python3 - "$bin/report_host" "$host" "$work" "$runs" "$cores" "$query" "$rows" "$single" <<'PY'
import os, statistics, subprocess, sys, time
report, host, work, runs, cores, query, rows, single = sys.argv[1:9]
core_host, core_report = cores.split()
prefix = "zfxbench%d_" % os.getpid()

def pin(core):
    return ["taskset", "-c", core]

def run_once(kind, n, busy):
    db = "%s/o%s.sqlite" % (work, n)
    out = "%s/%s%s.pdf" % (work, kind, n)
    p = prefix + kind + "_"
    loops = []
    if busy:
        for c in (core_host, core_report):
            loops.append(subprocess.Popen(pin(c) + ["sh", "-c", "while :; do :; done"]))
    served = None
    try:
        cmd = pin(core_report) + [report, work + "/direct.zef", out, "--prefix", p]
        if kind == "serve":
            cmd += ["--serve", "Orders=%s:%s" % (db, query)]
        else:
            args = pin(core_host) + [host, "--prefix", p, "--conn", "Orders=%s:%s" % (db, query)]
            if kind == "single":
                args.append("--no-row-blocks")
            served = subprocess.Popen(args, stdout=subprocess.PIPE)
            if b"READY" not in served.stdout.readline():
                sys.exit("the host did not start")
        t = time.perf_counter()
        with open(work + "/err.txt", "w+b") as err:
            r = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(r.pid, 0)
            wall = time.perf_counter() - t
            if os.waitstatus_to_exitcode(status) != 0:
                err.seek(0)
                sys.exit("failed: %s\n%s" % (" ".join(cmd), err.read().decode()))
        cpu = usage.ru_utime + usage.ru_stime
        switches = usage.ru_nvcsw + usage.ru_nivcsw
        hcpu = hswitches = 0
        if served:
            served.terminate()
            _, _, hu = os.wait4(served.pid, 0)
            hcpu = hu.ru_utime + hu.ru_stime
            hswitches = hu.ru_nvcsw + hu.ru_nivcsw
            served = None
    finally:
        if served:
            served.kill()
            served.wait()
        for l in loops:
            l.kill()
            l.wait()
    return wall, cpu, hcpu, switches, hswitches, out

def same(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()

print("%-5s %-7s %7s %9s %9s %8s %8s %10s %10s %5s" % ("load", "run", "rows", "best s", "median s", "cpu s",
                                                      "host s", "switches", "host sw", "pdf"))
for busy in (False, True):
    plan = [("serve", rows), ("blocks", rows), ("single", single)]
    if single != rows:
        plan.append(("serve", single))
    got = {}
    for _ in range(int(runs)):
        for kind, n in plan:
            got.setdefault((kind, n), []).append(run_once(kind, n, busy))
    for (kind, n), r in got.items():
        walls = [x[0] for x in r]
        ref = "%s/serve%s.pdf" % (work, n)
        print("%-5s %-7s %7s %9.3f %9.3f %8.3f %8.3f %10d %10d %5s" % (
            "busy" if busy else "idle", kind, n, min(walls), statistics.median(walls), min(x[1] for x in r),
            min(x[2] for x in r), min(x[3] for x in r), min(x[4] for x in r),
            "same" if same(r[-1][5], ref) else "DIFF"))
    sys.stdout.flush()
PY
