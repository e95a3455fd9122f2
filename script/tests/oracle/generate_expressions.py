#!/usr/bin/env python3
"""Generates typed expressions, has Free Pascal compute them, and writes the
table the compiler test replays: kind, expression in the script dialect, and
the result's bytes in hex (little-endian: 4 for integer, 10 for extended,
8 for currency).

Run once when the generator changes:
    script/tests/oracle/generate_expressions.py > script/tests/oracle/expressions.txt
Needs fpc on the PATH. The variables every expression may read are fixed
below and declared the same way on both sides."""
import os
import random
import subprocess
import sys
import tempfile

INTS = {"I1": 7, "I2": -13, "I3": 2147483000, "I4": 3}
EXTS = {"E1": "2.5", "E2": "-0.375", "E3": "1000.125"}
CURS = {"C1": "1.5", "C2": "-2.0625", "C3": "12345.6789"}
# Divisors that are never zero.
DIVISORS = ["I1", "I2", "I4"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def int_expr(self, depth):
        r = self.r
        if depth <= 0 or r.random() < 0.25:
            if r.random() < 0.7:
                v = r.choice(list(INTS))
                return v, v
            n = r.randint(0, 100000)
            return str(n), str(n)
        op = r.choice(["+", "-", "*", "div", "mod", "shl", "shr", "and", "or", "xor", "neg", "not"])
        a, pa = self.int_expr(depth - 1)
        if op in ("neg", "not"):
            d = "-" if op == "neg" else "not "
            return "(%s%s)" % (d, a), "W(%s%s)" % ("-int64(" if op == "neg" else "not longint(", pa + ")")
        if op in ("div", "mod"):
            b = r.choice(DIVISORS)
            return "(%s %s %s)" % (a, op, b), "W(%s %s %s)" % (pa, op, b)
        if op in ("shl", "shr"):
            k = r.randint(0, 40)
            return "(%s %s %d)" % (a, op, k), "W(cardinal(%s) %s (%d and 31))" % (pa, op, k)
        b, pb = self.int_expr(depth - 1)
        if op in ("and", "or", "xor"):
            return "(%s %s %s)" % (a, op, b), "W(longint(%s) %s longint(%s))" % (pa, op, pb)
        return "(%s %s %s)" % (a, op, b), "W(int64(%s) %s int64(%s))" % (pa, op, pb)

    def ext_expr(self, depth):
        """(dialect text, Pascal text, True when the value is still an integer:
        the dialect computes integer with integer in integers)."""
        r = self.r
        if depth <= 0 or r.random() < 0.25:
            if r.random() < 0.6:
                v = r.choice(list(EXTS))
                return v, v, False
            v, pv = self.int_expr(1)
            return v, pv, True
        op = r.choice(["+", "-", "*", "/", "neg", "intdiv"])
        if op == "intdiv":
            a, pa = self.int_expr(1)
            b = r.choice(DIVISORS)
            return "(%s / %s)" % (a, b), "(X(%s) / X(%s))" % (pa, b), False
        a, pa, ai = self.ext_expr(depth - 1)
        if op == "neg":
            return "(-%s)" % a, ("W(-int64(%s))" if ai else "(-%s)") % pa, ai
        if op == "/":
            b = r.choice(["E1", "E2", "E3"])
            return "(%s / %s)" % (a, b), "(%s / %s)" % ("X(%s)" % pa if ai else pa, b), False
        b, pb, bi = self.ext_expr(depth - 1)
        if ai and bi:
            return "(%s %s %s)" % (a, op, b), "W(int64(%s) %s int64(%s))" % (pa, op, pb), True
        pa = "X(%s)" % pa if ai else pa
        pb = "X(%s)" % pb if bi else pb
        return "(%s %s %s)" % (a, op, b), "(%s %s %s)" % (pa, op, pb), False

    def cur_expr(self, depth):
        r = self.r
        if depth <= 0 or r.random() < 0.3:
            if r.random() < 0.75:
                v = r.choice(list(CURS))
                return v, v
            v = r.choice(list(INTS)[:2] + ["I4"])
            return v, "Cy(%s)" % v
        op = r.choice(["+", "-", "*", "*int", "neg", "/"])
        a, pa = self.cur_expr(depth - 1)
        if op == "/":
            b = r.choice(["C1", "C2", "C3"])
            return "(%s / %s)" % (a, b), "Cr(%s / %s)" % (pa, b)
        if op == "neg":
            return "(-%s)" % a, "Cr(-%s)" % pa
        if op == "*int":
            b = r.choice(["I1", "I2", "I4"])
            return "(%s * %s)" % (a, b), "Cr(%s * Cy(%s))" % (pa, b)
        b, pb = self.cur_expr(depth - 1)
        return "(%s %s %s)" % (a, op, b), "Cr(%s %s %s)" % (pa, op, pb)


def main():
    g = Gen(20261212)
    rows = []
    for _ in range(400):
        rows.append(("int",) + g.int_expr(4))
    for _ in range(200):
        e, p, is_int = g.ext_expr(3)
        rows.append(("ext", e, "X(%s)" % p if is_int else p))
    for _ in range(200):
        rows.append(("cur",) + g.cur_expr(3))
    lines = ["program oracle;", "{$mode objfpc}{$Q-}{$R-}", "uses sysutils;",
             "function W(V: int64): longint; begin result := longint(V); end;",
             "function X(V: longint): extended; begin result := V; end;",
             "function Cy(V: longint): currency; begin result := V; end;",
             "// Every currency operation is taken to whole counts, as the script's are;",
             "// FPC would otherwise carry a chain of them in the FPU unrounded.",
             "function Cr(V: currency): currency; begin result := V; end;",
             "procedure HexI(V: longint); begin writeln(IntToHex(cardinal(V), 8)); end;",
             "procedure HexE(V: extended); var B: array[0..9] of byte absolute V; K: integer; S: string;",
             "begin S := ''; for K := 0 to 9 do S := S + IntToHex(B[K], 2); writeln(S); end;",
             "procedure HexC(V: currency); var B: int64 absolute V; begin writeln(IntToHex(B, 16)); end;",
             "var"]
    lines += ["  %s: longint = %d;" % kv for kv in INTS.items()]
    lines += ["  %s: extended = %s;" % kv for kv in EXTS.items()]
    lines += ["  %s: currency = %s;" % kv for kv in CURS.items()]
    lines.append("begin")
    for kind, _, p in rows:
        lines.append("  Hex%s(%s);" % ({"int": "I", "ext": "E", "cur": "C"}[kind], p))
    lines.append("end.")
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "oracle.pas")
        with open(src, "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["fpc", "-O-", "-o" + os.path.join(d, "oracle"), src], check=True,
                       stdout=subprocess.DEVNULL)
        out = subprocess.run([os.path.join(d, "oracle")], check=True, capture_output=True, text=True).stdout.split()
    if len(out) != len(rows):
        sys.exit("fpc printed %d results for %d expressions" % (len(out), len(rows)))
    print("# kind, expression, result bytes (little-endian hex); written by generate_expressions.py")
    print("# I1=%d I2=%d I3=%d I4=%d" % tuple(INTS.values()))
    print("# E1=%s E2=%s E3=%s" % tuple(EXTS.values()))
    print("# C1=%s C2=%s C3=%s" % tuple(CURS.values()))
    for (kind, e, _), h in zip(rows, out):
        if kind != "ext":
            h = "".join(reversed([h[i:i + 2] for i in range(0, len(h), 2)]))
        print("%s\t%s\t%s" % (kind, e, h))


main()
