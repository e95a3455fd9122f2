#include "platform/canvas_fonts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/font_service.h"
#include "platform/utf8.h"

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

namespace {

TTextMetric ComputeTextMetric(const TLogFont& lf, int32_t ppiY) {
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

}  // namespace

// A logical font measured at one resolution: its metrics, and the rounded
// advance of each character as it is first met. Measuring a string then
// costs a lookup per character; the advances come from the font service's
// own arithmetic, so they are the bits it gives. Report jobs measure on
// threads of their own: the advances below 256 are read and filled without
// a lock (two threads meeting a character first both write the one value
// the font service gives), the rarer others under the font's own lock.
class TMeasuredFont {
 public:
  TMeasuredFont(const TLogFont& lf, int32_t ppiY)
      : measure(MeasureOf(lf, ppiY)), request(RequestOf(measure)), metric(ComputeTextMetric(lf, ppiY)) {
    for (auto& a : low_) a.store(kUnknown, std::memory_order_relaxed);
  }
  int32_t Advance(char32_t cp) {
    if (cp < 256) {
      int32_t v = low_[cp].load(std::memory_order_relaxed);
      if (v == kUnknown) {
        v = platform::RoundedAdvance(request, cp, measure.em, measure.xScale);
        low_[cp].store(v, std::memory_order_relaxed);
      }
      return v;
    }
    std::lock_guard<std::mutex> g(othersLock_);
    auto it = others_.find(cp);
    if (it == others_.end())
      it = others_.emplace(cp, platform::RoundedAdvance(request, cp, measure.em, measure.xScale)).first;
    return it->second;
  }

  const TFontMeasure measure;
  const platform::FontRequest request;
  const TTextMetric metric;

 private:
  // No advance is this: the font service clamps what it cannot represent.
  static constexpr int32_t kUnknown = INT32_MIN;
  std::array<std::atomic<int32_t>, 256> low_;
  std::mutex othersLock_;
  std::unordered_map<char32_t, int32_t> others_;
};

namespace {

using SizedFont = TMeasuredFont;

// What tells two logical fonts apart for measuring.
using SizedKey = std::tuple<std::string, int32_t, int32_t, bool, bool, uint8_t, int32_t>;

struct SizedCache {
  std::mutex lock;
  std::map<SizedKey, std::shared_ptr<SizedFont>> fonts;
  // Text is measured in one font many times in a row.
  TLogFont lastFont;
  int32_t lastPpi = 0;
  SizedFont* last = nullptr;
};

// Never freed, like the font service's faces it measures with.
SizedCache& TheSizedCache() {
  static SizedCache* cache = new SizedCache;
  return *cache;
}

// Callers hold the cache's lock while they use the entry.
std::shared_ptr<SizedFont>* SharedFor(SizedCache& c, const TLogFont& lf, int32_t ppiY) {
  SizedKey key{lf.FaceName, lf.Height, lf.Width, lf.Weight >= 600, lf.Italic, lf.Charset, ppiY};
  auto it = c.fonts.find(key);
  if (it == c.fonts.end()) {
    // A report uses a few fonts; a run through thousands of sizes starts over
    // rather than growing without end. Fonts a canvas still holds live on
    // with it.
    if (c.fonts.size() >= 512) {
      c.last = nullptr;
      c.fonts.clear();
    }
    it = c.fonts.emplace(std::move(key), std::make_shared<SizedFont>(lf, ppiY)).first;
  }
  c.last = it->second.get();
  c.lastFont = lf;
  c.lastPpi = ppiY;
  return &it->second;
}

SizedFont& SizedFor(SizedCache& c, const TLogFont& lf, int32_t ppiY) {
  if (c.last && c.lastPpi == ppiY && c.lastFont == lf) return *c.last;
  return **SharedFor(c, lf, ppiY);
}

TSize ExtentIn(SizedFont& f, std::string_view text) {
  int64_t cx = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Most text is ASCII: one byte, one character, no decoding call.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      cx += f.Advance(b);
      ++i;
    } else {
      cx += f.Advance(CharAt(text, i));
      i += CharLen(text, i);
    }
  }
  return TSize{static_cast<int32_t>(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)), f.metric.Height};
}

}  // namespace

TTextMetric TextMetricOf(const TLogFont& lf, int32_t ppiY) {
  SizedCache& c = TheSizedCache();
  std::lock_guard<std::mutex> g(c.lock);
  return SizedFor(c, lf, ppiY).metric;
}

std::vector<int32_t> TextAdvancesOf(const TLogFont& lf, int32_t ppiY, std::string_view text) {
  std::vector<int32_t> out;
  if (text.empty()) return out;
  out.reserve(text.size());
  SizedCache& c = TheSizedCache();
  std::lock_guard<std::mutex> g(c.lock);
  SizedFont& f = SizedFor(c, lf, ppiY);
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(f.Advance(b));
      ++i;
    } else {
      out.push_back(f.Advance(CharAt(text, i)));
      i += CharLen(text, i);
    }
  }
  return out;
}

TSize TextExtentOf(const TLogFont& lf, int32_t ppiY, std::string_view text) {
  SizedCache& c = TheSizedCache();
  std::lock_guard<std::mutex> g(c.lock);
  return ExtentIn(SizedFor(c, lf, ppiY), text);
}

std::shared_ptr<TMeasuredFont> MeasuredFontOf(const TLogFont& lf, int32_t ppiY) {
  SizedCache& c = TheSizedCache();
  std::lock_guard<std::mutex> g(c.lock);
  return *SharedFor(c, lf, ppiY);
}

TSize TextExtentOf(TMeasuredFont& font, std::string_view text) { return ExtentIn(font, text); }

std::vector<uint8_t> FamilyCharsets(const std::string& face) {
  const platform::FaceMetrics fm = platform::FaceMetricsAt({face, false, false}, 1.0);
  return {static_cast<uint8_t>(fm.symbol ? 2 : 0)};
}

}  // namespace zefa
