#!/usr/bin/python3
"""Expected bytes of the fixture snapshot job, assembled from the file format's
tables alone (the C++ writer is not consulted).

Usage: snapshot_fixture.py BMP_FILE > expected.qdr

BMP_FILE holds the file image of the 2 x 2 picture the job draws: a graphic
field stores whatever bytes the graphic saves, so they are taken as given.
Record 54's sample width comes from the font files through fontTools: each
character's advance at a 600-pixel em (rounded half to even), summed, scaled
to the font's pixel em, rounded, over the 600 dpi of the measuring device.

The job (see SnapshotWriter.FixtureJob in snapshot_writer_test.cpp):
  page 1: font Times New Roman 12, bold, red; left text "Hello" at x 1 on the
          line 2; pen blue, width 3 pixels, dashed; rectangle (1,2)-(3,4);
          brush yellow solid; ellipse (4,1)-(5,2); bitmap in (1,5)-(2,6),
          registered in slot 1; variable "Total" reserved; left text
          "Page 1 of " + token at x 1 (same line)
  page 2: the picture again at (3,5) through slot 1; rotation -90
  page 3: rectangle, a picture in slot 2, variable "Other" -- then dropped
  page 3: filled rectangle of device pixels (600,600)-(1200,1200)
  after the last page: "Total" set to "3"
"""
import struct
import subprocess
import sys

from fontTools.ttLib import TTFont

SAMPLE = "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789"
DPI = 600  # the measuring (render) device


def font_file(pattern):
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                          capture_output=True, text=True).stdout


def sample_width(pattern, points):
    font = TTFont(font_file(pattern), lazy=True)
    upem = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    total = sum(round(hmtx[cmap[ord(c)]][0] * 600 / upem) for c in SAMPLE)
    em = round(DPI * points / 72)
    return round(total * em / 600) / DPI


class Out:
    def __init__(self):
        self.b = bytearray()

    def pos(self):
        return len(self.b)

    def byte(self, v):
        self.b += struct.pack("<B", v)

    def word(self, v):
        self.b += struct.pack("<H", v)

    def int32(self, v):
        self.b += struct.pack("<i", v)

    def float(self, v):
        self.b += struct.pack("<f", v)

    def string(self, s):
        data = s if isinstance(s, bytes) else s.encode("utf-8")
        if len(data) < 192:
            self.byte(len(data))
        else:
            self.b += struct.pack(">H", len(data) + 0xC000)
        self.b += data

    def point(self, x, y):
        self.float(x)
        self.float(y)

    def patch_int32(self, at, v):
        self.b[at:at + 4] = struct.pack("<i", v)


def token(name):
    return b"\xfd$PKCV\xfc" + name.encode() + b"\xfb"


