/*
 * Puts lines and filled shapes on report pages and on the design surface. Both outputs start from
 * the same stored state, the page bounds plus pen, brush and width: Print hands it to the report's
 * drawing calls, while PaintDesignFront first converts it to design pixels. Dragging a line's
 * handle rebuilds the bounds from the rectangle kept in that handle, and AdjustDragPoint is where
 * one-way lines, squares and circles apply their constraint to a moving point. InitZFCsDrawUnit
 * publishes the properties and place functions at once and queues the registration that presents
 * the classes to the designer.
 */
#include "runtime/model/drawing_components.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_class.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaGraphicBase, TZefaControl, "drawing_components")
ZF_DEFINE_CLASS(TZefaLine, TZefaGraphicBase, "drawing_components")
ZF_DEFINE_CLASS(TZefaHLine, TZefaLine, "drawing_components")
ZF_DEFINE_CLASS(TZefaVLine, TZefaLine, "drawing_components")
ZF_DEFINE_CLASS(TZefaSurface, TZefaGraphicBase, "drawing_components")
ZF_DEFINE_CLASS(TZefaRectangle, TZefaSurface, "drawing_components")
ZF_DEFINE_CLASS(TZefaSquare, TZefaRectangle, "drawing_components")
ZF_DEFINE_CLASS(TZefaEllipse, TZefaSurface, "drawing_components")
ZF_DEFINE_CLASS(TZefaCircle, TZefaEllipse, "drawing_components")

namespace {

// Widths come from project files: a value no pen could have is cut to a
// large one instead of reaching an integer conversion out of range.
int32_t RoundWidth(double V) {
  // NaN and the infinities become 0 here, because clamp does not stop a NaN and converting one to
  // an integer is undefined.
  if (!std::isfinite(V)) return 0;
  // The limit of 1e8 fits in an int32_t, so the cast stays in range. nearbyint follows the current
  // rounding mode, which by default sends halves to the even neighbour: 2.5 gives 2 and 3.5 gives
  // 4.
  return static_cast<int32_t>(std::nearbyint(std::clamp(V, -1e8, 1e8)));
}

// Null when the control has no page component or that page has no designer. The handle methods
// then return without doing anything, so a component can exist without a design surface.
TZefaDesigner* DesignerOf(TZefaControl* C) {
  return C->PageComponent() ? C->PageComponent()->PageDesigner() : nullptr;
}

// Squares and circles: the moving corner slides onto the diagonal through
// the fixed one.
void SquareDragPoint(const TZefaPoint& F, TZefaPoint& M) {
  // The longer side is cut to the length of the shorter and keeps its own direction. With F at (0,
  // 0) and M at (3, -2), dx is the longer, so M.X becomes 2 and the corner lands on (2, -2).
  const double dx = M.X - F.X, dy = M.Y - F.Y;
  // If dx is 0 and still not shorter than dy, both are 0 and the point is left where it is.
  if (std::fabs(dx) >= std::fabs(dy) && dx != 0)
    M.X = F.X + std::fabs(dy) * (dx > 0 ? 1 : -1);
  else if (std::fabs(dx) < std::fabs(dy))
    M.Y = F.Y + std::fabs(dx) * (dy > 0 ? 1 : -1);
}

// Four corner handles: 0 top left and 7 bottom right (cursor -8), 2 top
// right and 5 bottom left (cursor -6).
template <bool Move>
void CornerPips(TZefaControl* C) {
  TZefaDesigner* d = DesignerOf(C);
  if (!d) return;
  const double L = C->PageLeft(), T = C->PageTop(), R = C->PageRight(), B = C->PageBottom();
  // Creating and moving share this one table, so a handle made with an index is later moved by
  // that index to the same corner. The cursor matters only on creation.
  const struct {
    uint8_t Index;
    int16_t Cursor;
    double X, Y;
  } pips[] = {{0, -8, L, T}, {2, -6, R, T}, {5, -6, L, B}, {7, -8, R, B}};
  for (const auto& p : pips)
    if (Move)
      d->MovePip(p.Index, C, p.X, p.Y);
    else
      d->CreatePip(p.Index, C, p.Cursor, p.X, p.Y);
}

// The class info arrives as const, but the function is stored inside it, so the cast opens it for
// writing. The entry belongs to the class and not to a single component.
void SetPlaceFunction(const TClassInfo& Class, void (*Fn)(const TClassInfo&, TPoint&, TPoint&, int)) {
  const_cast<TClassInfo&>(Class).SetClassFunction<void(const TClassInfo&, TPoint&, TPoint&, int)>("AdjustPlacePoints",
                                                                                               Fn);
}

}  // namespace

