#include "designer/pages/page_rulers.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_geometry.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/format.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/design_labels.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

namespace {
constexpr TColor clBtnShadow = clSystemColor | 16, clBtnHighlight = clSystemColor | 20,
                 clInfoBk = clSystemColor | 24;

double RulerUnitsFactor() {
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  return pm ? pm->GetUnitsFactor() : 1.0;
}

void Line(TCanvas& C, TColor Color, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  C.Pen().SetColor(Color);
  C.MoveTo(X1, Y1);
  C.LineTo(X2, Y2);
}

// Where the ticks start and how far apart they are; false when the scale
// gives no sensible ticks (a degenerate page or units factor).
struct TTicks {
  double D, V, X, DX;
  int64_t I;
  std::string Format;
};

// The value of tick I, from its index rather than summed steps, so a label
// at the origin reads "0" and not "-0".
double LabelValue(const TTicks& T) {
  const double v = static_cast<double>(T.I) * 0.1 / T.D;
  return v == 0 ? 0.0 : v;
}

bool PlanTicks(double S, double E, double Length, double Origin, const std::function<double(double)>& ToPixel,
               TTicks& T) {
  const double uf = RulerUnitsFactor();
  const double p = Length / (E - S);
  if (!std::isfinite(p) || p <= 0 || !std::isfinite(uf) || uf <= 0) return false;
  T.D = RulerStep(p);
  const double n = std::nearbyint(S * T.D / 0.1 + 0.499999);
  if (!std::isfinite(n) || std::fabs(n) > 1e15) return false;
  T.V = n * 0.1 / T.D;
  T.I = static_cast<int64_t>(std::nearbyint(T.V * T.D / 0.1));
  T.X = ToPixel(T.V / uf) + Origin;
  T.DX = p / (T.D * 10);
  if (!std::isfinite(T.X) || !(T.DX >= 0.5)) return false;
  const int places = DecimalPlaces(1 / T.D);
  T.Format = places > 0 ? "0." + std::string(static_cast<size_t>(places), '0') : "0";
  return true;
}
}  // namespace

TRulerBox::TRulerBox(TZIDEDesigner* Canvas, bool Horizontal, QWidget* Parent)
    : QWidget(Parent), canvas_(Canvas), horizontal_(Horizontal) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (Horizontal)
    setFixedHeight(25);
  else
    setFixedWidth(25);
}

void TRulerBox::paintEvent(QPaintEvent* Event) {
  if (canvas_) {
    const QImage image = canvas_->PaintRulerImage(horizontal_, width(), height());
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }
  QWidget::paintEvent(Event);
}

namespace {
// The labels' size: the application's, as far as the 22 pixels of a ruler
// leave room for it beside the ticks.
int32_t RulerFontPoints() { return std::clamp<int32_t>(DesignLabelFontSize, 8, 11); }
}  // namespace

QImage TZIDEDesigner::PaintRulerImage(bool Horizontal, int32_t Width, int32_t Height) {
  if (Width <= 0 || Height <= 0) return {};
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(ColorToRGB(clBtnFace) & 0xFF, (ColorToRGB(clBtnFace) >> 8) & 0xFF,
                             (ColorToRGB(clBtnFace) >> 16) & 0xFF));
  {
    PaintingCanvas canvas(&image, 96, 96);
    if (Horizontal)
      PaintHorzRuler(canvas, Width);
    else
      PaintVertRuler(canvas, Height);
  }
  // The marker is drawn over the ruler from its stored position.
  const int32_t marker = Horizontal ? HorzMarker : VertMarker;
  if (marker >= 0) {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    if (Horizontal)
      painter.drawLine(marker, 1, marker, 20);
    else
      painter.drawLine(1, marker, 20, marker);
  }
  return image;
}

