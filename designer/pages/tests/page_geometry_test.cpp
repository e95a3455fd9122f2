// The canvas arithmetic without a widget: conversions, snapping, layout,
// zoom limits and fitting, ruler steps, read-out decimals and new names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "designer/pages/page_geometry.h"
#include "runtime/classes/owned.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

TEST(PageGeometry, SnappingRoundsToTheGridOrLeavesTheValue) {
  TDesignerCoords c;
  EXPECT_DOUBLE_EQ(c.SnapX(0.123), 0.123);
  c.SnapHorz = 0.1;
  EXPECT_DOUBLE_EQ(c.SnapX(0.149), 0.1);
  EXPECT_DOUBLE_EQ(c.SnapX(0.151), 0.2);
  // Degenerate spacings never give a non-finite position.
  for (double step : {0.0, -1.0, std::nan("")}) {
    c.SnapHorz = step;
    EXPECT_DOUBLE_EQ(c.SnapX(0.123), 0.123) << step;
  }
  c.SnapHorz = 1e-300;
  EXPECT_DOUBLE_EQ(c.SnapX(1e300), 1e300);
}

TEST(PageGeometry, ConversionsRoundHalfToEvenAndSaturate) {
  TDesignerCoords c;
  c.ZoomFactor = 100;
  c.OriginX = 10;
  c.ComputeScales();
  EXPECT_EQ(c.XU2I(-1.0), 10);               // the border's edge is the origin
  EXPECT_EQ(c.XU2I(0.0), 106);
  EXPECT_EQ(c.XU2I(2.5 / 96 - 1), 12);       // 2.5 pixels rounds to 2
  EXPECT_EQ(c.XU2I(3.5 / 96 - 1), 14);       // 3.5 pixels rounds to 4
  EXPECT_DOUBLE_EQ(c.XI2U(106), 0.0);
  EXPECT_EQ(c.XU2I(1e300), kPixelLimit);
  EXPECT_EQ(c.XU2I(-1e300), -kPixelLimit + 10);
  EXPECT_EQ(c.XU2I(std::nan("")), 10);
  c.ZoomFactor = 1600;
  c.ComputeScales();
  EXPECT_EQ(c.YU2I(2e7), kPixelLimit);
  // Before the first layout the scale comes from the zoom.
  TDesignerCoords fresh;
  fresh.ZoomFactor = 200;
  EXPECT_DOUBLE_EQ(fresh.YI2U(192), 0.0);
}

TEST(PageGeometry, AxisLayoutCentresSmallPagesAndScrollsLargeOnes) {
  struct Case {
    int32_t content, client, position;
    int32_t origin;
    bool enabled;
    int32_t max, pageSize, newPosition;
  } cases[] = {
      {500, 801, 40, 150, false, 0, 0, 0},        // centred, the bar reset
      {500, 800, 0, 150, false, 0, 0, 0},
      {800, 800, 30, -1, true, 800, 800, 1},      // position beyond max - page + 1
      {2000, 800, 300, -300, true, 2000, 800, 300},
      {2000, 800, 5000, -1201, true, 2000, 800, 1201},
      {kPixelLimit, 800, 1000, -1000, true, kPixelLimit, 800, 1000},
  };
  for (const Case& k : cases) {
    TAxisLayout l = LayoutAxis(k.content, k.client, k.position, 0);
    EXPECT_EQ(l.Origin, k.origin) << k.content << " in " << k.client;
    EXPECT_EQ(l.Enabled, k.enabled) << k.content;
    EXPECT_EQ(l.Max, k.max) << k.content;
    EXPECT_EQ(l.PageSize, k.pageSize) << k.content;
    EXPECT_EQ(l.Position, k.newPosition) << k.content;
  }
  // A centred 8.5-inch page at 75 %: two one-inch borders.
  int32_t w = ContentPixels(1, 8.5, 96, 75);
  EXPECT_EQ(w, 756);
  EXPECT_EQ(LayoutAxis(w, 1000, 0, 0).Origin, 122);
  EXPECT_EQ(ContentPixels(1, 1e9, 96, 100), kPixelLimit);
}

