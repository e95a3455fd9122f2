#include "platform/font_service.h"

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QRawFont>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "platform/utf8.h"

namespace zefa::platform {

namespace {

// Big-endian reads from a font table; 0 past the end.
uint16_t U16(const QByteArray& t, int at) {
  if (at < 0 || at + 2 > t.size()) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(t[at]) << 8) | static_cast<uint8_t>(t[at + 1]));
}
uint32_t U32(const QByteArray& t, int at) { return (static_cast<uint32_t>(U16(t, at)) << 16) | U16(t, at + 2); }

// One loaded face. All lengths are in design units (the face is loaded at a
// pixel size equal to its units per em, so one pixel is one unit).
struct Face {
  QRawFont raw;
  // Copies sized for drawing, kept so that the next text of the same size
  // finds its glyphs already rendered (a fresh size starts an empty glyph
  // cache). Each thread keeps its own: one engine is never used by two
  // threads at once.
  struct Sized {
    std::thread::id thread;
    double em;
    QRawFont raw;
  };
  std::vector<Sized> sized;
  double upem = 1000;
  double ascent = 0, descent = 0, avgWidth = 0, maxWidth = 0;
  double underlinePos = 0, underlineSize = 0, strikePos = 0, strikeSize = 0;
  bool fixedPitch = false, symbol = false, serif = false;
  std::string family;
  std::array<uint32_t, 256> lowGlyph{};
  std::array<double, 256> lowAdvance{};
  struct Entry {
    uint32_t glyph;
    double advance;
  };
  std::unordered_map<char32_t, Entry> others;

