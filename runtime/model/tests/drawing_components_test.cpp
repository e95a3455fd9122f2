// The drawing components: the pen they print with, square or rounded
// corners, the line's direction after a resize or a drag, the one-way and
// square constraints, hit tests and the pen inset of design painting.
#include <gtest/gtest.h>

#include "platform/recording_canvas.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/tests/draw_log.h"
#include "runtime/model/tests/model_fakes.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

struct DrawingTest : ::testing::Test {
  // The handle swaps the designer was asked for.
  std::vector<std::string> Swaps() const {
    std::vector<std::string> s;
    for (const std::string& l : designer.log)
      if (l.rfind("swap", 0) == 0) s.push_back(l);
    return s;
  }
  void SetUp() override {
    page = Create<FakePage>(nullptr);
    page->surface = &designer;
    CurrentDesigner = &designer;
  }
  void TearDown() override {
    CurrentDesigner = nullptr;
    page->free();
  }
  template <class T>
  T* Make(double l, double t, double r, double b) {
    auto* c = Create<T>(page);
    c->SetParent(page);
    c->SetBoundsRect(ZefaRect(l, t, r, b));
    return c;
  }
  TZefaHookScope hooks;
  FakeDesigner designer;
  FakePage* page = nullptr;
};

TEST_F(DrawingTest, PrintPenWidths) {
  struct Case {
    double width;
    TLineWidthType type;
    const char* pen;
  } cases[] = {
      {2, wtPoints, "Pen 000000 s0 w-10278 m4"},  // ten-thousandths of an inch, offset by 10000
      {1, wtPixels, "Pen 000000 s0 w1 m4"},
      {2.5, wtPixels, "Pen 000000 s0 w2 m4"},  // half to even
      {0, wtPixels, "Pen 000000 s5 w0 m4"},    // no outline
      {0, wtPoints, "Pen 000000 s5 w0 m4"},
  };
  for (const Case& c : cases) {
    auto* line = Make<TZefaLine>(1, 1, 2, 2);
    line->SetLineWidth(c.width);
    line->SetLineWidthType(c.type);
    const auto log = DrawLog([&](TBaseReport* r) { line->Print(r); });
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], c.pen) << c.width;
    line->free();
  }
}

TEST_F(DrawingTest, ShapesPrintRoundCornersOnlyWithBothRadiiAndFillWithoutOutline) {
  auto* rect = Make<TZefaRectangle>(1, 1, 3, 2);
  rect->SetHRadius(0.25);
  rect->SetBackColor(clRed);
  rect->SetLineWidth(0);
  auto* ellipse = Make<TZefaEllipse>(0, 0, 1, 1);
  ellipse->SetFillStyle(fsClear);
  auto log = DrawLog([&](TBaseReport* r) {
    rect->Print(r);
    ellipse->Print(r);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"Pen 000000 s5 w0 m4", "Brush 0000FF s0",
                                            "Rectangle 1.000,1.000,3.000,2.000", "Pen 000000 s0 w1 m4",
                                            "Brush FFFFFF s1", "Ellipse 0.000,0.000,1.000,1.000"}));
  rect->SetVRadius(0.1);
  rect->SetFillStyle(fsNone);  // kept as it is, but fills nothing
  EXPECT_EQ(rect->GetFillStyle(), fsNone);
  log = DrawLog([&](TBaseReport* r) { rect->Print(r); });
  EXPECT_EQ(log[1], "Brush 0000FF s1");
  EXPECT_EQ(log[2], "RoundRect 1.000,1.000,3.000,2.000,0.500,0.200");
}

TEST_F(DrawingTest, LineDirectionFromResizeAndDrags) {
  auto* line = Make<TZefaLine>(0, 0, 1, 1);
  line->ResizeTo(ZefaPoint(2, 1), ZefaPoint(1, 2));
  EXPECT_EQ(line->GetBoundsRect(), ZefaRect(1, 1, 2, 2));
  EXPECT_TRUE(line->GetNESW());
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { line->Print(r); }),
            (std::vector<std::string>{"Pen 000000 s0 w1 m4", "MoveTo 1.000,2.000", "LineTo 2.000,1.000"}));

  // The end handle of a falling line dragged above its start: the line now
  // rises, and a second step of the same drag keeps following the mouse.
  line->SetNESW(false);
  TZefaPip end(1, line, &designer, -3, 2, 2);
  end.StartRect = ZefaRect(1, 1, 2, 2);
  line->PipDragged(&end, 0, -2);
  EXPECT_TRUE(line->GetNESW());
  EXPECT_EQ(line->GetBoundsRect(), ZefaRect(1, 0, 2, 1));
  line->PipDragged(&end, 0, -3);
  EXPECT_EQ(line->GetBoundsRect(), ZefaRect(1, -1, 2, 1));
  // Past the start on the left: the handles change places.
  designer.log.clear();
  line->PipDragged(&end, -2, -3);
  EXPECT_EQ(Swaps(), (std::vector<std::string>{"swap 0"}));
  EXPECT_EQ(line->GetBoundsRect(), ZefaRect(0, -1, 1, 1));
  EXPECT_FALSE(line->GetNESW());

  // A horizontal line's right handle dragged past its left end becomes the
  // left handle; the height never changes.
  auto* h = Make<TZefaHLine>(1, 1, 2, 1);
  TZefaPip right(1, h, &designer, -3, 2, 1);
  right.StartRect = ZefaRect(1, 1, 2, 1);
  designer.log.clear();
  h->PipDragged(&right, -1.5, 0.7);
  EXPECT_EQ(Swaps(), (std::vector<std::string>{"swap 0"}));
  EXPECT_EQ(h->GetBoundsRect(), ZefaRect(0.5, 1, 1, 1));
}

