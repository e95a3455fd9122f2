#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>

#include "platform/graphics.h"
#include "platform/metafile_reader.h"
#include "platform/painting_canvas.h"
#include "platform/svg_library.h"
#include "platform/wait_interrupt.h"

namespace zefa {
namespace {

const std::string kData = std::string(ZF_TEST_DATA) + "/metafiles/";

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(kData + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

bool White(QRgb p) { return qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250; }

// LibreOffice's rendering: an A4 page at 384 per inch with the picture in the
// middle; the picture starts at the first pixel of its (tinted) background.
QImage LibreOfficePicture(const std::string& name, int32_t width, int32_t height) {
  QImage page(QString::fromStdString(kData + name));
  page = page.convertToFormat(QImage::Format_RGB32);
  int left = page.width(), top = page.height();
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (!White(page.pixel(x, y))) left = std::min(left, x), top = std::min(top, y);
  return page.copy(left, top, width, height);
}

// The largest offset, in pixels of the compared images, at which some part of
// the picture still counts as in its place.
constexpr int kShift = 6;

// Region by region (a grid of 16 x 8), the least mean difference of the
// colour channels of `theirs` over every shift of `ours` by up to kShift
// pixels: a region whose content lies further off than that matches at no
// shift. Regions of one flat colour in both are left out (they show no place).
double WorstRegion(const QImage& ours, const QImage& theirs, std::string& where) {
  const int cols = 16, rows = 8;
  double worst = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int x0 = c * theirs.width() / cols, x1 = (c + 1) * theirs.width() / cols;
      const int y0 = r * theirs.height() / rows, y1 = (r + 1) * theirs.height() / rows;
      double best = 1e9;
      for (int dy = -kShift; dy <= kShift; ++dy)
        for (int dx = -kShift; dx <= kShift; ++dx) {
          double sum = 0;
          int n = 0;
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
              const int ox = x + dx, oy = y + dy;
              if (ox < 0 || oy < 0 || ox >= ours.width() || oy >= ours.height()) continue;
              const QRgb a = theirs.pixel(x, y), b = ours.pixel(ox, oy);
              sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
              ++n;
            }
          if (n > 0) best = std::min(best, sum / (3.0 * n));
        }
      if (best > worst) {
        worst = best;
        where = "region " + std::to_string(c) + "," + std::to_string(r);
      }
    }
  return worst;
}

// Our picture stretched over a bitmap at twice the screen size, against
// LibreOffice's rendering of the same file scaled to that size. The fills
// are a WMF of shapes outlined with hairlines (pens of width zero): a
// closed outline drawn as a polyline once filled its star black, and the
// hairlines (outlines, the lines of a hatch) were a hundredth of a
// millimetre wide.
TEST(Metafile, DrawsAsLibreOfficeDoes) {
  struct Case {
    const char* name;
    int32_t width, height;  // pixels at 96 per inch
    QRect hatch;            // where hairlines of a hatch lie (pixels of the compared images)
  } cases[] = {
      // 5658 x 2658 hundredths of a millimetre.
      {"logo.wmf", 214, 100, {}},
      {"logo.emf", 214, 100, {}},
      // 14 x 10 cm.
      {"fills.wmf", 529, 378, QRect(740, 45, 290, 213)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafile mf;
    ASSERT_TRUE(mf.LoadFromBytes(ReadFile(c.name)));
    ASSERT_TRUE(mf.Valid()) << mf.Error();
    EXPECT_EQ(mf.Width(), c.width);
    EXPECT_EQ(mf.Height(), c.height);
    const int w = mf.Width() * 2, h = mf.Height() * 2;
    const QImage theirs = LibreOfficePicture(std::string(c.name) + ".lo.png", mf.Width() * 4, mf.Height() * 4)
                              .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    PaintingCanvas canvas(w, h, 192, 192);
    canvas.StretchDraw(TRect{0, 0, w, h}, mf);
    const QImage ours = canvas.TakeImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("ZF_SCREENSHOT_DIR")) {
      ours.save(QString("%1/%2.ours.png").arg(dir, c.name));
      theirs.save(QString("%1/%2.libreoffice.png").arg(dir, c.name));
    }
    std::string where;
    EXPECT_LT(WorstRegion(ours, theirs, where), 16.0) << where;
    if (!c.hatch.isEmpty()) {
      // As much of the hatch's blue shows as in LibreOffice's rendering.
      auto blue = [&](const QImage& image) {
        int n = 0;
        for (int y = c.hatch.top(); y <= c.hatch.bottom(); ++y)
          for (int x = c.hatch.left(); x <= c.hatch.right(); ++x)
            if (qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y)) > 48) ++n;
        return n;
      };
      EXPECT_GT(blue(theirs), 1000);
      EXPECT_NEAR(static_cast<double>(blue(ours)) / blue(theirs), 1.0, 0.5) << blue(ours) << " vs " << blue(theirs);
    }
    // The same picture a few pixels further along no longer matches: the
    // comparison sees a picture out of place.
    QImage moved(w, h, QImage::Format_RGB32);
    moved.fill(Qt::white);
    QPainter p(&moved);
    p.drawImage(QPoint(kShift + 4, 0), ours);
    p.end();
    EXPECT_GT(WorstRegion(moved, theirs, where), 16.0);
  }
}