TEST(PageGeometry, ZoomLimitsAndSteps) {
  EXPECT_FALSE(ValidZoom(5));
  EXPECT_FALSE(ValidZoom(1700));
  EXPECT_FALSE(ValidZoom(std::nan("")));
  EXPECT_TRUE(ValidZoom(1600));
  EXPECT_TRUE(ValidZoom(10));
  EXPECT_DOUBLE_EQ(ZoomInFrom(1590, 25), 1600);
  EXPECT_DOUBLE_EQ(ZoomOutFrom(20, 25), 10);
  EXPECT_DOUBLE_EQ(ZoomInFrom(100, 25), 125);
}

TEST(PageGeometry, ZoomForRectTakesTheDecidingSide) {
  struct Case {
    double w, h;
    double zoom;
    bool widthDecides;
  } cases[] = {
      {4, 1, 961.0 / 384 * 100, true},     // wide: 961 pixels over 4 inches
      {1, 4, 601.0 / 384 * 100, false},    // tall: 601 pixels over 4 inches
      {2, 0, 961.0 / 192 * 100, true},     // no height: the width decides
      {0, 0, 1600, true},                  // a point zooms in fully
      {1000, 1, 10, true},                 // clamped below
      {0.01, 0.01, 1600, false},           // clamped above
      {1, std::nan(""), 10, false},
  };
  for (const Case& k : cases) {
    bool width = false;
    EXPECT_DOUBLE_EQ(ZoomForRect(k.w, k.h, 962, 602, 96, 96, width), k.zoom) << k.w << " x " << k.h;
    EXPECT_EQ(width, k.widthDecides) << k.w << " x " << k.h;
  }
}

TEST(PageGeometry, RulerStepKeepsLabels40To100PixelsApart) {
  struct Case {
    double p, step;
  } cases[] = {{100, 1}, {400, 5}, {30, 0.5}, {96, 1}, {96 / 25.4, 0.05}, {40, 1}, {39.9, 0.5}, {1000, 10}};
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(RulerStep(k.p), k.step) << k.p;
  for (double p : {1e300, 1e-300}) {
    double d = RulerStep(p);
    EXPECT_GE(p / d, 40.0 - 1e-6) << p;  // labels at 1 / d units are p / d pixels apart
    EXPECT_LE(p / d, 100.0 + 1e-6) << p;
  }
  // Values that give no ticks still answer at once.
  for (double p : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::denorm_min()})
    EXPECT_DOUBLE_EQ(RulerStep(p), 1) << p;
}

TEST(PageGeometry, DecimalPlacesOfTheFraction) {
  struct Case {
    double x;
    int places;
  } cases[] = {{0.25, 2}, {0.1, 1}, {1.0, 0}, {12.5, 1}, {0.05, 2}, {1.0 / 3, 11}, {0, 0}};
  for (const Case& k : cases) EXPECT_EQ(DecimalPlaces(k.x), k.places) << k.x;
  EXPECT_EQ(DecimalPlaces(std::nan("")), 0);
}

TEST(PageGeometry, UniqueComponentNameSkipsTakenNamesIgnoringCase) {
  CallRegisters("ZFCL");
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  ASSERT_NE(page, nullptr);
  auto* first = Create<TZefaText>(page);
  EXPECT_EQ(UniqueComponentName(*first), "Text1");
  first->SetName("text1");
  auto* second = Create<TZefaText>(page);
  EXPECT_EQ(UniqueComponentName(*second), "Text2");
  auto* data = Create<TZefaDataText>(page);
  data->SetName("DataText1");
  auto* data2 = Create<TZefaDataText>(page);
  EXPECT_EQ(UniqueComponentName(*data2), "DataText2");
}