// ---- Graphic base ---------------------------------------------------------------

TZefaGraphicBase::TZefaGraphicBase(TComponent* AOwner) : TZefaControl(AOwner) {}

// Color and style are kept in pen_, while the width stays in lineWidth_ as a double, since it can
// be a fraction of a point. The setters end with Invalidate so that the design surface picks up
// the new value.
void TZefaGraphicBase::SetForeColor(TColor Value) {
  pen_.SetColor(Value);
  Invalidate();
}

void TZefaGraphicBase::SetLineWidth(double Value) {
  lineWidth_ = Value;
  Invalidate();
}

void TZefaGraphicBase::SetLineWidthType(TLineWidthType Value) {
  lineWidthType_ = Value;
  Invalidate();
}

void TZefaGraphicBase::SetLineStyle(TPenStyle Value) {
  pen_.SetStyle(Value);
  Invalidate();
}

int32_t TZefaGraphicBase::ReportPenWidth() const {
  if (lineWidthType_ == wtPixels) return RoundWidth(lineWidth_);
  // One point is 10000 / 72 = 138.9 ten-thousandths of an inch, so a width of 1 point rounds to
  // 139 and returns -10139. A width too thin to round up still returns -10000 and so stays
  // distinct from a pixel width.
  return -(RoundWidth(lineWidth_ * 10000 / 72) + 10000);
}

void TZefaGraphicBase::SetReportPen(TBaseReport* Report) const {
  // A width of 0 is caught before ReportPenWidth, which would turn 0 points into -10000, a pen
  // that still draws.
  if (lineWidth_ == 0)
    Report->SetPen(0, psClear, 0, pmCopy);
  else
    Report->SetPen(pen_.Color(), pen_.Style(), ReportPenWidth(), pen_.Mode());
}

int32_t TZefaGraphicBase::SetDesignPen(TCanvas& Canvas) const {
  TPen& p = Canvas.Pen();
  // The stored pen is copied first because the steps below override style and width on the canvas
  // pen alone. pen_ keeps its own values, and a later Assign would undo the overrides.
  p.Assign(pen_);
  if (lineWidth_ == 0) {
    p.SetStyle(psClear);
    return 0;
  }
  int32_t w;
  if (lineWidthType_ == wtPixels) {
    w = RoundWidth(lineWidth_);
  } else {
    // Nothing on a page is wider than the page: a larger stored width is cut.
    const double inches = std::clamp(std::isfinite(lineWidth_) ? lineWidth_ / 72 : 0.0, -1000.0, 1000.0);
    // At least one pixel, so a thin line does not vanish when its design width comes out as 0. A
    // width that is not finite counts as 0 inches above and is drawn one pixel wide too.
    w = std::max(1, DesignWidth(inches));
  }
  p.SetWidth(w);
  return p.Width();
}

// ---- Lines ------------------------------------------------------------------------

TZefaLine::TZefaLine(TComponent* AOwner) : TZefaGraphicBase(AOwner) {
  SetWidth(1.0);
  SetHeight(1.0);
}

void TZefaLine::SetNESW(bool Value) {
  nesw_ = Value;
  Invalidate();
}

// Derives the ends from the bounds and nesw_ on each call, so printing, painting, handles and hit
// tests agree. The start lies on the left edge and the end on the right, which is why PipDragged
// moves the left edge for handle 0 and the right edge for handle 1.
void TZefaLine::Ends(TZefaPoint& Start, TZefaPoint& End) {
  const double L = PageLeft(), T = PageTop(), R = PageRight(), B = PageBottom();
  Start = nesw_ ? ZefaPoint(L, B) : ZefaPoint(L, T);
  End = nesw_ ? ZefaPoint(R, T) : ZefaPoint(R, B);
}