// The shapes of an EMF path are filled by the file's rule (the alternate one,
// which the file leaves as it starts): the hole of a ring drawn as one path
// shows the ground, as in LibreOffice's rendering.
TEST(Metafile, EmfPathsAreFilledByTheFilesRule) {
  TMetafile mf;
  ASSERT_TRUE(mf.LoadFromBytes(ReadFile("fills.emf")));
  ASSERT_TRUE(mf.Valid()) << mf.Error();
  const int w = mf.Width() * 2, h = mf.Height() * 2;
  const QImage theirs = LibreOfficePicture("fills.emf.lo.png", mf.Width() * 4, mf.Height() * 4)
                            .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  PaintingCanvas canvas(w, h, 192, 192);
  canvas.StretchDraw(TRect{0, 0, w, h}, mf);
  const QImage ours = canvas.TakeImage().convertToFormat(QImage::Format_RGB32);
  // The ring (9 to 13.5 cm across, 4.6 to 7 cm down) and its hole, in
  // pixels of the 14 x 10 cm picture at twice the screen size.
  for (const QPoint at : {QPoint(700, 360), QPoint(850, 438)}) {
    const QRgb a = ours.pixel(at), b = theirs.pixel(at);
    EXPECT_LT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 30)
        << at.x() << "," << at.y() << ": " << std::hex << a << " vs " << b;
  }
}

// Where the ink of a picture on a tinted ground lies, region by region of a
// grid: how much there is and its centre.
struct InkRegion {
  double amount = 0, x = 0, y = 0;
};
std::vector<InkRegion> InkByRegion(const QImage& image, QRgb ground, int cols, int rows) {
  std::vector<InkRegion> regions(static_cast<size_t>(cols * rows));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int off = std::max({std::abs(qRed(p) - qRed(ground)), std::abs(qGreen(p) - qGreen(ground)),
                                std::abs(qBlue(p) - qBlue(ground))});
      if (off < 96) continue;
      InkRegion& r = regions[static_cast<size_t>(y * rows / image.height() * cols + x * cols / image.width())];
      r.amount += 1, r.x += x, r.y += y;
    }
  for (InkRegion& r : regions)
    if (r.amount > 0) r.x /= r.amount, r.y /= r.amount;
  return regions;
}

