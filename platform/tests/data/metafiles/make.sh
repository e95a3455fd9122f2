#!/bin/sh
# Makes the test metafiles and the reference rasters beside them with
# LibreOffice (package libreoffice-draw), from drawing.svg (text, lines,
# fills and a bitmap). Run from this folder; the results are committed, so
# the tests need no office suite:
#   logo.wmf, logo.emf        drawing.svg converted by LibreOffice Draw
#   logo.wmf.lo.png, logo.emf.lo.png
#                             LibreOffice's own rendering of each metafile:
#                             an A4 page at 384 pixels per inch (3176 x 4492)
#                             with the picture in its middle
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
soffice --headless --convert-to wmf --outdir "$work" drawing.svg
soffice --headless --convert-to emf --outdir "$work" drawing.svg
cp "$work/drawing.wmf" logo.wmf
cp "$work/drawing.emf" logo.emf
page='png:draw_png_Export:{"PixelWidth":{"type":"long","value":"3176"},"PixelHeight":{"type":"long","value":"4492"}}'
for kind in wmf emf; do
  mkdir -p "$work/$kind"
  soffice --headless --convert-to "$page" --outdir "$work/$kind" "logo.$kind"
  cp "$work/$kind/logo.png" "logo.$kind.lo.png"
done