void TZefaLine::Print(TBaseReport* Report) {
  if (!IsPrintable()) return;
  SetReportPen(Report);
  TZefaPoint a, b;
  Ends(a, b);
  Report->MoveTo(a.X, a.Y);
  Report->LineTo(b.X, b.Y);
}

// Handle 0 sits on the start and handle 1 on the end; MovePips and PipDragged rely on this
// numbering.
void TZefaLine::CreatePips() {
  TZefaDesigner* d = DesignerOf(this);
  if (!d) return;
  TZefaPoint a, b;
  Ends(a, b);
  d->CreatePip(0, this, -3, a.X, a.Y);
  d->CreatePip(1, this, -3, b.X, b.Y);
}

void TZefaLine::MovePips() {
  TZefaDesigner* d = DesignerOf(this);
  if (!d) return;
  TZefaPoint a, b;
  Ends(a, b);
  d->MovePip(0, this, a.X, a.Y);
  d->MovePip(1, this, b.X, b.Y);
}

// DX and DY must be counted from the start of the drag, not from the previous call, because the
// bounds are rebuilt from StartRect each time. A missing handle or an index above 1 is ignored.
void TZefaLine::PipDragged(TZefaPip* Pip, double DX, double DY) {
  if (!Pip || Pip->Index > 1) return;
  TZefaRect& s = Pip->StartRect;
  double l = s.Left, t = s.Top, r = s.Right, b = s.Bottom;
  if (Pip->Index == 0) {
    l = s.Left + DX;
    (nesw_ ? b : t) = (nesw_ ? s.Bottom : s.Top) + DY;
  } else {
    r = s.Right + DX;
    (nesw_ ? t : b) = (nesw_ ? s.Top : s.Bottom) + DY;
  }
  // Crossing vertically changes the diagonal but not which end is on the left, so the handle keeps
  // its index. Dragging handle 0 of a line from (0, 0) to (2, 1) down by 1.5 gives top 1.5 and
  // bottom 1; after the swap the line runs from (0, 1.5) to (2, 1).
  if (FLT(b, t)) {
    nesw_ = !nesw_;
    std::swap(t, b);
    // The start rectangle is swapped too and stays inverted, so the next call finds the dragged
    // end's old position under the edge it now moves. In the example s.Bottom becomes 0, and 0 +
    // 1.5 gives 1.5 again.
    std::swap(s.Top, s.Bottom);
  }
  // Crossing sideways also makes the dragged end the other end, so the handle has to change its
  // index. Dragging handle 0 of the same line right by 3 gives left 3 and right 2; swapped, the
  // dragged end is the right one at 3, which belongs to index 1.
  if (FLT(r, l)) {
    nesw_ = !nesw_;
    std::swap(l, r);
    std::swap(s.Left, s.Right);
    if (Pip->Designer) Pip->Designer->SwapPip(Pip, Pip->Index == 0 ? 1 : 0);
  }
  SetBoundsRect(ZefaRect(l, t, r, b));
  Resize();
}

void TZefaLine::DragOneWay(TZefaPip* Pip, double D, bool Horizontal) {
  if (!Pip || Pip->Index > 1) return;
  TZefaRect& s = Pip->StartRect;
  // lo and hi refer into the handle's start rectangle, so swapping them below corrects the start
  // values for later calls, while a and b hold the new edges. The other axis is taken over
  // unchanged.
  double& lo = Horizontal ? s.Left : s.Top;
  double& hi = Horizontal ? s.Right : s.Bottom;
  double a = lo, b = hi;
  (Pip->Index == 0 ? a : b) += D;
  // With lo 1 and hi 3, dragging handle 0 by 5 gives a = 6 and b = 3, swapped to 3 and 6. hi is
  // now 1 and the handle goes on as index 1, so the same offset of 5 yields 6 again.
  if (FLT(b, a)) {
    std::swap(a, b);
    std::swap(lo, hi);
    if (Pip->Designer) Pip->Designer->SwapPip(Pip, Pip->Index == 0 ? 1 : 0);
  }
  SetBoundsRect(Horizontal ? ZefaRect(a, s.Top, b, s.Bottom) : ZefaRect(s.Left, a, s.Right, b));
  Resize();
}

