#!/bin/sh
# Makes the test metafiles and the reference rasters beside them with
# LibreOffice (package libreoffice-draw). Run from this folder; the results
# are committed, so the tests need no office suite:
#   logo.wmf, logo.emf        drawing.svg (text, lines, fills and a bitmap)
#                             converted by LibreOffice Draw
#   texts.wmf, texts.emf      texts.fodg (texts in three faces and sizes,
#                             turned by 0, 30, 45, 90, 180 and 270 degrees,
#                             on a tinted page of 14 x 10 cm) converted
#                             likewise
#   fills.wmf, fills.emf      fills.fodg (shapes filled and outlined: a star
#                             and an oval with hairline outlines, a box with a
#                             wide outline, a hatched box, a ring, a turned
#                             green text) converted likewise
#   aligned.emf               written by make_aligned_emf.py (texts aligned
#                             by their top, baseline and bottom, flat and
#                             turned), which no drawing program writes
#   NAME.wmf.lo.png, NAME.emf.lo.png
#                             LibreOffice's own rendering of each metafile:
#                             an A4 page at 384 pixels per inch (3176 x 4492)
#                             with the picture in its middle
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
page='png:draw_png_Export:{"PixelWidth":{"type":"long","value":"3176"},"PixelHeight":{"type":"long","value":"4492"}}'
convert() {  # drawing, name of the metafiles
  for kind in wmf emf; do
    soffice --headless --convert-to $kind --outdir "$work" "$1"
    cp "$work/${1%.*}.$kind" "$2.$kind"
    mkdir -p "$work/$kind"
    soffice --headless --convert-to "$page" --outdir "$work/$kind" "$2.$kind"
    cp "$work/$kind/$2.png" "$2.$kind.lo.png"
  done
}
render() {  # metafile: LibreOffice's rendering beside it
  mkdir -p "$work/png"
  soffice --headless --convert-to "$page" --outdir "$work/png" "$1"
  cp "$work/png/${1%.*}.png" "$1.lo.png"
}
convert drawing.svg logo
convert texts.fodg texts
convert fills.fodg fills
python3 make_aligned_emf.py aligned.emf
render aligned.emf
