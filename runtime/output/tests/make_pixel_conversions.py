#!/usr/bin/python3
"""Writes data/pixel_conversions.txt: inch positions turned into device pixels.

pixel = round(((x + origin) * scale * zoom / 10000 - waste / dpi) * dpi) + offset
with Python's round(), which takes halves to the even neighbour.  The float
operations are done in the same order as the report does them, so the only
thing under test is the rounding and the order of the terms.

Columns: dpi waste_px origin scale zoom offset x expected half
(half is 1 when the unrounded value is exactly n + 0.5).
"""
import itertools
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Dyadic positions put exact halves on both even and odd neighbours at 64 and
# 128 dpi; 600 and 96 dpi are the render device and the screen.
POSITIONS = [0.0, 0.0078125, 0.0234375, 0.5078125, 0.5234375, 1.0, 1.0078125, 2.25, 3.3359375, 8.5, 0.00390625, -0.5078125]
SETUPS = [
    # dpi, waste px, origin, scale, zoom, offset
    (64, 0, 0.0, 100.0, 100.0, 0),
    (128, 0, 0.0, 100.0, 100.0, 0),
    (128, 3, 0.25, 100.0, 100.0, 0),
    (64, 1, -0.125, 50.0, 100.0, 0),
    (128, 0, 0.0, 100.0, 50.0, 7),
    (64, 2, 0.5, 200.0, 25.0, -3),
    (600, 0, 0.0, 100.0, 100.0, 0),
    (600, 37, 0.125, 100.0, 100.0, 0),
    (600, 25, 1.0 / 3, 75.0, 133.0, 0),
    (96, 12, 0.0, 100.0, 150.0, 0),
    (96, 0, 0.7, 110.0, 100.0, 0),
]


def main():
    lines = [__doc__.strip().splitlines()[0], "dpi waste origin scale zoom offset x expected half"]
    halves = {0: 0, 1: 0}
    for (dpi, waste, origin, scale, zoom, offset), x in itertools.product(SETUPS, POSITIONS):
        raw = ((x + origin) * scale * zoom / 10000 - waste / dpi) * dpi
        px = round(raw) + offset
        half = 1 if raw - int(raw) in (0.5, -0.5) else 0
        if half:
            halves[int(raw // 1) % 2] += 1
        lines.append(" ".join(repr(v) for v in (dpi, waste, origin, scale, zoom, offset, x, px, half)))
    assert halves[0] and halves[1], halves  # halves land on even and on odd floors
    with open(os.path.join(HERE, "data", "pixel_conversions.txt"), "w") as f:
        f.write("# " + lines[0] + "\n# " + lines[1] + "\n" + "\n".join(lines[2:]) + "\n")


if __name__ == "__main__":
    main()
