#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QRawFont>
#include <thread>

#include "platform/canvas_fonts.h"
#include "platform/font_service.h"
#include "platform/painting_canvas.h"
#include "platform/recording_canvas.h"

namespace zefa {
namespace {

TLogFont Arial(int32_t height) {
  TLogFont lf;
  lf.Height = height;
  lf.FaceName = "Arial";
  return lf;
}

TEST(FontService, DesignMetrics) {
  // Liberation Sans: 2048 units per em, Windows ascent 1854, descent 434.
  const platform::FaceMetrics m = platform::FaceMetricsAt({"Arial"}, 600);
  EXPECT_EQ(m.resolvedFamily, "Liberation Sans");
  EXPECT_DOUBLE_EQ(m.unitsPerEm, 2048);
  EXPECT_DOUBLE_EQ(m.ascent, 1854 * 600 / 2048.0);
  EXPECT_DOUBLE_EQ(m.internalLeading, (1854 + 434 - 2048) * 600 / 2048.0);
  EXPECT_FALSE(m.fixedPitch);
  EXPECT_TRUE(platform::FaceMetricsAt({"Courier New"}, 10).fixedPitch);
  // "A" is 1366 units wide.
  EXPECT_DOUBLE_EQ(platform::CharAdvance({"Arial"}, 'A', 2048), 1366);
}

TEST(FontService, SizedFacesAreSharedPerSizeAndThread) {
  const QRawFont a = platform::RawFontAt({"Arial"}, 20);
  EXPECT_DOUBLE_EQ(a.pixelSize(), 20);
  EXPECT_EQ(platform::RawFontAt({"Arial"}, 20), a);
  EXPECT_NE(platform::RawFontAt({"Arial"}, 21), a);
  QRawFont other;
  std::thread([&] { other = platform::RawFontAt({"Arial"}, 20); }).join();
  EXPECT_NE(other, a);
  EXPECT_DOUBLE_EQ(other.pixelSize(), 20);
}

// The cached advances of a logical font are the bits the font service
// computes for each string afresh, in faces, styles, sizes, stretches and
// resolutions, for Latin-1, other code points, token and stray bytes, first
// measured and again from the cache.
TEST(CanvasFonts, CachedAdvancesEqualTheFontServiceWidths) {
  const std::string texts[] = {"The quick brown fox jumps over the lazy dog; 0123456789",
                               "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 1.234,56 \xE2\x80\x94 \xE4\xB8\xAD\xE6\x96\x87",
                               std::string("tok\xFB" "en \xFF stray \x01\x02 ", 19), "W", ""};
  auto check = [&](const TLogFont& lf, int32_t ppi) {
    const TFontMeasure m = MeasureOf(lf, ppi);
    for (const std::string& t : texts) {
      std::vector<int32_t> fresh;
      platform::TextAdvances(RequestOf(m), t, m.em, m.xScale, fresh);
      ASSERT_EQ(TextAdvancesOf(lf, ppi, t), fresh) << lf.FaceName << " " << lf.Height << " " << ppi << " " << t;
      int64_t sum = 0;
      for (int32_t a : fresh) sum += a;
      EXPECT_EQ(TextExtentOf(lf, ppi, t).cx, sum);
    }
  };
  for (int round = 0; round < 2; ++round) {
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "DejaVu Sans"})
      for (int32_t height : {-1, -7, -13, -133, -1000, 10, 57})
        for (int32_t width : {0, 5})
          for (int32_t weight : {400, 700})
            for (int32_t ppi : {72, 96, 600}) {
              TLogFont lf = Arial(height);
              lf.FaceName = face;
              lf.Width = width;
              lf.Weight = weight;
              lf.Italic = height == 10;
              check(lf, ppi);
            }
  }
}

