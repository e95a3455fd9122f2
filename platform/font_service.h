// Font metrics from the system's fonts (fontconfig through Qt), as design
// metrics: a face is loaded at a pixel size equal to its units per em and its
// advances are scaled in double to the size wanted. Nothing here allocates a
// page bitmap. Needs the application object (unit start-up does not call it).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QRawFont;

namespace zefa::platform {

struct FontRequest {
  std::string face;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontRequest&) const = default;
};

struct FaceMetrics {
  double ascent = 0, descent = 0, internalLeading = 0;  // at the em size asked
  bool fixedPitch = false;
  // The face's letters carry serifs (its classification says so, or, when
  // it has none, its family name does).
  bool serif = false;
  std::string resolvedFamily;  // the family fontconfig chose (e.g. "Liberation Sans")
  bool symbol = false;         // a symbol-encoded face (character set 2)
  double avgCharWidth = 0;     // the face's average character width at the em size asked
  double maxCharWidth = 0;     // its widest advance at the em size asked
  double unitsPerEm = 0;       // design units per em of the face
  // Lines of underlined and struck-out text at the em size asked: the
  // underline's top below the baseline, the strike-out's top above it.
  double underlinePosition = 0, underlineThickness = 0;
  double strikeoutPosition = 0, strikeoutSize = 0;
};

// Advance of one code point at an em height of emPixels, in (fractional) pixels.
// A symbol face takes codes 0-255 from its private-use block (U+F000 + code)
// when it has no glyph for the code itself. A character the face lacks
// measures as its missing-glyph box.
double CharAdvance(const FontRequest& font, char32_t cp, double emPixels);
FaceMetrics FaceMetricsAt(const FontRequest& font, double emPixels);

// The advance of every character of a UTF-8 text (token bytes and stray bytes
// count as one character each) at an em height of emPixels, each rounded half
// to even and stretched by xScale: what a canvas measures and where it places
// the glyphs. Appends to out.
void TextAdvances(const FontRequest& font, std::string_view text, double emPixels, double xScale,
                  std::vector<int32_t>& out);

// One character's advance as TextAdvances gives it, for caches of rounded
// advances (the same arithmetic, so the same bits).
int32_t RoundedAdvance(const FontRequest& font, char32_t cp, double emPixels, double xScale);

// The face as loaded (at its units-per-em pixel size), for drawing glyph runs,
// and the glyph index of a code point in it.
const QRawFont& RawFontFor(const FontRequest& font);
// The face at an em height of emPixels, for drawing glyph runs; repeated
// sizes share their rendered glyphs.
QRawFont RawFontAt(const FontRequest& font, double emPixels);
uint32_t GlyphIndexFor(const FontRequest& font, char32_t cp);

}  // namespace zefa::platform
