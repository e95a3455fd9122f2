#!/usr/bin/python3
"""Advance widths of the fourteen standard PDF fonts from the URW base-35 AFM files.

The AFM files list their glyphs under StandardEncoding codes; the Courier,
Helvetica and Times tables are indexed by Windows-1252 code, so each code is
mapped to its glyph name through WinAnsiEncoding first.  Symbol and
ZapfDingbats keep the codes of their own AFM files.

  pdf_font_widths.py --emit-cpp            print the C++ arrays
  pdf_font_widths.py --check DUMP          compare a dump against the AFM files

A dump has one line per table: its name, then 256 widths separated by blanks.
Exit status 0 when every width agrees, 1 otherwise (the differences listed).
"""
import sys

AFM_DIR = "/usr/share/fonts/type1/urw-base35/"

# table name -> (AFM file, fallback family for the fixed positions)
TABLES = [
    ("Courier", "NimbusMonoPS-Regular.afm", "courier"),
    ("Helvetica", "NimbusSans-Regular.afm", "helvetica"),
    ("HelveticaBold", "NimbusSans-Bold.afm", "helvetica"),
    ("HelveticaOblique", "NimbusSans-Italic.afm", "helvetica"),
    ("HelveticaBoldOblique", "NimbusSans-BoldItalic.afm", "helvetica"),
    ("TimesRoman", "NimbusRoman-Regular.afm", "times"),
    ("TimesBold", "NimbusRoman-Bold.afm", "times"),
    ("TimesItalic", "NimbusRoman-Italic.afm", "times"),
    ("TimesBoldItalic", "NimbusRoman-BoldItalic.afm", "times"),
    ("Symbol", "StandardSymbolsPS.afm", "symbol"),
    ("ZapfDingbats", "D050000L.afm", "dingbats"),
]

# WinAnsiEncoding: Windows-1252 code -> glyph name (None where the code page
# has no character).
WIN_ANSI = {c: n for c, n in zip(range(32, 127), (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash "
    "zero one two three four five six seven eight nine colon semicolon less "
    "equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W X "
    "Y Z bracketleft backslash bracketright asciicircum underscore grave "
    "a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar "
    "braceright asciitilde").split())}
WIN_ANSI.update({c: n for c, n in zip(range(128, 160), (
    "Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
    "circumflex perthousand Scaron guilsinglleft OE - Zcaron - - quoteleft "
    "quoteright quotedblleft quotedblright bullet endash emdash tilde trademark "
    "scaron guilsinglright oe - zcaron Ydieresis").split())})
WIN_ANSI.update({c: n for c, n in zip(range(160, 256), (
    "space exclamdown cent sterling currency yen brokenbar section dieresis "
    "copyright ordfeminine guillemotleft logicalnot hyphen registered macron "
    "degree plusminus twosuperior threesuperior acute mu paragraph "
    "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter "
    "onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde "
    "Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave "
    "Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde "
    "Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
    "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla "
    "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis "
    "eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash "
    "ugrave uacute ucircumflex udieresis yacute thorn ydieresis").split())})
for c in (127, 129, 141, 143, 144, 157):
    WIN_ANSI[c] = None
for c, n in list(WIN_ANSI.items()):
    if n == "-":
        WIN_ANSI[c] = None

CODE0 = {"courier": 600, "helvetica": 278, "times": 250, "symbol": 250, "dingbats": 250}
EURO = {"courier": 600, "helvetica": 558, "times": 500}
HOLE = 350  # the bullet's width, for the codes Windows-1252 leaves empty


def read_afm(path):
    by_code, by_name = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                kv = part.split()
                if len(kv) >= 2:
                    fields[kv[0]] = kv[1]
            code, width, name = int(fields["C"]), int(fields["WX"]), fields["N"]
            by_name[name] = width
            if code >= 0:
                by_code[code] = width
    return by_code, by_name


def expected(family, afm):
    by_code, by_name = afm
    widths = [0] * 256
    widths[0] = CODE0[family]
    for code in range(32, 256):
        if family in ("symbol", "dingbats"):
            widths[code] = by_code.get(code, 0)
        elif family == "courier":
            widths[code] = 600
        elif code == 128:
            widths[code] = EURO[family]
        elif WIN_ANSI[code] is None:
            widths[code] = HOLE
        else:
            widths[code] = by_name[WIN_ANSI[code]]
    return widths


def all_expected():
    return [(name, expected(fam, read_afm(AFM_DIR + afm))) for name, afm, fam in TABLES]


def emit_cpp():
    for name, widths in all_expected():
        print("const int16_t kWidths%s[256] = {" % name)
        for row in range(0, 256, 16):
            print("    " + ", ".join("%d" % w for w in widths[row:row + 16]) + ",")
        print("};")


def check(dump_path):
    got = {}
    with open(dump_path) as f:
        for line in f:
            parts = line.split()
            if parts:
                got[parts[0]] = [int(v) for v in parts[1:]]
    bad = 0
    for name, widths in all_expected():
        if name not in got or len(got[name]) != 256:
            print("%s: missing or not 256 widths" % name)
            bad += 1
            continue
        for code in range(256):
            if got[name][code] != widths[code]:
                print("%s code %d: %d, metrics give %d" % (name, code, got[name][code], widths[code]))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--emit-cpp":
        emit_cpp()
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    print(__doc__)
    sys.exit(2)
