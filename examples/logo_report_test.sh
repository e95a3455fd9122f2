#!/bin/sh
# The metafile logo report end to end: make_logo_project stores the WMF and
# links the EMF; report_host prints both to a PDF that qpdf accepts, each
# logo an image 3 inches wide at the PDF renderer's 300 per inch, placed at
# its Left and Top, and showing the logo (the bitmap's yellow quarter where
# the drawing has it), not the placeholder.
#   logo_report_test.sh BUILD_EXAMPLES_DIR METAFILE_DIR
set -eu
bin=$1 logos=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$bin/make_logo_project" "$work/logos.zef" "$logos/logo.wmf" "$logos/logo.emf"
"$bin/report_host" "$work/logos.zef" "$work/logos.pdf"
qpdf --check "$work/logos.pdf" >/dev/null || fail "qpdf --check"
images=$(pdfimages -list "$work/logos.pdf" | awk 'NR > 2 {print $4 "x" $5}')
[ "$(echo "$images" | grep -c '^900x42[01]$')" = 2 ] || fail "not two logo images of 900 x 421 pixels: $images"

# At 72 per inch the logos start at (72, 108) and (72, 252) pt, 216 pt wide
# for the picture's 214 pixels: the yellow quarter of its bitmap (pixels
# 154-177 by 38-61) is about 166 pt along and 50 down, the red disc (9-68 by
# 20-78) about 39 along and 50 down.
pdftoppm -r 72 -png "$work/logos.pdf" "$work/page"
page=$(ls "$work"/page*.png | head -n 1)
python3 - "$page" <<'PY' || fail "logo pixels not where they belong"
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
w, h, depth, ctype = struct.unpack('>IIBB', data[16:26])
assert depth == 8 and ctype in (2, 6), (depth, ctype)
at, idat = 8, b''
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'IDAT': idat += data[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(idat)
bpp = 3 if ctype == 2 else 4
stride = w * bpp
rows, prev = [], bytearray(stride)
pos = 0
for y in range(h):
    f = raw[pos]; line = bytearray(raw[pos + 1:pos + 1 + stride]); pos += 1 + stride
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
def pixel(x, y): return tuple(rows[y][x * bpp:x * bpp + 3])
for top in (108, 252):
    r, g, b = pixel(72 + 166, top + 50)
    assert r > 230 and 170 < g < 230 and b < 40, ('yellow', top, (r, g, b))
    r, g, b = pixel(72 + 39, top + 50)
    assert r > 190 and g < 80 and b < 70, ('red', top, (r, g, b))
PY
