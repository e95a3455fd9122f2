#!/usr/bin/python3
"""Character widths at a 600-pixel em read straight from the font files.

For each face and style: the family fontconfig maps it to, then every file
fontconfig lists for that family, weight, slant and width (a machine may hold
two versions of a family, and which of them a program's font database takes
is its own choice), each with its 'head' table in hex (so that a test can
tell which of them a loaded face came from), whether it is fixed pitch, and
one line per mapped code point 32-255 (except 127-159) with hmtx advance x
600 / unitsPerEm rounded half to even (Python's round).

Output lines:
  FACE <face>|<style>|<family>
  FILE <path>|<head table, hex>|<fixed 0/1>
  W <code point> <width>
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

FACES = ["Arial", "Times New Roman", "Courier New"]
STYLES = ["regular", "bold", "italic"]
PATTERN = {"regular": "", "bold": ":bold", "italic": ":italic"}


def fc(tool, pattern, fmt):
    return subprocess.run([tool, "-f", fmt, pattern], check=True, capture_output=True, text=True).stdout


def escaped(name):
    # Characters that separate the parts of a fontconfig pattern.
    return "".join("\\" + c if c in "\\-:,=" else c for c in name)


def main():
    for face in FACES:
        for style in STYLES:
            family, weight, slant, width = fc("fc-match", face + PATTERN[style],
                                              "%{family[0]}|%{weight}|%{slant}|%{width}").split("|")
            print(f"FACE {face}|{style}|{family}")
            same = f"{escaped(family)}:weight={weight}:slant={slant}:width={width}"
            for path in sorted(set(fc("fc-list", same, "%{file}\n").split())):
                font = TTFont(path, lazy=True)
                head = font.reader["head"].hex()
                upem = font["head"].unitsPerEm
                hmtx = font["hmtx"]
                cmap = font.getBestCmap()
                fixed = 1 if font["post"].isFixedPitch else 0
                print(f"FILE {path}|{head}|{fixed}")
                for cp in range(32, 256):
                    if 127 <= cp <= 159 or cp not in cmap:
                        continue
                    advance = hmtx[cmap[cp]][0]
                    print(f"W {cp} {round(advance * 600 / upem)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