// Finds the foot of the perpendicular from P to the line and measures the distance in design
// pixels, so the tolerance on screen does not depend on the scale.
bool TZefaLine::HitTestPoint(const TZefaPoint& P) {
  if (!Visible()) return false;
  TZefaPoint a, b;
  Ends(a, b);
  TZefaPoint foot;
  // Upright and level lines are settled first. This branch also takes a line whose ends coincide,
  // for which the division below would have a divisor of 0.
  if (a.X == b.X) {
    foot = ZefaPoint(a.X, P.Y);
  } else if (a.Y == b.Y) {
    foot = ZefaPoint(P.X, a.Y);
  } else {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    // t is the share of the way from a to b. With a at (0, 0), b at (4, 2) and P at (3, 0) it is
    // 12 / 20 = 0.6, and the foot is (2.4, 1.2). t is not limited to 0..1; the rectangle test
    // below rejects a foot beyond either end.
    const double t = ((P.X - a.X) * dx + (P.Y - a.Y) * dy) / (dx * dx + dy * dy);
    foot = ZefaPoint(a.X + t * dx, a.Y + t * dy);
  }
  if (!PointInRect(ZefaRect(PageLeft(), PageTop(), PageRight(), PageBottom()), foot)) return false;
  // The differences are widened to 64 bits before subtracting, so far-apart coordinates do not
  // overflow. Comparing squares with 9 accepts distances under 3 pixels without a square root.
  const int64_t px = int64_t{DesignX(P.X)} - DesignX(foot.X), py = int64_t{DesignY(P.Y)} - DesignY(foot.Y);
  if (px * px + py * py >= 9) return false;
  return !Parent() || Parent()->ShowInDesigner(this);
}

bool TZefaLine::HitTestRect(const TZefaRect& R) {
  if (!Visible()) return false;
  const TZefaRect own = ZefaRect(PageLeft(), PageTop(), PageRight(), PageBottom());
  TZefaRect cut;
  if (!RectIntersect(cut, R, own)) return false;
  // A line without width or height fills its own bounds, so the overlap found above is already a
  // hit. The divisions below also need ends that differ on both axes.
  bool hit = GetWidth() == 0 || GetHeight() == 0;
  if (!hit) {
    TZefaPoint a, b;
    Ends(a, b);
    // A line wholly inside the rectangle crosses none of its edges but is
    // inside it all the same.
    hit = PointInRect(R, a) || PointInRect(R, b);
    // A positive product means both ends lie on the same side of X, so there is no crossing. For a
    // line from (0, 0) to (2, 1) and X = 1 the product is -1 and y is 0.5, a hit if that lies
    // between R.Top and R.Bottom.
    auto crossesX = [&](double X) {
      if ((a.X - X) * (b.X - X) > 0) return false;
      const double y = a.Y + (X - a.X) * (b.Y - a.Y) / (b.X - a.X);
      return FGE(y, R.Top) && FLE(y, R.Bottom);
    };
    auto crossesY = [&](double Y) {
      if ((a.Y - Y) * (b.Y - Y) > 0) return false;
      const double x = a.X + (Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
      return FGE(x, R.Left) && FLE(x, R.Right);
    };
    hit = hit || crossesX(R.Left) || crossesX(R.Right) || crossesY(R.Top) || crossesY(R.Bottom);
  }
  return hit && (!Parent() || Parent()->ShowInDesigner(this));
}

void TZefaLine::PaintDesignFront(TCanvas& Canvas) {
  SetDesignPen(Canvas);
  TZefaPoint a, b;
  Ends(a, b);
  Canvas.MoveTo(DesignX(a.X), DesignY(a.Y));
  Canvas.LineTo(DesignX(b.X), DesignY(b.Y));
}

void TZefaLine::ResizeTo(TZefaPoint P1, TZefaPoint P2) {
  // The constraint comes before the swap because P1 is the fixed point and P2 the one that may be
  // moved.
  AdjustDragPoint(P1, P2);
  if (P1.X > P2.X) std::swap(P1, P2);
  // This needs the points in left-to-right order. From (3, 1) to (1, 2) the swap gives (1, 2) and
  // (3, 1); the right end is higher on the page, so nesw_ becomes true.
  nesw_ = P2.Y < P1.Y;
  SetBoundsRect(ZefaRect(P1.X, std::min(P1.Y, P2.Y), P2.X, std::max(P1.Y, P2.Y)));
  Resize();
}

// Replaces the 1 by 1 box set by the base constructor. With no height, Ends returns two points at
// the same Y, so the inherited printing and painting draw a level line.
TZefaHLine::TZefaHLine(TComponent* AOwner) : TZefaLine(AOwner) {
  SetWidth(1.0);
  SetHeight(0.0);
}

// The vertical offset is dropped, so a handle pulled off the line still moves its end along the
// line only.
void TZefaHLine::PipDragged(TZefaPip* Pip, double DX, double) { DragOneWay(Pip, DX, true); }

bool TZefaHLine::HitTestPoint(const TZefaPoint& P) {
  if (!Visible()) return false;
  if (!FGE(P.X, PageLeft()) || !FLE(P.X, PageRight())) return false;
  // The extent along the line is tested in page units, the distance across it in pixels. Exactly 3
  // pixels still counts here, whereas the diagonal test requires less than 3.
  if (std::abs(int64_t{DesignY(P.Y)} - DesignY(PageTop())) > 3) return false;
  return !Parent() || Parent()->ShowInDesigner(this);
}

void TZefaHLine::AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) { Moving.Y = Fixed.Y; }

