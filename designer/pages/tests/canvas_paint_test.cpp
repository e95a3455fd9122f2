// What the canvas paints: the background gradient, the page, grid styles,
// outline, waste area, handle colours, the background picture, and pages
// whose numbers are absurd.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "designer/pages/tests/page_fixture.h"
#include "runtime/model/zefa_control.h"

using namespace zefa;
using namespace zefa::testing;

namespace {
constexpr TColor kLime = 0x0000FF00, kRed = 0x000000FF, kYellow = 0x0000FFFF, kSilver = 0x00C0C0C0;
constexpr TColor kWhite = 0x00FFFFFF, kGrid = 0x00FFFF00;

// Pixels of colour C on row Y from X1 to X2.
int CountOnRow(const QImage& Image, int Y, int X1, int X2, TColor C) {
  int n = 0;
  for (int x = X1; x < X2; ++x) n += PixelColor(Image, x, Y) == C;
  return n;
}

// The current folder for one test.
struct InFolder {
  explicit InFolder(const QString& Dir) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(Dir.toStdString());
  }
  ~InFolder() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};
}  // namespace

TEST(CanvasPaint, HandleColoursFollowLockMirrorAndCount) {
  PageFixture f;
  auto* section = f.Add<TZefaSection>(f.page, 0.5, 0.5, 6, 4);
  auto* a = f.Add(section, 1, 1);
  auto* b = f.Add(section, 1, 2);
  auto* free = f.Add(f.page, 1, 6);
  // The colour at the centre of the control's first handle.
  auto pipAt = [&](TZefaControl* c) -> TColor {
    QImage img = f.Paint();
    for (auto& p : f.canvas->Pips())
      if (p->Control == c) return PixelColor(img, f.canvas->XU2I(p->PageX), f.canvas->YU2I(p->PageY));
    return 0xFFFFFFFF;
  };
  PropertyPanel().Select(a);
  ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
  EXPECT_EQ(pipAt(a), kLime);
  b->SetMirror(a);
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(b);
  EXPECT_EQ(pipAt(b), kYellow);
  PropertyPanel().Select(free);
  EXPECT_EQ(pipAt(b), kSilver);
  EXPECT_EQ(pipAt(free), kSilver);
  // A locked parent turns its children's handles red, also among several.
  section->SetLocked(true);
  EXPECT_EQ(pipAt(b), kRed);
  EXPECT_EQ(pipAt(free), kSilver);
  PropertyPanel().Deselect(free);
  EXPECT_EQ(pipAt(b), kRed);
  section->SetLocked(false);
  EXPECT_EQ(pipAt(b), kYellow);
  PropertyPanel().Deselect(b);
  EXPECT_TRUE(f.canvas->Pips().empty());
}

TEST(CanvasPaint, GridStylesOutlineAndWasteArea) {
  PageFixture f;
  PageDesignerSettings().DisplayWasteArea = true;
  auto* t = f.Add(f.page, 3, 3);
  PropertyPanel().Select(t);
  const double g = f.canvas->GridHorz();
  ASSERT_DOUBLE_EQ(g, 1.0);
  const int gx = f.canvas->XU2I(g), gy = f.canvas->YU2I(g);
  const int midX = f.canvas->XU2I(g * 1.5), midY = f.canvas->YU2I(g * 1.5);
  struct Case {
    int style;
    TColor onLine, onCross, onIntersection;
  } cases[] = {
      {0, kGrid, kGrid, kGrid},    // lines through the whole page
      {1, kWhite, kGrid, kGrid},   // crosses of 5 pixels only
      {2, kWhite, kWhite, kGrid},  // dots at the intersections
      {3, kWhite, kWhite, kWhite},
  };
  for (const Case& k : cases) {
    PageDesignerSettings().GridStyle = k.style;
    QImage img = f.Paint();
    EXPECT_EQ(PixelColor(img, gx, midY), k.onLine) << k.style;
    EXPECT_EQ(PixelColor(img, gx, gy + 2), k.onCross) << k.style;
    EXPECT_EQ(PixelColor(img, gx, gy), k.onIntersection) << k.style;
    EXPECT_EQ(PixelColor(img, midX, midY), kWhite) << k.style;
    // Whatever the grid: outline, waste area and handles.
    EXPECT_EQ(PixelColor(img, f.canvas->XU2I(0), midY), TColor{0}) << k.style;
    EXPECT_GT(CountOnRow(img, f.canvas->YU2I(0.5), f.canvas->XU2I(0.6), f.canvas->XU2I(0.9), kRed), 5) << k.style;
    const TZefaPip& pip = *f.canvas->Pips().front();
    EXPECT_EQ(PixelColor(img, f.canvas->XU2I(pip.PageX), f.canvas->YU2I(pip.PageY)), kLime) << k.style;
  }
  // Nothing on the page's edges: the first line is one step in.
  PageDesignerSettings().GridStyle = 0;
  QImage img = f.Paint();
  EXPECT_EQ(PixelColor(img, f.canvas->XU2I(0) + 1, midY), kWhite);
  // Without a printer the printer's margins draw no waste area.
  PageDesignerSettings().WasteMode = 1;
  img = f.Paint();
  EXPECT_EQ(CountOnRow(img, f.canvas->YU2I(0.5), f.canvas->XU2I(0.6), f.canvas->XU2I(0.9), kRed), 0);
}