  Entry Measure(char32_t cp) {
    uint32_t g = 0;
    const QString s = QString::fromUcs4(&cp, 1);
    const QList<quint32> glyphs = raw.glyphIndexesForString(s);
    if (!glyphs.isEmpty()) g = glyphs.first();
    if (g == 0 && symbol && cp < 256) {
      const char32_t pua = 0xF000 + cp;
      const QList<quint32> alt = raw.glyphIndexesForString(QString::fromUcs4(&pua, 1));
      if (!alt.isEmpty()) g = alt.first();
    }
    const quint32 gi = g;
    QPointF adv;
    raw.advancesForGlyphIndexes(&gi, &adv, 1, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
    return Entry{g, adv.x()};
  }

  const Entry& Lookup(char32_t cp) {
    auto it = others.find(cp);
    if (it == others.end()) it = others.emplace(cp, Measure(cp)).first;
    return it->second;
  }

  double Advance(char32_t cp) { return cp < 256 ? lowAdvance[cp] : Lookup(cp).advance; }
  uint32_t Glyph(char32_t cp) { return cp < 256 ? lowGlyph[cp] : Lookup(cp).glyph; }
};

std::unique_ptr<Face> LoadFace(const FontRequest& req) {
  if (!qGuiApp) throw std::logic_error("font service: no application object");
  QFont f(QString::fromStdString(req.face));
  f.setBold(req.bold);
  f.setItalic(req.italic);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  f.setPixelSize(100);
  auto face = std::make_unique<Face>();
  face->raw = QRawFont::fromFont(f);
  if (!face->raw.isValid()) throw std::runtime_error("font service: no face for \"" + req.face + "\"");
  const int upem = face->raw.unitsPerEm() > 0 ? static_cast<int>(face->raw.unitsPerEm()) : 2048;
  face->upem = upem;
  face->raw.setPixelSize(upem);
  face->family = face->raw.familyName().toStdString();

  const QByteArray os2 = face->raw.fontTable("OS/2");
  const QByteArray hhea = face->raw.fontTable("hhea");
  const QByteArray post = face->raw.fontTable("post");
  const QByteArray cmap = face->raw.fontTable("cmap");
  // The Windows ascent and descent are what the system's own text metrics report.
  if (os2.size() >= 78 && (U16(os2, 74) || U16(os2, 76))) {
    face->ascent = U16(os2, 74);
    face->descent = U16(os2, 76);
  } else {
    face->ascent = face->raw.ascent();
    face->descent = face->raw.descent();
  }
  if (os2.size() >= 4) face->avgWidth = static_cast<int16_t>(U16(os2, 2));
  if (hhea.size() >= 12) face->maxWidth = U16(hhea, 10);
  face->fixedPitch = post.size() >= 16 && U32(post, 12) != 0;
  // post: underline position (centre of the line, negative below the
  // baseline) and thickness; OS/2: strike-out size and position (its bottom).
  face->underlineSize = post.size() >= 12 ? std::max<int>(U16(post, 10), 1) : upem / 20.0;
  face->underlinePos = post.size() >= 12 ? -static_cast<int16_t>(U16(post, 8)) - face->underlineSize / 2 : upem / 10.0;
  face->strikeSize = os2.size() >= 30 ? std::max<int>(U16(os2, 26), 1) : upem / 20.0;
  face->strikePos = os2.size() >= 30 ? static_cast<int16_t>(U16(os2, 28)) + face->strikeSize : upem / 3.0;
  // PANOSE for Latin text faces names the serif style; otherwise the IBM
  // family class; a face with neither goes by its name.
  const int panoseFamily = os2.size() >= 34 ? static_cast<uint8_t>(os2[32]) : 0;
  const int serifStyle = os2.size() >= 34 ? static_cast<uint8_t>(os2[33]) : 0;
  const int familyClass = os2.size() >= 32 ? static_cast<uint8_t>(os2[30]) : 0;
  if (panoseFamily == 2 && serifStyle >= 2 && serifStyle <= 13) {
    face->serif = serifStyle <= 10;
  } else if (familyClass >= 1 && familyClass <= 8 && familyClass != 6) {
    face->serif = familyClass != 8;
  } else {
    const QString name = face->raw.familyName();
    face->serif = name.contains(QLatin1String("Serif"), Qt::CaseInsensitive) &&
                  !name.contains(QLatin1String("Sans"), Qt::CaseInsensitive);
  }
  const int tables = U16(cmap, 2);
  for (int i = 0; i < tables; ++i)
    if (U16(cmap, 4 + i * 8) == 3 && U16(cmap, 6 + i * 8) == 0) face->symbol = true;

  for (char32_t cp = 0; cp < 256; ++cp) {
    const Face::Entry e = face->Measure(cp);
    face->lowGlyph[cp] = e.glyph;
    face->lowAdvance[cp] = e.advance;
  }
  if (face->avgWidth <= 0) face->avgWidth = face->lowAdvance['x'];
  if (face->maxWidth <= 0)
    for (double a : face->lowAdvance) face->maxWidth = std::max(face->maxWidth, a);
  return face;
}

struct Cache {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Face>> faces;
  // The last face asked for: text output asks for the same face many times in a row.
  FontRequest last;
  Face* lastFace = nullptr;
};

// Never freed: font engines must not outlive the application object's font
// database, and the faces are wanted until the process ends.
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

// Callers hold the cache's lock for as long as they use the face (its
// cache of characters beyond the table grows on use).
Face& FaceFor(const FontRequest& req) {
  Cache& c = TheCache();
  if (c.lastFace && c.last == req) return *c.lastFace;
  std::string key = req.face;
  key += req.bold ? "|B" : "|";
  key += req.italic ? "I" : "";
  auto it = c.faces.find(key);
  if (it == c.faces.end()) it = c.faces.emplace(key, LoadFace(req)).first;
  c.last = req;
  c.lastFace = it->second.get();
  return *c.lastFace;
}

int32_t RoundPixels(double v) {
  if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

double CharAdvance(const FontRequest& font, char32_t cp, double emPixels) {
  std::lock_guard<std::mutex> g(TheCache().lock);
  Face& f = FaceFor(font);
  return f.Advance(cp) * emPixels / f.upem;
}

FaceMetrics FaceMetricsAt(const FontRequest& font, double emPixels) {
  std::lock_guard<std::mutex> g(TheCache().lock);
  Face& f = FaceFor(font);
  const double k = emPixels / f.upem;
  FaceMetrics m;
  m.ascent = f.ascent * k;
  m.descent = f.descent * k;
  m.internalLeading = (f.ascent + f.descent - f.upem) * k;
  m.fixedPitch = f.fixedPitch;
  m.serif = f.serif;
  m.resolvedFamily = f.family;
  m.symbol = f.symbol;
  m.avgCharWidth = f.avgWidth * k;
  m.maxCharWidth = f.maxWidth * k;
  m.unitsPerEm = f.upem;
  m.underlinePosition = f.underlinePos * k;
  m.underlineThickness = f.underlineSize * k;
  m.strikeoutPosition = f.strikePos * k;
  m.strikeoutSize = f.strikeSize * k;
  return m;
}

void TextAdvances(const FontRequest& font, std::string_view text, double emPixels, double xScale,
                  std::vector<int32_t>& out) {
  if (text.empty()) return;
  std::lock_guard<std::mutex> g(TheCache().lock);
  Face& f = FaceFor(font);
  // Same order of operations as a width computed from the font file
  // (advance x size / units per em), so exact halves stay exact.
  for (std::size_t i = 0; i < text.size(); i += CharLen(text, i))
    out.push_back(RoundPixels(f.Advance(CharAt(text, i)) * emPixels / f.upem * xScale));
}

int32_t RoundedAdvance(const FontRequest& font, char32_t cp, double emPixels, double xScale) {
  std::lock_guard<std::mutex> g(TheCache().lock);
  Face& f = FaceFor(font);
  return RoundPixels(f.Advance(cp) * emPixels / f.upem * xScale);
}

const QRawFont& RawFontFor(const FontRequest& font) {
  std::lock_guard<std::mutex> g(TheCache().lock);
  return FaceFor(font).raw;
}

QRawFont RawFontAt(const FontRequest& font, double emPixels) {
  // Enough for the sizes of one page at one zoom; the oldest goes first.
  constexpr std::size_t kMaxSized = 16;
  std::lock_guard<std::mutex> g(TheCache().lock);
  Face& f = FaceFor(font);
  const std::thread::id me = std::this_thread::get_id();
  for (const Face::Sized& s : f.sized)
    if (s.em == emPixels && s.thread == me) return s.raw;
  QRawFont raw = f.raw;
  raw.setPixelSize(emPixels);
  if (f.sized.size() >= kMaxSized) f.sized.erase(f.sized.begin());
  f.sized.push_back({me, emPixels, raw});
  return raw;
}

uint32_t GlyphIndexFor(const FontRequest& font, char32_t cp) {
  std::lock_guard<std::mutex> g(TheCache().lock);
  return FaceFor(font).Glyph(cp);
}

}  // namespace zefa::platform
