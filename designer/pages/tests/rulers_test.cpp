// Ruler ticks and labels in inches and millimetres, markers, and units
// factors at the ends of the range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <algorithm>
#include <vector>

#include "designer/pages/tests/page_fixture.h"
#include "runtime/model/design_labels.h"

using namespace zefa;
using namespace zefa::testing;

namespace {
// Columns of row Y that are black.
std::vector<int> BlackColumns(const QImage& Image, int Y) {
  std::vector<int> xs;
  for (int x = 0; x < Image.width(); ++x)
    if (PixelColor(Image, x, Y) == 0) xs.push_back(x);
  return xs;
}

bool Contains(const std::vector<int>& Xs, int X) { return std::find(Xs.begin(), Xs.end(), X) != Xs.end(); }
}  // namespace

TEST(Rulers, TicksAndLabelsFollowTheUnits) {
  struct Case {
    double unitsFactor;
    std::vector<int> longTicks;   // labels and half-way ticks (rows 13 to 20)
    std::vector<int> shortOnly;   // ticks that start at row 17
  } cases[] = {
      // 96 pixels per inch: a label every inch from the border's edge.
      {1, {27, 75, 123, 171, 219}, {37, 46, 56}},
      // 3.78 pixels per millimetre: labels 20 mm apart, ticks every 2 mm.
      {25.4, {47, 85, 123}, {32, 40, 55}},
  };
  for (const Case& k : cases) {
    PageFixture f;
    f.project->SetUnitsFactor(k.unitsFactor);
    f.canvas->SetZoomFactor(100);
    const QImage img = f.canvas->PaintRulerImage(true, 900, 25);
    const std::vector<int> row15 = BlackColumns(img, 15), row19 = BlackColumns(img, 19);
    for (int x : k.longTicks) EXPECT_TRUE(Contains(row15, x)) << k.unitsFactor << " at " << x;
    for (int x : k.shortOnly) {
      EXPECT_TRUE(Contains(row19, x)) << k.unitsFactor << " at " << x;
      EXPECT_FALSE(Contains(row15, x)) << k.unitsFactor << " at " << x;
    }
  }
}

TEST(Rulers, MarkerAndExtremeScalesPaintQuickly) {
  PageFixture f;
  f.canvas->HorzMarker = 300;
  f.canvas->VertMarker = 200;
  const QImage h = f.canvas->PaintRulerImage(true, 900, 25);
  const QImage plain = [&] {
    f.canvas->HorzMarker = -1;
    return f.canvas->PaintRulerImage(true, 900, 25);
  }();
  EXPECT_NE(PixelColor(h, 300, 10), PixelColor(plain, 300, 10));
  const QImage v = f.canvas->PaintRulerImage(false, 25, 700);
  EXPECT_FALSE(v.isNull());
  for (double uf : {1e-300, 1e300}) {
    f.project->SetUnitsFactor(uf);
    for (double zoom : {10.0, 1600.0}) {
      f.canvas->SetZoomFactor(zoom);
      EXPECT_FALSE(f.canvas->PaintRulerImage(true, 900, 25).isNull()) << uf;
      EXPECT_FALSE(f.canvas->PaintRulerImage(false, 25, 700).isNull()) << uf;
    }
  }
  f.page->SetPageWidth(1e9);
  EXPECT_FALSE(f.canvas->PaintRulerImage(true, 900, 25).isNull());
}

// The labels of the rulers and the band captions follow the application's
// font, never below 8 points: a larger font gives taller ruler labels.
TEST(Rulers, LabelsFollowTheApplicationFont) {
  const QFont saved = QApplication::font();
  // The ink height of the labels of the horizontal ruler.
  auto labelHeight = [](double Points) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(Points);
    QApplication::setFont(font);
    PageFixture f;
    EXPECT_EQ(DesignLabelFontSize, std::max(8, static_cast<int>(Points)));
    f.canvas->SetZoomFactor(100);
    const QImage img = f.canvas->PaintRulerImage(true, 900, 25);
    // Every black pixel off the tick columns belongs to a label.
    const std::vector<int> ticks = BlackColumns(img, 20);
    int top = 99, bottom = -1;
    for (int y = 0; y < 22; ++y)
      for (int x = 30; x < 900; ++x)
        if (!Contains(ticks, x) && PixelColor(img, x, y) == 0) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top + 1;
  };
  const int tiny = labelHeight(5), eight = labelHeight(8), eleven = labelHeight(11);
  QApplication::setFont(saved);
  EXPECT_EQ(tiny, eight);
  EXPECT_GT(eleven, eight);
  EXPECT_GE(eight, 6);
}