TZefaVLine::TZefaVLine(TComponent* AOwner) : TZefaLine(AOwner) {
  SetWidth(0.0);
  SetHeight(1.0);
}

void TZefaVLine::PipDragged(TZefaPip* Pip, double, double DY) { DragOneWay(Pip, DY, false); }

// The horizontal test with the axes exchanged; PageLeft stands for the whole line because its
// width is 0.
bool TZefaVLine::HitTestPoint(const TZefaPoint& P) {
  if (!Visible()) return false;
  if (!FGE(P.Y, PageTop()) || !FLE(P.Y, PageBottom())) return false;
  if (std::abs(int64_t{DesignX(P.X)} - DesignX(PageLeft())) > 3) return false;
  return !Parent() || Parent()->ShowInDesigner(this);
}

void TZefaVLine::AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) { Moving.X = Fixed.X; }

// ---- Shapes ---------------------------------------------------------------------

TZefaSurface::TZefaSurface(TComponent* AOwner) : TZefaGraphicBase(AOwner) { pen_.SetColor(0); }

void TZefaSurface::SetBackColor(TColor Value) {
  brushColor_ = Value;
  Invalidate();
}

void TZefaSurface::SetFillStyle(TZefaFillStyle Value) {
  fillStyle_ = Value;
  Invalidate();
}

// The cast works only as long as the fill styles up to fsDiagCross have the same ordinals as the
// brush styles. A style beyond them gives bsClear, which leaves the interior unfilled.
TBrushStyle TZefaSurface::BrushStyle() const {
  return fillStyle_ <= fsDiagCross ? static_cast<TBrushStyle>(fillStyle_) : bsClear;
}

void TZefaSurface::SetReportBrush(TBaseReport* Report) const { Report->SetBrush(brushColor_, BrushStyle(), nullptr); }

void TZefaSurface::SetDesignBrush(TCanvas& Canvas) const {
  Canvas.Brush().SetColor(brushColor_);
  Canvas.Brush().SetStyle(BrushStyle());
}

// Moves the edges inward to make room for the pen, i pixels at the left and top and w - i at the
// right and bottom, the latter then extended by 2. A pen 5 wide has i = 2, so the left edge is L +
// 2 and the right is R - 3 + 2 = R - 1. psInsideFrame is treated as a pen of width 1 with no inset
// at the left and top.
TRect TZefaSurface::DesignShapeRect(int32_t PenWidth, bool ClearPen) {
  int32_t w = PenWidth, i;
  if (ClearPen)
    i = 0;
  else if (pen_.Style() == psInsideFrame)
    i = 0, w = 1;
  else
    i = w / 2;
  const int32_t L = DesignX(PageLeft());
  const int32_t T = DesignY(PageTop());
  const int32_t R = DesignX(PageRight());
  const int32_t B = DesignY(PageBottom());
  return Rect(L + i, T + i, R - (w - i) + 2, B - (w - i) + 2);
}

TZefaRectangle::TZefaRectangle(TComponent* AOwner) : TZefaSurface(AOwner) {
  SetBoundsRect(ZefaRect(0, 0, 2, 1));
}

