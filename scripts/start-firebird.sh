#!/bin/sh
# Starts a private Firebird server for the IBO tests (as root, with the
# packages of scripts/install-deps.sh), leaving Debian's own configuration,
# password and security database untouched:
#   start-firebird.sh DIR        prints "ZF_FB_DIR=DIR ZF_FB_PORT=<port> ZF_FB_PASSWORD=<password>"
#   start-firebird.sh DIR stop   stops it by its pid (TERM, then KILL after 5 s)
# DIR holds the server's root, its security database, its lock files and
# every database it may open. Exits 1 when the server cannot be started.
DIR="$1"
FBROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -n "$DIR" ] || { echo "usage: start-firebird.sh DIR [stop]" >&2; exit 2; }

stop() {
  [ -f "$DIR/firebird.pid" ] || return 0
  pid="$(cat "$DIR/firebird.pid")"
  rm -f "$DIR/firebird.pid"
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.5
  done
  kill -KILL "$pid" 2>/dev/null
  return 0
}

if [ "${2:-}" = stop ]; then
  stop
  exit 0
fi
if [ ! -x /usr/sbin/firebird ] || [ ! -d "$FBROOT" ] || ! command -v isql-fb >/dev/null; then
  echo "start-firebird: Firebird is not installed" >&2
  exit 1
fi
stop
rm -rf "$DIR/root" "$DIR/lock" "$DIR/security3.fdb"
mkdir -p "$DIR/root/intl" "$DIR/lock" || exit 1
DIR="$(cd "$DIR" && pwd)"
for f in plugins lib UDF firebird.msg plugins.conf; do ln -s "$FBROOT/$f" "$DIR/root/$f"; done
# A real copy: the character sets are found only in a folder of its own.
cp -L "$FBROOT/intl/libfbintl.so" "$FBROOT/intl/fbintl.conf" "$DIR/root/intl/"
: >"$DIR/root/databases.conf"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
PASSWORD="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
cat >"$DIR/root/firebird.conf" <<CONF
RemoteServicePort = $PORT
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $DIR/security3.fdb
DatabaseAccess = Restrict $DIR
IpcName = zf_fb_$PORT
UdfAccess = None
CONF
export FIREBIRD="$DIR/root" FIREBIRD_LOCK="$DIR/lock"
echo "create database '$DIR/security3.fdb' user SYSDBA;" | isql-fb -q >"$DIR/setup.log" 2>&1 &&
  echo "create user SYSDBA password '$PASSWORD' using plugin Srp; commit;" |
  isql-fb -q -user SYSDBA "$DIR/security3.fdb" >>"$DIR/setup.log" 2>&1 ||
  { echo "start-firebird: the security database could not be made" >&2; cat "$DIR/setup.log" >&2; exit 1; }
/usr/sbin/firebird >"$DIR/server.log" 2>&1 </dev/null &
echo $! >"$DIR/firebird.pid"
for _ in $(seq 1 40); do
  if echo "quit;" | isql-fb -q -user SYSDBA -password "$PASSWORD" "127.0.0.1/$PORT:$DIR/security3.fdb" >/dev/null 2>&1; then
    echo "ZF_FB_DIR=$DIR ZF_FB_PORT=$PORT ZF_FB_PASSWORD=$PASSWORD"
    exit 0
  fi
  sleep 0.25
done
echo "start-firebird: the server did not answer" >&2
cat "$DIR/server.log" >&2
stop
exit 1
