#!/bin/sh
# Builds the system (Release) and runs its main job on the sample shipped in
# the repository; the output lands in out/.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/zf-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_TESTS=OFF
cmake --build build-release
mkdir -p out
build-release/examples/page_layout_demo out
build-release/examples/report_host examples/sample/sample_report.zef out/sample_report.pdf
qpdf --check out/sample_report.pdf

# A report with a WMF logo stored in the project and an EMF logo printed
# from its file.
logos="$(pwd)/platform/tests/data/metafiles"
build-release/examples/make_logo_project out/logo_report.zef "$logos/logo.wmf" "$logos/logo.emf"
build-release/examples/report_host out/logo_report.zef out/logo_report.pdf
qpdf --check out/logo_report.pdf

# "Orders by country" over 10,000 generated orders: through the ODBC driver
# (an SQL view on SQLite, with ODBC settings of its own) and through a
# direct data view served by the host in process.
build-release/examples/make_orders_db 10000 out/orders.sqlite
cat >out/odbcinst.ini <<INI
[SQLite3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
INI
cat >out/odbc.ini <<INI
[zf_orders]
Driver=SQLite3
Database=$(pwd)/out/orders.sqlite
StepAPI=1
INI
export ODBCSYSINI="$(pwd)/out" ODBCINI="$(pwd)/out/odbc.ini"
build-release/examples/make_orders_project out/orders_sql.zef --sql zf_orders
build-release/examples/report_host out/orders_sql.zef out/orders_by_country.pdf
qpdf --check out/orders_by_country.pdf
build-release/examples/make_orders_project out/orders_direct.zef
build-release/examples/report_host out/orders_direct.zef out/orders_by_country_direct.pdf \
  --serve "Orders=out/orders.sqlite:SELECT id, customer, country, amount FROM orders ORDER BY country, id"
qpdf --check out/orders_by_country_direct.pdf