def main():
    bmp = open(sys.argv[1], "rb").read()
    arial10 = sample_width("Arial", 10)
    times12 = sample_width("Times New Roman", 12)
    times12b = sample_width("Times New Roman:bold", 12)
    o = Out()

    # Header.
    o.byte(90)
    o.word(2017)
    o.string("Fixture")
    total_at = o.pos()
    o.word(0)
    o.word(1)       # FirstPage
    o.word(9999)    # LastPage
    o.float(8.5)
    o.float(11)
    for _ in range(4):
        o.float(0)  # no unprintable margins without a printer
    o.byte(0)       # portrait
    o.word(265)     # no printer: bin
    o.byte(0)       # collate
    o.byte(0)       # duplex
    o.word(1)       # copies
    o.word(1)       # letter
    o.word(0)
    o.word(0)
    o.string("")

    pages = []

    def page_start(number, prev, font, pen, brush, rotation, pivars):
        at = o.pos()
        pages.append(at)
        o.byte(80)
        o.int32(prev)
        o.int32(0)          # next link, patched at the page end
        o.word(number)
        o.float(8.5)
        o.float(11)
        # Full state: brush, font, pen.
        o.byte(41); o.int32(brush[0])
        o.byte(42); o.byte(brush[1])
        o.byte(43); o.byte(0)
        name, colour, bold, height, sample = font
        o.byte(51); o.string(name)
        o.byte(52); o.int32(colour)
        o.byte(53); o.byte(0)
        o.byte(63); o.byte(1)
        o.byte(55); o.byte(bold)
        o.byte(57); o.byte(0)
        o.byte(56); o.byte(0)
        o.byte(58); o.byte(0)
        o.byte(59); o.byte(0)
        o.byte(60); o.byte(0)
        o.byte(61); o.word(rotation)
        o.byte(62); o.byte(0)
        o.byte(54); o.float(height); o.float(sample)
        o.byte(71); o.int32(pen[0])
        o.byte(72); o.byte(4)           # copy
        o.byte(73); o.byte(pen[1])
        o.byte(74); o.float(pen[2] / DPI)
        o.byte(28); o.float(100)
        o.byte(29); o.float(100)
        o.byte(26); o.byte(0)           # transparent
        o.byte(27); o.int32(0xFFFFFF)   # the canvas's background colour
        for var_name, var_pos in pivars:
            o.byte(37); o.string(var_name); o.byte(4); o.byte(254); o.int32(var_pos)
        return at

    def page_end(at, last):
        o.byte(82)
        o.patch_int32(at + 5, 0 if last else o.pos())

    # Page 1.
    p1 = page_start(1, 0, ("Arial", 0, 0, 10 / 72, arial10), (0, 0, 1), (0, 1), 0, [])
    o.byte(51); o.string("Times New Roman")
    o.byte(54); o.float(12 / 72); o.float(times12)
    o.byte(55); o.byte(1)
    o.byte(54); o.float(12 / 72); o.float(times12b)
    o.byte(52); o.int32(0x0000FF)
    o.byte(24); o.float(2); o.string("Hello"); o.float(1)
    o.byte(71); o.int32(0xFF0000)
    o.byte(74); o.float(3 / DPI)
    o.byte(73); o.byte(1)               # dash
    o.byte(18); o.point(1, 2); o.point(3, 4)
    o.byte(41); o.int32(0x00FFFF)
    o.byte(42); o.byte(0)               # solid
    o.byte(7); o.point(4, 1); o.point(5, 2)
    o.byte(34); o.byte(0)
    o.byte(17); o.byte(1)
    picture_at = o.pos()                # the byte count of the picture
    o.int32(len(bmp)); o.b += bmp
    o.point(1, 5); o.point(2, 6)
    o.byte(37); o.string("Total")
    reserved_at = o.pos()
    o.byte(128); o.byte(255); o.b += bytes(128)
    o.byte(24); o.float(2); o.string(b"Page 1 of " + token("Total")); o.float(1)
    page_end(p1, False)

    font2 = ("Times New Roman", 0x0000FF, 1, 12 / 72, times12b)
    pen2 = (0xFF0000, 1, 3)
    brush2 = (0x00FFFF, 0)
    # Page 2.
    p2 = page_start(2, p1, font2, pen2, brush2, 0, [("Total", reserved_at)])
    o.byte(5); o.byte(1 | 128); o.int32(picture_at); o.point(3, 5)
    o.byte(61); o.word(270)
    page_end(p2, False)

    # Page 3 (the dropped page leaves nothing).
    p3 = page_start(3, p2, font2, pen2, brush2, 270, [("Total", reserved_at)])
    o.byte(8); o.point(1, 1); o.point(2, 2)
    page_end(p3, True)

    # The reserved value filled in place; the total patched.
    o.b[reserved_at:reserved_at + 3] = bytes([128, 1]) + b"3"
    o.b[total_at:total_at + 2] = struct.pack("<H", 3)
    sys.stdout.buffer.write(bytes(o.b))
    return 0


if __name__ == "__main__":
    sys.exit(main())
