#!/bin/sh
# Installs with apt-get what the build and the tests need (Debian 12, as root).
# Extra package names may be given as arguments.
set -e
PKGS="build-essential cmake ninja-build ccache pkg-config qt6-base-dev qt6-qpa-plugins
  libjpeg62-turbo-dev libcups2-dev qt6-svg-dev libwmf-dev libemf2svg-dev fonts-liberation2 fontconfig python3 python3-fonttools
  libgtest-dev libbenchmark-dev zlib1g-dev liblua5.4-dev
  qpdf poppler-utils fonts-urw-base35 ghostscript zbar-tools zint locales-all
  libsqlite3-dev sqlite3 unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql crudini
  xvfb xauth xclip xdotool openbox x11-utils mold
  firebird3.0-server firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev shapelib python3-dbf libpq-dev $*"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
