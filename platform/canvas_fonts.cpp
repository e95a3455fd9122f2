#include "platform/canvas_fonts.h"

#include <algorithm>
#include <cmath>

#include "platform/font_service.h"

namespace zefa {

namespace {

int32_t RoundPixels(double v) {
  if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

TFontMeasure MeasureOf(const TLogFont& lf, int32_t ppiY) {
  TFontMeasure m;
  m.face = lf.FaceName;
  m.bold = lf.Weight >= 600;
  m.italic = lf.Italic;
  const platform::FontRequest req{m.face, m.bold, m.italic};
  if (lf.Height < 0) {
    m.em = -static_cast<double>(lf.Height);
  } else if (lf.Height > 0) {
    // A cell height: ascent plus descent.
    const platform::FaceMetrics unit = platform::FaceMetricsAt(req, 1.0);
    const double cell = unit.ascent + unit.descent;
    m.em = cell > 0 ? lf.Height / cell : lf.Height;
  } else {
    m.em = std::nearbyint(ppiY * 10.0 / 72.0);
  }
  if (lf.Width > 0) {
    const double avg = platform::FaceMetricsAt(req, m.em).avgCharWidth;
    if (avg > 0) m.xScale = lf.Width / avg;
  }
  return m;
}

TLogFont LogFontOf(const TFont& font) {
  TLogFont lf;
  lf.Height = font.Height();
  lf.Weight = (font.Style() & fsBold) ? 700 : 400;
  lf.Italic = font.Style() & fsItalic;
  lf.Underline = font.Style() & fsUnderline;
  lf.StrikeOut = font.Style() & fsStrikeOut;
  lf.Charset = font.Charset();
  lf.PitchAndFamily = font.Pitch() == fpFixed ? 1 : font.Pitch() == fpVariable ? 2 : 0;
  lf.FaceName = font.Name();
  return lf;
}

TTextMetric TextMetricOf(const TLogFont& lf, int32_t ppiY) {
  const TFontMeasure m = MeasureOf(lf, ppiY);
  const platform::FaceMetrics fm = platform::FaceMetricsAt(RequestOf(m), m.em);
  TTextMetric tm;
  tm.Ascent = RoundPixels(fm.ascent);
  tm.Descent = RoundPixels(fm.descent);
  tm.Height = tm.Ascent + tm.Descent;
  tm.InternalLeading = tm.Height - RoundPixels(m.em);
  tm.AveCharWidth = RoundPixels(fm.avgCharWidth * m.xScale);
  tm.MaxCharWidth = RoundPixels(fm.maxCharWidth * m.xScale);
  tm.FixedPitch = fm.fixedPitch;
  tm.Charset = lf.Charset == 1 ? (fm.symbol ? 2 : 0) : lf.Charset;
  return tm;
}

std::vector<int32_t> TextAdvancesOf(const TLogFont& lf, int32_t ppiY, std::string_view text) {
  std::vector<int32_t> out;
  if (text.empty()) return out;
  const TFontMeasure m = MeasureOf(lf, ppiY);
  platform::TextAdvances(RequestOf(m), text, m.em, m.xScale, out);
  return out;
}

TSize TextExtentOf(const TLogFont& lf, int32_t ppiY, std::string_view text) {
  int64_t cx = 0;
  for (int32_t a : TextAdvancesOf(lf, ppiY, text)) cx += a;
  const TTextMetric tm = TextMetricOf(lf, ppiY);
  return TSize{static_cast<int32_t>(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)), tm.Height};
}

std::vector<uint8_t> FamilyCharsets(const std::string& face) {
  const platform::FaceMetrics fm = platform::FaceMetricsAt({face, false, false}, 1.0);
  return {static_cast<uint8_t>(fm.symbol ? 2 : 0)};
}

}  // namespace zefa
