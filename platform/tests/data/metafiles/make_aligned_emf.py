#!/usr/bin/env python3
# Writes aligned.emf: texts whose records align the top, the baseline or the
# bottom of their letters' cell with the reference point, flat and turned by
# 30, 90, 180 and 270 degrees, in two faces and sizes, on a tinted ground of
# 14 x 10 cm (a reference device of 1400 x 1000 pixels, 0.1 mm each). No
# drawing program writes bottom-aligned text on purpose, so the file is made
# record by record; make.sh then has LibreOffice draw it.
#   make_aligned_emf.py OUTPUT.emf
import struct
import sys

WIDTH, HEIGHT = 1400, 1000
TOP, BASELINE, BOTTOM = 0, 24, 8
records = []


def record(kind, payload):
    payload += b'\0' * (-len(payload) % 4)
    records.append(struct.pack('<II', kind, 8 + len(payload)) + payload)


def font(slot, height, face, degrees=0):
    tenths = degrees * 10
    logfont = struct.pack('<iiiiiBBBBBBBB', -height, 0, tenths, tenths, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    logfont += face.encode('utf-16-le').ljust(64, b'\0')
    record(82, struct.pack('<I', slot) + logfont + b'\0' * (128 + 64))  # EXTCREATEFONTINDIRECTW
    record(37, struct.pack('<I', slot))  # SELECTOBJECT


def text(x, y, align, words):
    if align is not None:
        record(22, struct.pack('<I', align))  # SETTEXTALIGN
    chars = words.encode('utf-16-le')
    at_string = 76  # record header, bounds, mode, scales, then the text's own fields
    at_spacing = at_string + len(chars) + (-len(chars) % 4)
    body = struct.pack('<iiiiIff', 0, 0, -1, -1, 1, 0, 0)
    body += struct.pack('<iiIIiiiiII', x, y, len(words), at_string, 0, 0, 0, 0, 0, at_spacing)
    record(84, body + chars)  # EXTTEXTOUTW


record(17, struct.pack('<I', 1))  # SETMAPMODE: MM_TEXT
record(18, struct.pack('<I', 1))  # SETBKMODE: transparent
record(39, struct.pack('<IIII', 1, 0, 0xFFF0EE, 0))  # CREATEBRUSHINDIRECT: the tint
record(37, struct.pack('<I', 1))
record(37, struct.pack('<I', 0x80000008))  # the stock null pen
record(43, struct.pack('<iiii', 0, 0, WIDTH, HEIGHT))  # RECTANGLE
record(24, struct.pack('<I', 0x000000))  # SETTEXTCOLOR
font(2, 120, 'Liberation Sans')
text(50, 220, TOP, 'Top gy')
text(500, 220, BASELINE, 'Base gy')
text(950, 220, BOTTOM, 'Low gy')
font(3, 80, 'Liberation Serif')
text(50, 470, TOP, 'Top gy')
text(500, 470, BASELINE, 'Base gy')
# The alignment in force after a restore is the one saved: bottom.
record(22, struct.pack('<I', BOTTOM))
record(33, b'')  # SAVEDC
record(22, struct.pack('<I', TOP))
record(34, struct.pack('<i', -1))  # RESTOREDC
text(950, 470, None, 'Low gy')
font(4, 80, 'Liberation Sans', 30)
text(60, 900, BOTTOM, 'Low 30')
font(5, 80, 'Liberation Sans', 90)
text(620, 960, BOTTOM, 'Up 90')
font(6, 70, 'Liberation Serif', 180)
text(1080, 640, BOTTOM, 'Turned')
font(7, 70, 'Liberation Serif', 270)
text(1280, 560, BOTTOM, 'Down')
record(14, struct.pack('<III', 0, 16, 20))  # EOF

description = 'aligned texts\0'.encode('utf-16-le')
body = b''.join(records)
header = struct.pack('<iiii', 0, 0, WIDTH - 1, HEIGHT - 1)  # bounds, device pixels
header += struct.pack('<iiii', 0, 0, 14000 - 1, 10000 - 1)  # frame, 0.01 mm
header += struct.pack('<IIIIHHIII', 0x464D4520, 0x10000, 0, len(records) + 1, 8, 0, len(description) // 2, 108, 0)
header += struct.pack('<iiii', WIDTH, HEIGHT, 140, 100)  # device in pixels and millimetres
header += struct.pack('<III', 0, 0, 0) + struct.pack('<ii', 140000, 100000)
header = struct.pack('<II', 1, 8 + len(header) + len(description)) + header + description
total = len(header) + len(body)
header = header[:48] + struct.pack('<I', total) + header[52:]
with open(sys.argv[1], 'wb') as out:
    out.write(header + body)