void TZefaRectangle::SetHRadius(double Value) {
  hRadius_ = Value;
  Invalidate();
}

void TZefaRectangle::SetVRadius(double Value) {
  vRadius_ = Value;
  Invalidate();
}

void TZefaRectangle::Print(TBaseReport* Report) {
  if (!IsPrintable()) return;
  SetReportPen(Report);
  SetReportBrush(Report);
  // RoundRect takes the full width and height of the corner ellipse, so the radii are doubled.
  if (Rounded())
    Report->RoundRect(PageLeft(), PageTop(), PageRight(), PageBottom(), 2 * hRadius_, 2 * vRadius_);
  else
    Report->Rectangle(PageLeft(), PageTop(), PageRight(), PageBottom());
}

void TZefaRectangle::PaintDesignFront(TCanvas& Canvas) {
  const int32_t w = SetDesignPen(Canvas);
  SetDesignBrush(Canvas);
  // The style is read from the canvas pen and not from pen_, because a line width of 0 sets
  // psClear on the canvas pen alone. SetDesignPen therefore has to run first.
  const TRect r = DesignShapeRect(w, Canvas.Pen().Style() == psClear);
  if (Rounded()) {
    // Doubles the radius as Print does, but turns a value that is not finite into 0 and cuts large
    // ones, so that the conversion to pixels gets a bounded number of inches.
    auto span = [](double V) { return std::clamp(std::isfinite(V) ? 2 * V : 0.0, -1000.0, 1000.0); };
    Canvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, DesignWidth(span(hRadius_)), DesignHeight(span(vRadius_)));
  } else {
    Canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
  }
}

TZefaSquare::TZefaSquare(TComponent* AOwner) : TZefaRectangle(AOwner) { SetBoundsRect(ZefaRect(0, 0, 1, 1)); }

// The corner handles of a square and of a circle come from the same helper, and MovePips must use
// the same set that CreatePips made.
void TZefaSquare::CreatePips() { CornerPips<false>(this); }
void TZefaSquare::MovePips() { CornerPips<true>(this); }
void TZefaSquare::AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) { SquareDragPoint(Fixed, Moving); }

TZefaEllipse::TZefaEllipse(TComponent* AOwner) : TZefaSurface(AOwner) { SetBoundsRect(ZefaRect(0, 0, 2, 1)); }

void TZefaEllipse::Print(TBaseReport* Report) {
  if (!IsPrintable()) return;
  SetReportPen(Report);
  SetReportBrush(Report);
  Report->Ellipse(PageLeft(), PageTop(), PageRight(), PageBottom());
}

void TZefaEllipse::PaintDesignFront(TCanvas& Canvas) {
  const int32_t w = SetDesignPen(Canvas);
  SetDesignBrush(Canvas);
  const TRect r = DesignShapeRect(w, Canvas.Pen().Style() == psClear);
  Canvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
}

TZefaCircle::TZefaCircle(TComponent* AOwner) : TZefaEllipse(AOwner) { SetBoundsRect(ZefaRect(0, 0, 1, 1)); }

void TZefaCircle::CreatePips() { CornerPips<false>(this); }
void TZefaCircle::MovePips() { CornerPips<true>(this); }
void TZefaCircle::AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) { SquareDragPoint(Fixed, Moving); }

// ---- Properties and registration ------------------------------------------------------