void TZIDEDesigner::PaintHorzRuler(TCanvas& C, int32_t Width) {
  UpdateLayout();
  C.Brush().SetStyle(bsSolid);
  C.Pen().SetStyle(psSolid);
  C.Pen().SetMode(pmCopy);
  C.Font().SetName(DesignLabelFontName);
  C.Font().SetPixelsPerInch(96);
  C.Font().SetSize(RulerFontPoints());
  Line(C, clBtnShadow, 26, 1, 26, 21);
  Line(C, clBtnShadow, 26, 0, Width, 0);
  Line(C, clBtnHighlight, 26, 21, Width, 21);
  C.Brush().SetColor(clInfoBk);
  C.Pen().SetColor(clInfoBk);
  C.Rectangle(27, 1, Width - 1, 21);
  C.SetTextColor(clBlack);
  C.SetBkMode(TRANSPARENT_MODE);
  const int32_t pw = ClientWidthOfParent();
  const double uf = RulerUnitsFactor();
  TTicks t;
  if (PlanTicks(XI2U(0) * uf, XI2U(pw - 5) * uf, pw - 5, kRulerOffsetX,
                [this](double v) { return static_cast<double>(XU2I(v)); }, t)) {
    C.Pen().SetColor(clBlack);
    for (; t.X < Width; ++t.I, t.V = LabelValue(t), t.X += t.DX) {
      const int32_t xi = RoundPixel(t.X);
      int32_t from = 17;
      if (t.I % 10 == 0) {
        C.TextOut(xi + 3, 0, FormatFloat(t.Format, t.V));
        from = 3;
      } else if (t.I % 5 == 0) {
        from = 13;
      }
      C.MoveTo(xi, from);
      C.LineTo(xi, 21);
    }
  }
  Line(C, clBtnHighlight, Width - 1, 1, Width - 1, 21);
}

void TZIDEDesigner::PaintVertRuler(TCanvas& C, int32_t Height) {
  UpdateLayout();
  C.Brush().SetStyle(bsSolid);
  C.Pen().SetStyle(psSolid);
  C.Pen().SetMode(pmCopy);
  Line(C, clBtnShadow, 0, 1, 0, Height);
  Line(C, clBtnHighlight, 21, 1, 21, Height);
  C.Brush().SetColor(clInfoBk);
  C.Pen().SetColor(clInfoBk);
  C.Rectangle(1, 2, 21, Height - 1);
  C.SetTextColor(clBlack);
  C.SetBkMode(TRANSPARENT_MODE);
  TLogFont lf;
  lf.Height = -(RulerFontPoints() * 96 + 36) / 72;
  lf.Width = 0;
  lf.Escapement = 900;
  lf.Orientation = 900;
  lf.Weight = 400;
  lf.Charset = 1;
  lf.FaceName = DesignLabelFontName;
  const HFONT font = C.CreateFont(lf);
  const HFONT old = C.SelectFont(font);
  const int32_t ph = ClientHeightOfParent();
  const double uf = RulerUnitsFactor();
  TTicks t;
  if (PlanTicks(YI2U(0) * uf, YI2U(ph - 5) * uf, ph - 5, kRulerOffsetY,
                [this](double v) { return static_cast<double>(YU2I(v)); }, t)) {
    C.Pen().SetColor(clBlack);
    for (; t.X < Height; ++t.I, t.V = LabelValue(t), t.X += t.DX) {
      const int32_t yi = RoundPixel(t.X);
      int32_t from = 17;
      if (t.I % 10 == 0) {
        C.TextOut(1, yi - 2, FormatFloat(t.Format, t.V));
        from = 3;
      } else if (t.I % 5 == 0) {
        from = 13;
      }
      C.MoveTo(from, yi);
      C.LineTo(21, yi);
    }
  }
  C.SelectFont(old);
  C.DeleteFont(font);
  Line(C, clBtnShadow, 1, 1, 21, 1);
  Line(C, clBtnFace, 1, 0, 21, 0);
  Line(C, clBtnHighlight, 1, Height - 1, 21, Height - 1);
}

}  // namespace zefa
