#include "runtime/output/font_handlers.h"

#include <atomic>
#include <cmath>

#include "platform/canvas_fonts.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

constexpr int32_t kReferenceHeight = 600;  // character (em) height the widths are measured at

// The font as the system would make it at the reference height.
TLogFont ReferenceFont(const TFont& Font) {
  TLogFont lf = LogFontOf(Font);
  lf.Height = -kReferenceHeight;
  lf.Underline = lf.StrikeOut = false;
  return lf;
}

int32_t MeasureChar(const TLogFont& lf, char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  const std::vector<int32_t> adv = TextAdvancesOf(lf, kReferenceHeight, s);
  return adv.empty() ? 0 : adv.front();
}

// S x PointSize x PixelsPerInch / (600 x 72), half to even; a result outside
// the integer range (absurd sizes) saturates.
int32_t Scale(double s, int32_t PixelsPerInch, double PointSize) {
  const double v = s * PointSize * PixelsPerInch / (kReferenceHeight * 72.0);
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

TPKFontManager* gFontManager = nullptr;

// Moves on whenever a manager frees its handlers: a handler a thread keeps
// for a manager that has gone is never used again, even when a new manager
// takes the old one's address.
std::atomic<uint64_t> managerGeneration{1};

// The handler of the last font this thread measured with, found again
// without a key or the manager's lock: a report measures every text it
// prints, mostly in one font after another. Handlers live as long as their
// manager.
struct TLastHandler {
  const TPKFontManager* Manager = nullptr;
  uint64_t Generation = 0;
  std::string Name;
  uint8_t Charset = 0;
  TFontStyles Styles = 0;
  TFontPitch Pitch = fpDefault;
  TPKBaseFontHandler* Handler = nullptr;
};
thread_local TLastHandler lastHandler;

}  // namespace

// ---- Handlers -----------------------------------------------------------------

TPKTrueTypeFontHandler::TPKTrueTypeFontHandler(const TFont& Font) {
  font_.Assign(Font);
  const TLogFont lf = ReferenceFont(Font);
  std::string all;
  for (char32_t cp = 0; cp < 256; ++cp) AppendUtf8(all, cp);
  const std::vector<int32_t> adv = TextAdvancesOf(lf, kReferenceHeight, all);
  for (std::size_t i = 0; i < 256 && i < adv.size(); ++i) Widths[i] = adv[i];
}

int32_t TPKTrueTypeFontHandler::Width(char32_t CodePoint) {
  if (CodePoint < 256) return Widths[CodePoint];
  auto it = others_.find(CodePoint);
  if (it == others_.end()) it = others_.emplace(CodePoint, MeasureChar(ReferenceFont(font_), CodePoint)).first;
  return it->second;
}

int32_t TPKTrueTypeFontHandler::TextWidth(std::string_view Text, int32_t PixelsPerInch, double PointSize) {
  int64_t s = 0;
  // An ASCII byte is a character of its own: most texts are all ASCII, and
  // stepping by whole characters costs several times the table look-up.
  const auto* const bytes = reinterpret_cast<const unsigned char*>(Text.data());
  for (std::size_t i = 0; i < Text.size();) {
    if (bytes[i] < 0x80) {
      s += Widths[bytes[i++]];
    } else {
      s += Width(CharAt(Text, i));
      i += CharLen(Text, i);
    }
  }
  return Scale(static_cast<double>(s), PixelsPerInch, PointSize);
}

TPKNonProportionalFontHandler::TPKNonProportionalFontHandler(const TFont& Font)
    : CharWidth(MeasureChar(ReferenceFont(Font), U'A')) {}

int32_t TPKNonProportionalFontHandler::TextWidth(std::string_view Text, int32_t PixelsPerInch, double PointSize) {
  // Characters counted as the proportional handler steps through them.
  std::size_t n = 0;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(Text.data());
  for (std::size_t i = 0; i < Text.size(); ++n) i += bytes[i] < 0x80 ? 1 : CharLen(Text, i);
  return Scale(static_cast<double>(n) * CharWidth, PixelsPerInch, PointSize);
}

// ---- Manager --------------------------------------------------------------------

TPKFontManager::TPKFontManager() { list_.SetSorted(true); }

void TPKFontManager::beforeDestruction() {
  for (int i = 0; i < list_.Count(); ++i)
    if (TObject* h = list_.Objects(i)) h->free();
  list_.Clear();
  managerGeneration.fetch_add(1, std::memory_order_relaxed);
}

std::string TPKFontManager::FontKey(const TFont& Font) {
  std::string key = Font.Name();
  key += '|';
  key += std::to_string(Font.Charset());
  if (Font.Style() & fsBold) key += "|B";
  if (Font.Style() & fsItalic) key += "|I";
  if (Font.Pitch() == fpVariable) key += "|V";
  if (Font.Pitch() == fpFixed) key += "|F";
  return key;
}

TPKBaseFontHandler* TPKFontManager::GetHandler(const TFont& Font) {
  const std::string key = FontKey(Font);
  {
    std::lock_guard<std::mutex> g(lock_);
    int index;
    if (list_.Find(key, index)) return static_cast<TPKBaseFontHandler*>(list_.Objects(index));
  }
  // Made outside the lock: measuring asks the system for every character.
  TPKBaseFontHandler* handler = MakeHandler(Font);
  std::lock_guard<std::mutex> g(lock_);
  int index;
  if (list_.Find(key, index)) {
    // Another caller made it meanwhile: keep theirs.
    handler->free();
    return static_cast<TPKBaseFontHandler*>(list_.Objects(index));
  }
  list_.AddObject(key, handler);
  return handler;
}

TPKBaseFontHandler* TPKFontManager::MakeHandler(const TFont& Font) {
  const TTextMetric tm = TextMetricOf(ReferenceFont(Font), kReferenceHeight);
  if (tm.FixedPitch) return Create<TPKNonProportionalFontHandler>(Font);
  return Create<TPKTrueTypeFontHandler>(Font);
}

int32_t TPKFontManager::TextWidth(const TFont& Font, std::string_view Text) {
  if (Text.empty()) return 0;
  const TFontStyles styles = Font.Style() & (fsBold | fsItalic);
  TLastHandler& last = lastHandler;
  const uint64_t generation = managerGeneration.load(std::memory_order_relaxed);
  TPKBaseFontHandler* h = nullptr;
  if (last.Handler && last.Manager == this && last.Generation == generation && last.Charset == Font.Charset() &&
      last.Styles == styles && last.Pitch == Font.Pitch() && last.Name == Font.Name())
    h = last.Handler;
  if (!h) {
    h = GetHandler(Font);
    last.Manager = this;
    last.Generation = generation;
    last.Name = Font.Name();
    last.Charset = Font.Charset();
    last.Styles = styles;
    last.Pitch = Font.Pitch();
    last.Handler = h;
  }
  const int32_t p = Font.PixelsPerInch();
  const double height = std::fabs(static_cast<double>(Font.Height()));
  return h->TextWidth(Text, p, height * 72.0 / p);
}

TPKFontManager& FontManager() {
  if (!gFontManager) gFontManager = Create<TPKFontManager>();
  return *gFontManager;
}

void InitFontHandlersUnit() {
  if (!gFontManager) gFontManager = Create<TPKFontManager>();
}

void FinalizeFontHandlersUnit() { FreeAndNil(gFontManager); }

}  // namespace zefa