void DefineDrawingComponentProps() {
  auto& ln = const_cast<TClassInfo&>(TZefaLine::StaticClass());
  // The properties of TZefaLine serve as the marker that this has run; without the test a second
  // call would add each property again.
  if (!ln.OwnProps().empty()) return;
  TZefaGraphicBase::StaticClass();
  TZefaSurface::StaticClass();

  // Most accessors are named through TZefaControl and are virtual, so the overrides in the drawing
  // classes are reached. Color goes through TZefaLine's own wrappers around the fore color.
  ln.AddProp(MakeProp<&TZefaLine::GetColor, &TZefaLine::SetColor>("Color", TypeInfoColor())).Default = 0;
  ln.AddProp(MakeProp<&TZefaControl::GetCursor, &TZefaControl::SetCursor>("Cursor", TypeInfoCursor())).Default = 0;
  ln.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  ln.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  ln.AddProp(MakeProp<&TZefaControl::GetLineStyle, &TZefaControl::SetLineStyle>("LineStyle", TypeInfoPenStyle()))
      .Default = psSolid;
  ln.AddProp(MakeProp<&TZefaControl::GetLineWidth, &TZefaControl::SetLineWidth>("LineWidth", TypeInfoDouble()));
  ln.AddProp(MakeProp<&TZefaControl::GetLineWidthType, &TZefaControl::SetLineWidthType>("LineWidthType",
                                                                                        TypeInfoLineWidthType()))
      .Default = wtPixels;
  ln.AddProp(MakeProp<&TZefaLine::GetNESW, &TZefaLine::SetNESW>("NESW", TypeInfoBoolean()));
  ln.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  ln.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));

  // Rectangles and ellipses publish the same shape properties; rectangles
  // add the corner radii in name order.
  auto shapeProps = [](TClassInfo& c, bool radii) {
    // The border color is the pen color under another name, and its default of 0 is the color the
    // TZefaSurface constructor gives the pen.
    c.AddProp(MakeProp<&TZefaControl::GetForeColor, &TZefaControl::SetForeColor>("BorderColor", TypeInfoColor()))
        .Default = 0;
    c.AddProp(MakeProp<&TZefaControl::GetLineStyle, &TZefaControl::SetLineStyle>("BorderStyle", TypeInfoPenStyle()))
        .Default = psSolid;
    c.AddProp(MakeProp<&TZefaControl::GetLineWidth, &TZefaControl::SetLineWidth>("BorderWidth", TypeInfoDouble()));
    c.AddProp(MakeProp<&TZefaControl::GetLineWidthType, &TZefaControl::SetLineWidthType>("BorderWidthType",
                                                                                         TypeInfoLineWidthType()))
        .Default = wtPixels;
    c.AddProp(MakeProp<&TZefaControl::GetCursor, &TZefaControl::SetCursor>("Cursor", TypeInfoCursor())).Default = 0;
    c.AddProp(MakeProp<&TZefaControl::GetBackColor, &TZefaControl::SetBackColor>("FillColor", TypeInfoColor()))
        .Default = 0xFFFFFF;
    c.AddProp(
        MakeProp<&TZefaControl::GetFillStyle, &TZefaControl::SetFillStyle>("FillStyle", TypeInfoZefaFillStyle()));
    c.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
    if (radii)
      c.AddProp(MakeProp<&TZefaRectangle::GetHRadius, &TZefaRectangle::SetHRadius>("HRadius", TypeInfoZefaUnits()));
    c.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
    c.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
    if (radii)
      c.AddProp(MakeProp<&TZefaRectangle::GetVRadius, &TZefaRectangle::SetVRadius>("VRadius", TypeInfoZefaUnits()));
    c.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  };
  shapeProps(const_cast<TClassInfo&>(TZefaRectangle::StaticClass()), true);
  shapeProps(const_cast<TClassInfo&>(TZefaEllipse::StaticClass()), false);

  // Drawing a new one-way line or square with the mouse.
  SetPlaceFunction(TZefaHLine::StaticClass(), [](const TClassInfo&, TPoint& S, TPoint& E, int) { E.Y = S.Y; });
  SetPlaceFunction(TZefaVLine::StaticClass(), [](const TClassInfo&, TPoint& S, TPoint& E, int) { E.X = S.X; });
  auto square = [](const TClassInfo&, TPoint& S, TPoint& E, int) {
    // For a drag down and to the right the shorter span wins: from (0, 0) to (30, 50) the spans
    // are 30 and 50, so E.Y becomes 30 and the shape is 30 by 30.
    if (E.X - S.X < E.Y - S.Y)
      E.Y = S.Y + (E.X - S.X);
    else
      E.X = S.X + (E.Y - S.Y);
  };
  SetPlaceFunction(TZefaSquare::StaticClass(), square);
  SetPlaceFunction(TZefaCircle::StaticClass(), square);
  TZefaHLine::StaticClass();
  TZefaVLine::StaticClass();
  TZefaSquare::StaticClass();
  TZefaCircle::StaticClass();
}