// Texts in three faces and sizes turned by 0, 30, 45, 90, 180 and 270
// degrees (one green, one red), and texts aligned by the top, the baseline
// or the bottom of their letters' cell, flat and turned, as LibreOffice draws
// the same file: region by region of the picture, the ink is as much as
// LibreOffice's and its centre lies within two points of theirs. A text
// dropped by its ascent moves its ink by some twenty points, into other
// regions; a bottom-aligned one dropped by its descent, by five to seven.
TEST(Metafile, TurnedTextsLandWhereLibreOfficePutsThem) {
  constexpr int kCols = 8, kRows = 6;
  for (const char* name : {"texts.wmf", "texts.emf", "aligned.emf"}) {
    SCOPED_TRACE(name);
    TMetafile mf;
    ASSERT_TRUE(mf.LoadFromBytes(ReadFile(name)));
    ASSERT_TRUE(mf.Valid()) << mf.Error();
    // 14 x 10 cm.
    EXPECT_NEAR(mf.Width(), 529, 1);
    EXPECT_NEAR(mf.Height(), 378, 1);
    const int w = mf.Width() * 2, h = mf.Height() * 2;
    const QImage theirs = LibreOfficePicture(std::string(name) + ".lo.png", mf.Width() * 4, mf.Height() * 4)
                              .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    PaintingCanvas canvas(w, h, 192, 192);
    canvas.StretchDraw(TRect{0, 0, w, h}, mf);
    const QImage ours = canvas.TakeImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("ZF_SCREENSHOT_DIR")) {
      ours.save(QString("%1/%2.ours.png").arg(dir, name));
      theirs.save(QString("%1/%2.libreoffice.png").arg(dir, name));
    }
    const QRgb ground = theirs.pixel(2, 2);
    const auto a = InkByRegion(ours, ground, kCols, kRows), b = InkByRegion(theirs, ground, kCols, kRows);
    const double regionPixels = static_cast<double>(w) * h / (kCols * kRows);
    const double twoPoints = 2.0 * 192 / 72;
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "region " << i % kCols << "," << i / kCols);
      // Regions with hardly any ink in either show nothing to place.
      if (std::max(a[i].amount, b[i].amount) < regionPixels * 0.005) continue;
      EXPECT_NEAR(a[i].amount / b[i].amount, 1.0, 0.35) << a[i].amount << " vs " << b[i].amount;
      EXPECT_LT(std::hypot(a[i].x - b[i].x, a[i].y - b[i].y), twoPoints)
          << "ours at " << a[i].x << "," << a[i].y << ", LibreOffice's at " << b[i].x << "," << b[i].y;
    }
  }
}

TEST(Metafile, KeepsItsBytesAndSharesItsDrawing) {
  const std::vector<uint8_t> bytes = ReadFile("logo.emf");
  TMetafile mf;
  EXPECT_TRUE(mf.Empty());
  EXPECT_FALSE(mf.Valid());
  ASSERT_TRUE(mf.LoadFromBytes(bytes));
  auto copy = mf.Clone();
  EXPECT_EQ(copy->SaveToBytes(), bytes);
  EXPECT_TRUE(copy->Valid());
  EXPECT_STREQ(copy->Kind(), "Metafile");
  // Its image: its own size, drawn on white.
  const QImage* image = copy->Image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(214, 100));
  const QRgb disc = image->pixel(38, 50);
  EXPECT_TRUE(qRed(disc) > 190 && qGreen(disc) < 80 && qBlue(disc) < 70) << std::hex << disc;
  // Drawn at its own size by Draw, and clipped to the rectangle it is given.
  PaintingCanvas canvas(300, 200, 96, 96);
  canvas.Draw(10, 20, mf);
  const QImage page = canvas.TakeImage();
  EXPECT_TRUE(White(page.pixel(5, 60)));
  EXPECT_FALSE(White(page.pixel(60, 70)));
  EXPECT_TRUE(White(page.pixel(260, 60)));
  // Empty bytes empty it.
  mf.LoadFromBytes({});
  EXPECT_TRUE(mf.Empty());
  EXPECT_FALSE(mf.Valid());
  EXPECT_EQ(mf.Width(), 0);
}

