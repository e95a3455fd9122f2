#!/usr/bin/python3
"""Character widths at a 600-pixel em read straight from the font files.

For each face and style: the file fontconfig picks, its family, whether it
is fixed pitch, then one line per mapped code point 32-255 (except 127-159)
with hmtx advance x 600 / unitsPerEm rounded half to even (Python's round).

Output lines:
  FACE <face>|<style>|<family>|<fixed 0/1>
  W <code point> <width>
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

FACES = ["Arial", "Times New Roman", "Courier New"]
STYLES = ["regular", "bold", "italic"]
PATTERN = {"regular": "", "bold": ":bold", "italic": ":italic"}


def fc_match(pattern, fmt):
    return subprocess.run(["fc-match", "-f", fmt, pattern], check=True, capture_output=True, text=True).stdout


def main():
    for face in FACES:
        for style in STYLES:
            pattern = face + PATTERN[style]
            path = fc_match(pattern, "%{file}")
            family = fc_match(pattern, "%{family[0]}")
            font = TTFont(path, lazy=True)
            upem = font["head"].unitsPerEm
            hmtx = font["hmtx"]
            cmap = font.getBestCmap()
            fixed = 1 if font["post"].isFixedPitch else 0
            print(f"FACE {face}|{style}|{family}|{fixed}")
            for cp in range(32, 256):
                if 127 <= cp <= 159 or cp not in cmap:
                    continue
                advance = hmtx[cmap[cp]][0]
                print(f"W {cp} {round(advance * 600 / upem)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