TEST(CanvasPaint, GradientBlendsTheThreeColours) {
  PageFixture f(900, 512);
  TPageDesignerSettings& s = PageDesignerSettings();
  s.BGTopColor = 0x00000000;
  s.BGMiddleColor = 0x00FF0000;
  s.BGBottomColor = 0x00D0F0F0;
  QImage img = f.Paint();
  ASSERT_GT(f.canvas->XU2I(-1), 2);  // the page is centred, background at the left
  EXPECT_EQ(PixelColor(img, 0, 0), s.BGTopColor);
  EXPECT_EQ(PixelColor(img, 0, 256), s.BGMiddleColor);
  EXPECT_EQ(PixelColor(img, 0, 511), s.BGBottomColor);
  // Band 64 of the upper half: 255 x 64 / 127 of the blue.
  EXPECT_EQ(PixelColor(img, 0, 128), TColor(0x00810000));
}

TEST(CanvasPaint, BackgroundPictureTilesOrLeavesThePageWhite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  InFolder in(dir.path());
  QImage tile(7, 5, QImage::Format_RGB32);
  tile.fill(QColor(10, 200, 30));
  ASSERT_TRUE(tile.save("zefaback.bmp", "BMP"));
  {
    PageFixture f;
    ASSERT_NE(f.canvas->Background, nullptr);
    QImage img = f.Paint();
    EXPECT_EQ(PixelColor(img, f.canvas->XU2I(4.05), f.canvas->YU2I(4.05)), TColor(0x001EC80A));
  }
  // A broken file and one whose header claims 100000 x 100000 pixels.
  QByteArray huge(54, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, 100000);
  put32(22, 100000);
  huge[26] = 1;
  huge[28] = 24;
  for (const QByteArray& bytes : {QByteArray("BM not a picture"), huge}) {
    QFile file("zefaback.bmp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    PageFixture f;
    EXPECT_EQ(f.canvas->Background, nullptr);
    QImage img = f.Paint();
    EXPECT_EQ(PixelColor(img, f.canvas->XU2I(4.05), f.canvas->YU2I(4.05)), kWhite);
  }
}

TEST(CanvasPaint, AbsurdPagesPaintQuickly) {
  struct Case {
    double width, height, spacing;
    int lines;
    double zoom;
  } cases[] = {
      {8.5, 11, 1e-9, 1, 1600},   // a grid finer than a pixel is left out
      {1e9, 1e9, 0.1, 10, 1600},  // pixels beyond int
      {1e-6, 1e-6, 0.1, 10, 10},
      {8.5, 11, 1e300, 1, 100},
  };
  for (const Case& k : cases) {
    PageFixture f;
    f.page->SetPageWidth(k.width);
    f.page->SetPageHeight(k.height);
    f.page->SetGridSpacing(k.spacing);
    f.page->SetGridLines(k.lines);
    f.canvas->SetZoomFactor(k.zoom);
    auto* t = f.Add(f.page, 1e300, 1e300);
    PropertyPanel().Select(t);
    QImage img = f.Paint();
    EXPECT_FALSE(img.isNull()) << k.width;
  }
}

TEST(CanvasPaint, ZoomFactorTakesOnlyTheValidRange) {
  PageFixture f;
  struct Case {
    double value, expected;
  } cases[] = {{5, 75}, {1700, 75}, {1600, 1600}, {10, 10}, {std::nan(""), 10}};
  for (const Case& k : cases) {
    f.canvas->SetZoomFactor(k.value);
    EXPECT_DOUBLE_EQ(f.canvas->ZoomFactor, k.expected) << k.value;
  }
  f.canvas->SetZoomFactor(1590);
  f.canvas->ZoomIn(1, 1);
  EXPECT_DOUBLE_EQ(f.canvas->ZoomFactor, 1600);
  f.canvas->SetZoomFactor(20);
  f.canvas->ZoomOut();
  EXPECT_DOUBLE_EQ(f.canvas->ZoomFactor, 10);
}

TEST(CanvasPaint, SmallPageIsCentred) {
  PageFixture f;
  f.canvas->SetZoomFactor(50);
  f.canvas->UpdateLayout();
  const int w = ContentPixels(1, 8.5, 96, 50);
  EXPECT_EQ(f.canvas->XU2I(-1), (900 - w) / 2);
  EXPECT_EQ(f.canvas->OriginX, (900 - w) / 2);
}
