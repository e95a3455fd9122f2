#!/bin/sh
# Regenerates the reference table of the number and date formatting functions
# and the text parsers with Free Pascal (Debian package fp-compiler), run as a
# black box. The table is committed; the tests read it.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fpc -O1 -FE"$tmp" "$here/runtime/classes/tests/oracle/format_oracle.pas" >/dev/null
"$tmp/format_oracle" > "$here/runtime/classes/tests/data/format_oracle.tsv"