namespace {

struct Desc {
  const char* Class;
  const char* Prop;
  const char* Text;
};
// Class names the class the text is attached to, which need not be the one the property is added
// to: BorderColor is added to TZefaRectangle and TZefaEllipse but described on TZefaSurface. The
// texts stay untranslated here and pass through Trans at registration.
const Desc kDrawDescs[] = {
    {"TZefaGraphicBase", "Cursor",
     "Defines the cursor type that will be used when the mouse passes over the component."},
    {"TZefaLine", "Color",
     "Defines the color of the line.  The Color Palette Toolbar can also be used to edit this property."},
    {"TZefaLine", "LineStyle",
     "Defines the style (pattern) of the line.  The Line Editor Toolbar can also be used to edit this property.  "
     "Only line widths of 1 pixel can have line styles other than solid."},
    {"TZefaLine", "LineWidth",
     "Defines the width of the line.  The units of the width are defined by the LineWidthType property."},
    {"TZefaLine", "LineWidthType",
     "Defines the units that the LineWidth property are in.  To print the thinnest possible line, use a line width "
     "of 1 pixel.  For thicker lines, values in points should be used for consistency across printers with "
     "different resolutions."},
    {"TZefaSurface", "BorderColor",
     "Defines the border color of the shape.  The Color Palette Toolbar can also be used to edit this property."},
    {"TZefaSurface", "BorderStyle",
     "Defines the style (pattern) of the border.  The Line Editor Toolbar can also be used to edit this property.  "
     "Only border widths of 1 pixel can have border styles other than solid."},
    {"TZefaSurface", "BorderWidth",
     "Defines the width of the border.  The units of the width are defined by the BorderWidthType property."},
    {"TZefaSurface", "BorderWidthType",
     "Defines the units that the BorderWidth property are in.  To print the thinnest possible border, use a border "
     "width of 1 pixel.  For thicker borders, values in points should be used for consistency across printers with "
     "different resolutions."},
    {"TZefaSurface", "FillColor",
     "Defines the fill color of the shape.  The Color Palette Toolbar can also be used to edit this property."},
    {"TZefaSurface", "FillStyle",
     "Defines the style (pattern) that will be used to draw the interior of the shape.  The fsClear setting can be "
     "used to print objects without any fill."},
    {"TZefaRectangle", "HRadius",
     "Defines the horizontal radius that can be used to draw rounded corners.  Both HRadius and VRadius must be "
     "non-zero for rounded corners.  Use a value of 0 for square corners."},
    {"TZefaRectangle", "VRadius",
     "Defines the vertical radius that will be used to draw rounded corners.  Both HRadius and VRadius must be "
     "non-zero for rounded corners.  Use a value of 0 for square corners."},
};

}  // namespace

// One list feeds both the component group and the module, so a new drawing class has to be added
// only once here. A description whose class name is not found is skipped silently.
void DrawingComponentsRegister() {
  RegisterZefaGroup("Graphics", Trans("Drawing"));
  const TZefaClassList classes = {&TZefaLine::StaticClass(),      &TZefaHLine::StaticClass(),
                                  &TZefaVLine::StaticClass(),     &TZefaRectangle::StaticClass(),
                                  &TZefaSquare::StaticClass(),    &TZefaEllipse::StaticClass(),
                                  &TZefaCircle::StaticClass()};
  RegisterZefaComponents("Graphics", classes);
  RegisterZefaModuleClasses("ZFCsDraw", classes);
  RegisterZefaProperties(&TZefaGraphicBase::StaticClass(), "", "Height;Left;Top;Width", "Cursor", "");
  RegisterZefaProperties(&TZefaLine::StaticClass(), "", "Color;LineStyle;LineWidth;LineWidthType", "", "NESW");
  RegisterZefaProperties(&TZefaSurface::StaticClass(), "",
                         "BorderColor;BorderStyle;BorderWidth;BorderWidthType;FillColor;FillStyle", "", "");
  RegisterZefaProperties(&TZefaRectangle::StaticClass(), "", "HRadius;VRadius", "", "");
  for (const Desc& d : kDrawDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

// The properties are defined right away, while the designer registration is only queued and runs
// when the "ZFCL" procedures are called.
void InitZFCsDrawUnit() {
  DefineDrawingComponentProps();
  RegisterProc("ZFCL", DrawingComponentsRegister);
}

}  // namespace zefa
