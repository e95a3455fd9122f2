#!/bin/sh
# The orders data against the reference generator: the same rows for the
# same seed, and the shape the report relies on (50 countries, ids 1..N,
# amounts in whole cents between 0.01 and 9999.99).
set -e
GEN="$1"
REF="${ZF_ORDERS_REFERENCE:-$(dirname "$0")/../../shared/bench/make_orders_db.py}"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
dump() {
  python3 - "$1" <<'PY'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for row in con.execute("SELECT id, customer, country, printf('%.2f', amount) FROM orders ORDER BY id"):
    print("|".join(str(v) for v in row))
PY
}
check_shape() {
  python3 - "$1" "$2" <<'PY'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
n = int(sys.argv[2])
ids = [r[0] for r in con.execute("SELECT id FROM orders ORDER BY id")]
assert ids == list(range(1, n + 1)), "ids"
assert con.execute("SELECT count(DISTINCT country) FROM orders").fetchone()[0] == 50, "countries"
lo, hi, frac = con.execute(
    "SELECT min(amount), max(amount), max(abs(amount * 100 - round(amount * 100))) FROM orders").fetchone()
assert 0.01 <= lo and hi <= 9999.99 and frac < 1e-6, (lo, hi, frac)
PY
}
"$GEN" 5000 "$TMP/ours.sqlite"
check_shape "$TMP/ours.sqlite" 5000
if [ -f "$REF" ]; then
  for seed in 42 7 0; do
    "$GEN" 2000 "$TMP/ours.sqlite" $seed
    python3 "$REF" 2000 "$TMP/ref.sqlite" $seed
    dump "$TMP/ours.sqlite" > "$TMP/ours.txt"
    dump "$TMP/ref.sqlite" > "$TMP/ref.txt"
    cmp "$TMP/ours.txt" "$TMP/ref.txt"
  done
fi
if "$GEN" x "$TMP/bad.sqlite" 2>/dev/null; then echo "a bad count was accepted"; exit 1; fi
echo "orders data OK"