TEST_F(DrawingTest, PlacingAndDraggingConstraints) {
  struct Case {
    const TClassInfo* cls;
    TPoint end;
  } cases[] = {
      {&TZefaSquare::StaticClass(), {25, 25}}, {&TZefaCircle::StaticClass(), {25, 25}},
      {&TZefaHLine::StaticClass(), {40, 10}},  {&TZefaVLine::StaticClass(), {10, 25}},
      {&TZefaRectangle::StaticClass(), {40, 25}},
  };
  for (const Case& c : cases) {
    TPoint s{10, 10}, e{40, 25};
    TZefaControl::AdjustPlacePoints(*c.cls, s, e);
    EXPECT_EQ(e, c.end) << c.cls->Name();
  }
  // A square's corner handle slides onto the diagonal through the far corner.
  auto* sq = Make<TZefaSquare>(0, 0, 1, 1);
  TZefaPip corner(7, sq, &designer, -8, 1, 1);
  corner.StartRect = ZefaRect(0, 0, 1, 1);
  sq->PipDragged(&corner, 1, 0.5);
  EXPECT_EQ(sq->GetBoundsRect(), ZefaRect(0, 0, 1.5, 1.5));
  designer.log.clear();
  sq->CreatePips();
  EXPECT_EQ(designer.log, (std::vector<std::string>{"create 0 -8 0,0", "create 2 -6 1.5,0", "create 5 -6 0,1.5",
                                                     "create 7 -8 1.5,1.5"}));
}

TEST_F(DrawingTest, HitTests) {
  auto* line = Make<TZefaLine>(1, 1, 2, 2);  // 100 design pixels an inch
  EXPECT_TRUE(line->HitTestPoint(ZefaPoint(1.5, 1.52)));   // 1.4 pixels off
  EXPECT_FALSE(line->HitTestPoint(ZefaPoint(1.5, 1.55)));  // 3.5 pixels off
  EXPECT_FALSE(line->HitTestPoint(ZefaPoint(2.02, 2.02)));  // beyond its end
  EXPECT_TRUE(line->HitTestRect(ZefaRect(1.4, 0, 1.6, 3)));   // crosses the band
  EXPECT_FALSE(line->HitTestRect(ZefaRect(1.0, 1.5, 1.2, 3)));  // in the box, off the line
  EXPECT_TRUE(line->HitTestRect(ZefaRect(0, 0, 3, 3)));        // wholly inside
  auto* h = Make<TZefaHLine>(1, 3, 2, 3);
  EXPECT_TRUE(h->HitTestPoint(ZefaPoint(1.5, 3.03)));
  EXPECT_FALSE(h->HitTestPoint(ZefaPoint(1.5, 3.04)));
  EXPECT_TRUE(h->HitTestRect(ZefaRect(1.5, 2, 1.6, 4)));  // no height: meeting it is enough
}

TEST_F(DrawingTest, DesignPaintingInsetsShapesByThePen) {
  auto* rect = Make<TZefaRectangle>(1, 1, 2, 2);  // pixels 110..210
  rect->SetLineWidth(3);
  auto* round = Make<TZefaRectangle>(0, 0, 1, 1);
  round->SetHRadius(0.1);
  round->SetVRadius(0.2);
  auto* pts = Make<TZefaEllipse>(0, 0, 1, 1);
  pts->SetLineWidthType(wtPoints);
  pts->SetLineWidth(0.2);  // thinner than a pixel: still one pixel
  RecordingCanvas canvas(100, 100);
  rect->PaintDesignFront(canvas);
  round->PaintDesignFront(canvas);
  pts->PaintDesignFront(canvas);
  ASSERT_EQ(canvas.Calls.size(), 3u);
  EXPECT_EQ(canvas.Calls[0].Args, (std::vector<int32_t>{111, 111, 210, 210}));
  EXPECT_EQ(canvas.Calls[0].Pen.Width, 3);
  EXPECT_EQ(canvas.Calls[1].Args, (std::vector<int32_t>{10, 10, 111, 111, 20, 40}));
  EXPECT_EQ(canvas.Calls[2].Op, TCanvasOp::Ellipse);
  EXPECT_EQ(canvas.Calls[2].Pen.Width, 1);
}

}  // namespace
