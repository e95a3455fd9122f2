#!/bin/sh
# Starts a private PostgreSQL server for the database tests (as root, on a
# machine with the packages of scripts/install-deps.sh): a cluster in
# $ZF_PG_DIR (default /tmp/zf-pg) owned by postgres, listening on loopback at
# a free port with its socket in that folder. Logons need their password
# (scram), so that a wrong one fails; the superuser postgres gets a new one
# each start, kept in a password file for libpq (PGPASSFILE).
#   start-postgres.sh start   prints "ZF_PG_HOST=<socket folder> ZF_PG_PORT=<port> PGPASSFILE=<file>"
#   start-postgres.sh stop    stops it (harmless when it is not running)
# Exits 1 when the server cannot be started (the tests then skip).
DIR="${ZF_PG_DIR:-/tmp/zf-pg}"
BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
as_pg() { runuser -u postgres -- "$@"; }

case "${1:-start}" in
stop)
  [ -n "$BIN" ] && [ -f "$DIR/data/postmaster.pid" ] && as_pg "$BIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null 2>&1
  exit 0
  ;;
esac

if [ -z "$BIN" ] || ! id postgres >/dev/null 2>&1; then
  echo "start-postgres: PostgreSQL is not installed" >&2
  exit 1
fi
if [ -f "$DIR/data/postmaster.pid" ]; then
  as_pg "$BIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null 2>&1
fi
rm -rf "$DIR"
mkdir -p "$DIR" && chown postgres "$DIR" && chmod 700 "$DIR" || exit 1
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
PASSWORD="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf '%s\n' "$PASSWORD" >"$DIR/pwfile" && chown postgres "$DIR/pwfile" || exit 1
as_pg "$BIN/initdb" -D "$DIR/data" -A scram-sha-256 --pwfile="$DIR/pwfile" -U postgres -E UTF8 --locale=C.UTF-8 \
  >"$DIR/initdb.log" 2>&1 ||
  { echo "start-postgres: initdb failed" >&2; cat "$DIR/initdb.log" >&2; exit 1; }
rm -f "$DIR/pwfile"
printf '*:*:*:postgres:%s\n' "$PASSWORD" >"$DIR/pgpass" && chmod 600 "$DIR/pgpass" || exit 1
as_pg "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w \
  -o "-k $DIR -p $PORT -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null 2>&1 ||
  { echo "start-postgres: the server did not start" >&2; cat "$DIR/server.log" >&2; exit 1; }
chmod 755 "$DIR"
echo "ZF_PG_HOST=$DIR ZF_PG_PORT=$PORT PGPASSFILE=$DIR/pgpass"
