// Logical fonts as every canvas measures them: the face asked of the font
// service, the em height in pixels, metrics and per-character advances.
// Canvases place glyphs at exactly these advances.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/font_service.h"

namespace zefa {

// What a logical font measures as, shared by every canvas: the face request,
// the em height in pixels and the horizontal stretch of its Width.
struct TFontMeasure {
  std::string face;
  bool bold = false, italic = false;
  double em = 0;      // pixels
  double xScale = 1;  // from a non-zero Width
};
inline platform::FontRequest RequestOf(const TFontMeasure& m) { return {m.face, m.bold, m.italic}; }
TFontMeasure MeasureOf(const TLogFont& lf, int32_t ppiY);
// The canvas font as a logical font at the canvas's resolution.
TLogFont LogFontOf(const TFont& font);
TTextMetric TextMetricOf(const TLogFont& lf, int32_t ppiY);
// Pixel advances of each character of text in the font (sum = extent).
std::vector<int32_t> TextAdvancesOf(const TLogFont& lf, int32_t ppiY, std::string_view text);
TSize TextExtentOf(const TLogFont& lf, int32_t ppiY, std::string_view text);
// A logical font made ready for measuring at one resolution. A canvas keeps
// the one of its selected font and measures with it without a lock; it stays
// good while held, whatever the shared cache of them does meanwhile.
class TMeasuredFont;
std::shared_ptr<TMeasuredFont> MeasuredFontOf(const TLogFont& lf, int32_t ppiY);
TSize TextExtentOf(TMeasuredFont& font, std::string_view text);
// The character sets the faces of a family report: symbol faces 2, others 0.
std::vector<uint8_t> FamilyCharsets(const std::string& face);

}  // namespace zefa