// A placeable WMF written record by record (a 1000 x 1000 unit picture, one
// inch a side), for the cases no drawing program writes on purpose.
class WmfWriter {
 public:
  WmfWriter() { Record(0x020B, {0, 0}), Record(0x020C, {1000, 1000}); }  // window origin and extent
  void Record(uint16_t Function, std::vector<uint16_t> Words, const std::string& Bytes = {}) {
    std::string raw = Bytes;
    if (raw.size() % 2) raw += '\0';
    for (size_t i = 0; i < raw.size(); i += 2)
      Words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8));
    Put32(static_cast<uint32_t>(3 + Words.size()));
    Put16(Function);
    for (uint16_t w : Words) Put16(w);
    largest_ = std::max<uint32_t>(largest_, static_cast<uint32_t>(3 + Words.size()));
  }
  void Brush(uint32_t Bgr) { Record(0x02FC, {0, Low(Bgr), High(Bgr), 0}); }
  void Pen(uint32_t Bgr, uint16_t Width) { Record(0x02FA, {0, Width, 0, Low(Bgr), High(Bgr)}); }
  void Select(uint16_t Slot) { Record(0x012D, {Slot}); }
  void Delete(uint16_t Slot) { Record(0x01F0, {Slot}); }
  void Square(uint16_t X, uint16_t Y) {  // a polypolygon of one square
    Record(0x0538, {1, 5, X, Y, uint16_t(X + 100), Y, uint16_t(X + 100), uint16_t(Y + 100), X, uint16_t(Y + 100), X, Y});
  }
  void TextColour(uint32_t Bgr) { Record(0x0209, {Low(Bgr), High(Bgr)}); }
  void Font(int16_t Height, int16_t Escapement) {
    std::string face = "Liberation Sans";
    face.resize(32, '\0');
    Record(0x02FB, {static_cast<uint16_t>(-Height), 0, static_cast<uint16_t>(Escapement), static_cast<uint16_t>(Escapement),
                    400, 0, 0, 0, 0},
           face);
  }
  void Text(uint16_t X, uint16_t Y, const std::string& T) {
    Record(0x012E, {24});  // baseline
    Record(0x0A32, {Y, X, static_cast<uint16_t>(T.size()), 0}, T);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> d = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0xE8, 3, 0xE8, 3, 0, 0, 0, 0};
    uint16_t check = 0;
    for (size_t i = 0; i < d.size(); i += 2) check ^= static_cast<uint16_t>(d[i] | d[i + 1] << 8);
    d.push_back(static_cast<uint8_t>(check)), d.push_back(static_cast<uint8_t>(check >> 8));
    std::string body = body_;
    body += std::string("\3\0\0\0\0\0", 6);
    const uint32_t words = static_cast<uint32_t>(9 + body.size() / 2);
    const uint8_t header[18] = {1, 0, 9, 0, 0, 3, uint8_t(words), uint8_t(words >> 8), uint8_t(words >> 16), uint8_t(words >> 24),
                                16, 0, uint8_t(largest_), uint8_t(largest_ >> 8), uint8_t(largest_ >> 16), uint8_t(largest_ >> 24), 0, 0};
    d.insert(d.end(), header, header + 18);
    d.insert(d.end(), body.begin(), body.end());
    return d;
  }

 private:
  static uint16_t Low(uint32_t v) { return static_cast<uint16_t>(v); }
  static uint16_t High(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
  void Put16(uint16_t v) { body_ += static_cast<char>(v & 0xFF), body_ += static_cast<char>(v >> 8); }
  void Put32(uint32_t v) { Put16(Low(v)), Put16(High(v)); }
  std::string body_;
  uint32_t largest_ = 3;
};