// Report jobs measure on threads of their own with the fonts they hold:
// threads meeting the same fresh fonts at once get the font service's widths,
// and what they hold stays good while the shared cache starts over.
TEST(CanvasFonts, HeldFontsMeasureAlikeOnThreadsAtOnce) {
  const std::string text = "Orders 1234.56 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD";
  auto expected = [&](const TLogFont& lf, int32_t ppi) {
    const TFontMeasure m = MeasureOf(lf, ppi);
    std::vector<int32_t> adv;
    platform::TextAdvances(RequestOf(m), text, m.em, m.xScale, adv);
    int64_t sum = 0;
    for (int32_t a : adv) sum += a;
    return sum;
  };
  // Sizes no other test uses, so the threads are the first to measure them.
  std::vector<TLogFont> fonts;
  for (int32_t h = -301; h > -309; --h) fonts.push_back(Arial(h));
  std::vector<std::vector<int64_t>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got)
    threads.emplace_back([&fonts, &g, &text] {
      for (const TLogFont& lf : fonts) {
        const std::shared_ptr<TMeasuredFont> held = MeasuredFontOf(lf, 96);
        g.push_back(TextExtentOf(*held, text).cx);
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got)
    for (size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(g[i], expected(fonts[i], 96)) << fonts[i].Height;

  const std::shared_ptr<TMeasuredFont> held = MeasuredFontOf(Arial(-310), 96);
  // More fonts than the cache keeps: it starts over; the held one measures on.
  for (int32_t h = 1; h <= 600; ++h) TextExtentOf(Arial(-h), 97, "x");
  EXPECT_EQ(TextExtentOf(*held, text).cx, expected(Arial(-310), 96));
  EXPECT_EQ(TextExtentOf(Arial(-310), 96, text).cx, expected(Arial(-310), 96));
}

// A canvas measures in the font selected now: switching, deleting and making
// fonts (a handle met again included) never leaves an earlier font's widths.
TEST(PaintingCanvas, MeasuresTheFontSelectedNow) {
  PaintingCanvas c(100, 100, 96, 96);
  const std::string text = "Width of this";
  const int32_t small = TextExtentOf(Arial(-12), 96, text).cx, big = TextExtentOf(Arial(-40), 96, text).cx;
  ASSERT_NE(small, big);
  const HFONT a = c.CreateFont(Arial(-12)), b = c.CreateFont(Arial(-40));
  c.SelectFont(a);
  EXPECT_EQ(c.TextExtent(text).cx, small);
  c.SelectFont(b);
  EXPECT_EQ(c.TextExtent(text).cx, big);
  c.SelectFont(a);
  EXPECT_EQ(c.TextExtent(text).cx, small);
  c.DeleteFont(a);
  // Nothing selected: the canvas font.
  EXPECT_EQ(c.TextExtent(text).cx, TextExtentOf(LogFontOf(c.Font()), 96, text).cx);
  const HFONT d = c.CreateFont(Arial(-40));
  c.SelectFont(d);
  EXPECT_EQ(c.TextExtent(text).cx, big);
  c.SelectFont(b);
  c.DeleteFont(b);
  c.SelectFont(c.CreateFont(Arial(-12)));
  EXPECT_EQ(c.TextExtent(text).cx, small);
}

TEST(RecordingCanvas, LogsCallsWithState) {
  RecordingCanvas c;
  c.Pen().SetWidth(3);
  c.Pen().SetColor(clRed);
  c.MoveTo(10, 20);
  c.LineTo(30, 20);
  c.Brush().SetStyle(bsClear);
  c.Rectangle(1, 2, 3, 4);
  c.Polygon({{0, 0}, {5, 0}, {0, 5}});
  ASSERT_EQ(c.Calls.size(), 4u);
  EXPECT_EQ(c.Calls[1].Op, TCanvasOp::LineTo);
  EXPECT_EQ(c.Calls[1].Args, (std::vector<int32_t>{10, 20, 30, 20}));
  EXPECT_EQ(c.Calls[1].Pen, (TPenState{clRed, psSolid, pmCopy, 3}));
  EXPECT_EQ(c.Calls[2].Brush.Style, bsClear);
  EXPECT_EQ(c.Calls[3].Points.size(), 3u);
  EXPECT_EQ(c.PenPos(), (TPoint{30, 20}));
  EXPECT_EQ(c.Calls[1].ToString(), "LineTo(10,20,30,20)");
}

TEST(RecordingCanvas, FontsAndText) {
  RecordingCanvas c(600, 600);
  const HFONT f = c.CreateFont(Arial(-600));
  EXPECT_EQ(c.SelectFont(f), 0);
  const TTextMetric tm = c.GetTextMetrics();
  EXPECT_EQ(tm.Ascent, 543);
  EXPECT_EQ(tm.Descent, 127);
  EXPECT_EQ(tm.Height, 670);
  EXPECT_EQ(tm.InternalLeading, 70);
  EXPECT_EQ(c.FontFamilyCharsets("Arial"), std::vector<uint8_t>{0});
  // "AV": 1366 + 1366 units, no kerning: 800.39 -> 400 each.
  EXPECT_EQ(c.TextExtent("AV").cx, 800);
  EXPECT_EQ(c.TextExtent("AV").cy, 670);
  c.SetTextAlign(TA_RIGHT | TA_BASELINE);
  c.TextOut(5000, 100, "AV");
  const TCanvasCall& t = c.Calls.back();
  EXPECT_EQ(t.Op, TCanvasOp::TextOut);
  EXPECT_EQ(t.Args, (std::vector<int32_t>{5000, 100}));
  EXPECT_EQ(t.Text, "AV");
  EXPECT_EQ(t.TextWidth, 800);
  EXPECT_EQ(t.FontHandle, f);
  EXPECT_EQ(t.TextAlign, TA_RIGHT | TA_BASELINE);
  // A positive height is the cell height: 670 pixels is the same font.
  EXPECT_EQ(TextExtentOf(Arial(670), 600, "AV").cx, 800);
  c.DeleteFont(f);
  EXPECT_EQ(c.SelectedFont(), 0);
  // Back on the canvas font (Arial, 10 points at 600 pixels per inch: -83).
  EXPECT_EQ(c.CurrentLogFont().Height, -83);
}

int InkIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

TEST(PaintingCanvas, PixelProbes) {
  PaintingCanvas c(400, 300, 600, 600);
  EXPECT_EQ(c.TextExtent("Hello").cx, TextExtentOf(LogFontOf(c.Font()), 600, "Hello").cx);
  EXPECT_FALSE(c.Allocated());  // measuring made no page

  // A box with a one-pixel black pen and a red brush: the right and bottom edges excluded.
  c.Brush().SetColor(clRed);
  c.Rectangle(10, 10, 20, 20);
  const QImage& img = *c.Surface();
  EXPECT_EQ(img.pixel(10, 10) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(img.pixel(19, 19) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(img.pixel(20, 15) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.pixel(15, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);

  // A line leaves out its last pixel.
  c.MoveTo(30, 5);
  c.LineTo(40, 5);
  EXPECT_EQ(img.pixel(30, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(img.pixel(39, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(img.pixel(40, 5) & 0xFFFFFF, 0xFFFFFFu);

  // FillRect covers exactly its rectangle.
  c.Brush().SetColor(clBlue);
  c.FillRect(Rect(50, 50, 52, 53));
  EXPECT_EQ(InkIn(img, QRect(48, 48, 8, 8)), 6);

  // Text: ink inside its extent, none outside; transparent background.
  c.SetBkMode(TRANSPARENT_MODE);
  const HFONT f = c.CreateFont(Arial(-60));
  c.SelectFont(f);
  c.SetTextAlign(TA_LEFT | TA_BASELINE);
  const TTextMetric tm = c.GetTextMetrics();
  const int32_t w = c.TextExtent("Hxg").cx;
  c.TextOut(100, 200, "Hxg");
  const QRect box(100, 200 - tm.Ascent, w, tm.Ascent + tm.Descent);
  EXPECT_GT(InkIn(img, box), 100);
  EXPECT_EQ(InkIn(img, QRect(60, 100, 300, 200)) - InkIn(img, box), 0);
  // Right alignment ends the text at the reference point.
  c.SetTextAlign(TA_RIGHT | TA_TOP);
  c.TextOut(390, 10, "H");
  EXPECT_GT(InkIn(img, QRect(390 - c.TextExtent("H").cx, 10, c.TextExtent("H").cx, tm.Height)), 10);
  EXPECT_EQ(InkIn(img, QRect(391, 0, 9, 100)), 0);
}

// Text drawn with glyphs kept from an earlier drawing, and after many other
// sizes have pushed its size out, has the pixels of its first drawing.
TEST(PaintingCanvas, TextPixelsDoNotDependOnEarlierSizes) {
  const auto draw = [](int32_t height) {
    PaintingCanvas c(200, 60, 600, 600);
    c.SelectFont(c.CreateFont(Arial(height)));
    c.TextOut(3, 2, "Hag W");
    return *c.Surface();
  };
  const QImage first = draw(-30);
  EXPECT_EQ(draw(-30), first);
  for (int32_t h = -10; h > -30; --h) draw(h);
  EXPECT_EQ(draw(-30), first);
  EXPECT_EQ(draw(-30), first);
}

TEST(PaintingCanvas, OpaqueTextAndTextRectClip) {
  PaintingCanvas c(200, 100, 600, 600);
  c.SetBkMode(OPAQUE_MODE);
  c.SetBkColor(clYellow);
  c.SelectFont(c.CreateFont(Arial(-40)));
  c.TextOut(0, 0, " ");  // a blank still paints its cell
  const TTextMetric tm = c.GetTextMetrics();
  EXPECT_EQ(c.Surface()->pixel(1, tm.Height - 1) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(c.Surface()->pixel(1, tm.Height) & 0xFFFFFF, 0xFFFFFFu);

  c.SetBkMode(TRANSPARENT_MODE);
  c.Brush().SetStyle(bsClear);
  c.TextRect(Rect(100, 50, 110, 100), 100, 50, "WWWW");
  EXPECT_EQ(InkIn(*c.Surface(), QRect(110, 40, 90, 60)), 0);
  EXPECT_GT(InkIn(*c.Surface(), QRect(100, 50, 10, 50)), 0);
}

TEST(PaintingCanvas, EscapementTurnsTextCounterClockwise) {
  PaintingCanvas c(400, 400, 600, 600);
  c.SetBkMode(TRANSPARENT_MODE);
  TLogFont lf = Arial(-60);
  lf.Escapement = 900;
  c.SelectFont(c.CreateFont(lf));
  c.SetTextAlign(TA_LEFT | TA_BASELINE);
  const TTextMetric tm = c.GetTextMetrics();
  const int32_t w = c.TextExtent("HHHH").cx;
  c.TextOut(200, 300, "HHHH");
  const QImage& img = *c.Surface();
  // Upwards from the reference point, the glyphs' tops to the left of it.
  const QRect box(200 - tm.Ascent, 300 - w, tm.Ascent + tm.Descent, w);
  EXPECT_GT(InkIn(img, box), 200);
  EXPECT_EQ(InkIn(img, QRect(0, 0, 400, 400)) - InkIn(img, box), 0);
}

TEST(PaintingCanvas, PenModes) {
  PaintingCanvas c(50, 50, 600, 600);
  const QImage& img = *c.Image();
  // Exclusive-or twice gives the page back; "not" inverts what is there.
  c.Pen().SetMode(pmXor);
  c.Pen().SetColor(clRed);
  c.MoveTo(0, 10);
  c.LineTo(20, 10);
  EXPECT_EQ(img.pixel(5, 10) & 0xFFFFFF, 0x00FFFFu);
  c.MoveTo(0, 10);
  c.LineTo(20, 10);
  EXPECT_EQ(img.pixel(5, 10) & 0xFFFFFF, 0xFFFFFFu);
  c.Pen().SetMode(pmNot);
  c.MoveTo(0, 20);
  c.LineTo(20, 20);
  EXPECT_EQ(img.pixel(5, 20) & 0xFFFFFF, 0u);
  // A no-operation pen draws no shape, but fills ignore the pen mode.
  c.Pen().SetMode(pmNop);
  c.Brush().SetColor(clBlue);
  c.Rectangle(30, 30, 40, 40);
  EXPECT_EQ(img.pixel(35, 35) & 0xFFFFFF, 0xFFFFFFu);
  c.FillRect(Rect(30, 30, 40, 40));
  EXPECT_EQ(img.pixel(35, 35) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace zefa