// The colours a WMF's records select are the colours drawn, however its
// object table is used: a brush in slot 0 taken over from a deleted pen, a
// palette taking a slot, pens and brushes deleted while a saved state still
// names them, a text colour set inside a saved state and restored, a turned
// text's colour.
// Qt SVG comes with the SVG library, which is loaded when the first
// metafile is read: a process that reads none loads neither, and one that
// reads a metafile draws it. Checked in a fresh process, as the other tests
// read metafiles.
TEST(Metafile, QtSvgIsLoadedOnlyOnceAMetafileIsRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto loaded = [] {
          return dlopen("libQt6Svg.so.6", RTLD_NOW | RTLD_NOLOAD) != nullptr ||
                 dlopen(platform::SvgLibraryName(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        };
        TMetafile empty;
        const bool before = loaded() || empty.Valid();
        TMetafile mf;
        const bool read = mf.LoadFromBytes(ReadFile("logo.emf")) && mf.Valid();
        const QImage* image = read ? mf.Image() : nullptr;
        const bool drawn = image && !White(image->pixel(38, 50));
        std::fprintf(stderr, "before %d read %d drawn %d after %d\n", before, read, drawn, loaded());
        std::_Exit(!before && read && drawn && loaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Metafile, WmfColoursFollowTheObjectTable) {
  struct Case {
    const char* what;
    std::function<void(WmfWriter&)> draw;
    std::vector<std::string> colours;  // in the order drawn
  };
  const Case cases[] = {
      {"brush reusing the slot of a deleted pen",
       [](WmfWriter& w) {
         w.Pen(0x000000, 0), w.Select(0), w.Brush(0xFFFFFF), w.Select(1);
         w.Record(0x001E, {});  // save
         w.Pen(0x00A000, 10), w.Select(2), w.Delete(0);
         w.Brush(0x00FFFF), w.Select(0), w.Delete(1);
         w.Square(100, 100);
         w.Record(0x0127, {0xFFFF});  // restore
         w.Pen(0x0000FF, 10), w.Select(1), w.Delete(2);
         w.Brush(0xFF0000), w.Select(2), w.Delete(0);
         w.Square(300, 100);
       },
       {"fill:#ffff00", "stroke:#00a000", "fill:#0000ff", "stroke:#ff0000"}},
      {"palette in slot 0",
       [](WmfWriter& w) {
         w.Record(0x00F7, {0x300, 2}, std::string("\x10\x20\x30\0\x40\x50\x60\0", 8));
         w.Record(0x0234, {0});
         w.Pen(0x800080, 10), w.Select(1), w.Brush(0x0080FF), w.Select(2);
         w.Square(100, 100);
       },
       {"fill:#ff8000", "stroke:#800080"}},
      {"text colour restored with its state, turned text",
       [](WmfWriter& w) {
         w.Font(60, 300), w.Select(0);
         w.TextColour(0x008000);
         w.Record(0x001E, {});
         w.TextColour(0x0000FF);
         w.Text(100, 300, "Red");
         w.Record(0x0127, {0xFFFF});
         w.Text(100, 600, "Green");
       },
       {"fill:#ff0000", "fill:#008000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WmfWriter w;
    c.draw(w);
    platform::MetafileHeader header;
    std::string svg, error;
    ASSERT_TRUE(platform::MetafileToSvg(w.Bytes(), header, svg, error)) << error;
    size_t at = 0;
    for (const std::string& colour : c.colours) {
      const size_t found = svg.find(colour, at);
      EXPECT_NE(found, std::string::npos) << colour << " after " << at << " in\n" << svg;
      if (found != std::string::npos) at = found;
    }
  }
}

// A file that cannot be read keeps its bytes, is not valid, says why and
// draws nothing, whether the fault is in its structure (found before the
// libraries see it) or inside its records (the libraries fail or are stopped).
TEST(Metafile, DamagedFilesAreNotValid) {
  const std::vector<uint8_t> wmf = ReadFile("logo.wmf"), emf = ReadFile("logo.emf");
  ASSERT_GT(wmf.size(), 200u);
  ASSERT_GT(emf.size(), 200u);
  auto with = [](std::vector<uint8_t> d, size_t at, std::vector<uint8_t> v) {
    for (size_t i = 0; i < v.size(); ++i) d[at + i] = v[i];
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"not a metafile", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"placeable header cut short", std::vector<uint8_t>(wmf.begin(), wmf.begin() + 10)},
      {"wmf cut inside a record", std::vector<uint8_t>(wmf.begin(), wmf.end() - 100)},
      {"wmf without units per inch", with(wmf, 14, {0, 0})},
      {"wmf record of size 0", with(wmf, 40, {0, 0, 0, 0})},
      {"wmf record larger than the file", with(wmf, 40, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"wmf of an empty frame", with(wmf, 6, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"emf cut inside a record", std::vector<uint8_t>(emf.begin(), emf.end() - 100)},
      {"emf record of an odd size", with(emf, 4, {0x6D, 0, 0, 0})},
      {"emf of a huge frame", with(emf, 32, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"emf without its end record", with(emf, emf.size() - 20, {0x46, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMetafile mf;
    EXPECT_TRUE(mf.LoadFromBytes(c.bytes));
    EXPECT_FALSE(mf.Empty());
    EXPECT_FALSE(mf.Valid());
    EXPECT_FALSE(mf.Error().empty());
    EXPECT_EQ(mf.SaveToBytes(), c.bytes);
    EXPECT_EQ(mf.Image(), nullptr);
    EXPECT_EQ(mf.Width(), 0);
    PaintingCanvas canvas(40, 40, 96, 96);
    canvas.StretchDraw(TRect{0, 0, 40, 40}, mf);
    EXPECT_TRUE(White(canvas.TakeImage().pixel(20, 20)));
  }
}

// An EMF of Lines straight lines (a zigzag over a 1000-pixel square), or
// of Lines polylines of Points points each.
std::vector<uint8_t> LineEmf(uint32_t Lines, uint32_t Points = 0) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v : {1u, 88u, 0u, 0u, 999u, 999u, 0u, 0u, 26499u, 26499u, 0x464D4520u, 0x10000u, 0u, 0u, 1u, 0u, 0u,
                     0u, 1000u, 1000u, 265u, 265u})
    put(v);
  put(27), put(16), put(0), put(0);
  for (uint32_t i = 0; i < Lines; ++i) {
    if (Points == 0) {
      put(54), put(16), put(i % 2 ? 0 : 999), put(i % 1000);
      continue;
    }
    put(87), put(28 + 4 * Points), put(0), put(0), put(999), put(999), put(Points);
    for (uint32_t p = 0; p < Points; ++p) put((p * 7 + i) % 1000 | ((p * 13 + i) % 1000) << 16);
  }
  put(14), put(20), put(0), put(16), put(20);
  return out;
}

// The children of this process that run the metafile reader.
std::vector<pid_t> Readers() {
  std::vector<pid_t> found;
  DIR* d = opendir("/proc");
  while (const dirent* e = readdir(d)) {
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    std::string line, name;
    pid_t parent = 0;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("PPid:", 0) == 0) parent = std::atoi(line.c_str() + 5);
    }
    if (parent == getpid() && name.rfind("zefa_metafile", 0) == 0) found.push_back(std::atoi(e->d_name));
  }
  closedir(d);
  return found;
}

// What a picture may cost the program showing it is bounded before it is
// parsed, and what it costs is paid once: a drawing of too many parts is
// refused with its reason, a raster is kept for the next page.
TEST(Metafile, ADrawingIsBoundedAndRasterisedOnce) {
  struct Case {
    uint32_t lines;
    const char* why;
  };
  for (const Case& c : {Case{30000, "too many parts"}, Case{200000, "too many records"}}) {
    TMetafile many;
    many.LoadFromBytes(LineEmf(c.lines));
    EXPECT_FALSE(many.Valid());
    EXPECT_NE(many.Error().find(c.why), std::string::npos) << many.Error();
  }

  TMetafile logo;
  logo.LoadFromBytes(ReadFile("logo.emf"));
  ASSERT_TRUE(logo.Valid());
  const auto raster = logo.RasterAt(428, 200, 192);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(raster->size(), QSize(428, 200));
  // Another copy of the picture (the next page's) gets the same raster.
  auto copy = logo.Clone();
  EXPECT_EQ(static_cast<TMetafile&>(*copy).RasterAt(428, 200, 192), raster);
  EXPECT_NE(logo.RasterAt(214, 100, 96), raster);
}

// A stop request of the process ends a conversion at once: the reader is
// killed and the picture says why.
TEST(Metafile, AStopRequestEndsTheConversion) {
  const std::vector<uint8_t> bytes = LineEmf(1000, 6000);  // seconds of work for the reader
  std::string error;
  std::thread convert([&] {
    platform::MetafileHeader header;
    std::string svg;
    platform::MetafileToSvg(bytes, header, svg, error);
  });
  std::vector<pid_t> readers;
  for (int i = 0; i < 6000 && readers.empty(); ++i) {
    readers = Readers();
    if (readers.empty()) usleep(10000);
  }
  ASSERT_FALSE(readers.empty());
  platform::RequestWaitInterrupt();
  convert.join();
  platform::ClearWaitInterrupt();
  EXPECT_EQ(error, "reading the metafile was stopped");
  for (pid_t reader : readers) EXPECT_NE(kill(reader, 0), 0);
}

}  // namespace
}  // namespace zefa
