#include "designer/pages/page_geometry.h"

#include <cmath>
#include <limits>

#include "runtime/classes/component.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {
constexpr double kIntMin = -kPixelLimit;
constexpr double kIntMax = kPixelLimit;

int32_t Saturate(double Value) {
  if (std::isnan(Value)) return 0;
  if (Value <= kIntMin) return -kPixelLimit;
  if (Value >= kIntMax) return kPixelLimit;
  return static_cast<int32_t>(Value);
}
}  // namespace

int32_t RoundPixel(double Value) {
  if (std::isnan(Value)) return 0;
  if (Value <= kIntMin || Value >= kIntMax) return Saturate(Value);
  return Saturate(std::nearbyint(Value));
}

int32_t TruncPixel(double Value) { return Saturate(std::trunc(Value)); }

void TDesignerCoords::ComputeScales() {
  ScaleX = PixelsPerInchX * ZoomFactor / 100;
  ScaleY = PixelsPerInchY * ZoomFactor / 100;
}

int32_t TDesignerCoords::XU2I(double X) {
  if (ScaleX == 0) ComputeScales();
  return Saturate(static_cast<double>(RoundPixel((X + MinimumBorder) * ScaleX)) + OriginX);
}

int32_t TDesignerCoords::YU2I(double Y) {
  if (ScaleY == 0) ComputeScales();
  return Saturate(static_cast<double>(RoundPixel((Y + MinimumBorder) * ScaleY)) + OriginY);
}

double TDesignerCoords::XI2U(int32_t P) {
  if (ScaleX == 0) ComputeScales();
  return (static_cast<double>(P) - OriginX) / ScaleX - MinimumBorder;
}

double TDesignerCoords::YI2U(int32_t P) {
  if (ScaleY == 0) ComputeScales();
  return (static_cast<double>(P) - OriginY) / ScaleY - MinimumBorder;
}

double SnapTo(double Value, double Step) {
  if (!(Step > 0)) return Value;
  double r = std::nearbyint(Value / Step) * Step;
  return std::isfinite(r) ? r : Value;
}

double TDesignerCoords::SnapX(double X) const { return SnapTo(X, SnapHorz); }
double TDesignerCoords::SnapY(double Y) const { return SnapTo(Y, SnapVert); }

int32_t ContentPixels(double MinimumBorder, double PageSize, int32_t PixelsPerInch, double ZoomFactor) {
  return RoundPixel((2 * MinimumBorder + PageSize) * PixelsPerInch * ZoomFactor / 100);
}

TAxisLayout LayoutAxis(int32_t Content, int32_t Client, int32_t Position, int32_t Max) {
  TAxisLayout l;
  if (Content < Client) {
    l.Origin = (Client - Content) / 2;
    return l;
  }
  l.Enabled = true;
  l.Max = Content;
  (void)Max;
  l.PageSize = Client;
  l.LargeChange = Client;
  l.SmallChange = 10;
  int64_t limit = int64_t{l.Max} - l.PageSize + 1;
  l.Position = Position < 0 ? 0 : Position;
  if (l.Position > limit) l.Position = static_cast<int32_t>(limit);
  l.Origin = -l.Position;
  return l;
}

bool ValidZoom(double Value) { return Value >= kMinZoom && Value <= kMaxZoom; }

double ZoomInFrom(double Zoom, double Increment) { return std::min(Zoom + Increment, kMaxZoom); }

double ZoomOutFrom(double Zoom, double Increment) { return std::max(Zoom - Increment, kMinZoom); }

double ZoomForRect(double W, double H, int32_t ClientW, int32_t ClientH, int32_t PpiX, int32_t PpiY,
                   bool& WidthDecides) {
  W = std::fabs(W);
  H = std::fabs(H);
  double cw = ClientW - 1, ch = ClientH - 1;
  WidthDecides = H == 0 || W / H >= cw / ch;
  double z = WidthDecides ? cw / (PpiX * W) * 100 : ch / (PpiY * H) * 100;
  if (std::isnan(z) || z < kMinZoom) return kMinZoom;  // an unmeasurable rectangle shows the most
  if (z > kMaxZoom) return kMaxZoom;
  return z;
}

double RulerStep(double P) {
  if (!std::isfinite(P) || P <= 0) return 1;
  double r = 1;
  // About 2,200 passes reach the ends of the double range; a P so extreme
  // that the step leaves it gets the plain step.
  for (int k = 1; k < 5000; ++k) {
    if (r == 0 || !std::isfinite(r)) return 1;
    double c = P / r;
    if (c < 40)
      r *= k % 3 == 2 ? 0.4 : 0.5;
    else if (c > 100)
      r *= k % 3 == 2 ? 2.5 : 2;
    else
      return r;
  }
  return 1;
}

int DecimalPlaces(double X) {
  if (!std::isfinite(X)) return 0;
  double frac = X - std::trunc(X);
  int n = static_cast<int>(FormatFloat("#.###########", frac).size()) - 1;
  return n < 0 ? 0 : n;
}

std::string UniqueComponentName(const TComponent& Component) {
  std::string base = Component.ClassName();
  if (!base.empty() && base[0] == 'T') base.erase(0, 1);
  if (base.size() >= 4 && SameText(base.substr(0, 4), "ZEFA")) base.erase(0, 4);
  TComponent* owner = Component.Owner();
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!owner) return candidate;
    if (!owner->FindComponent(candidate)) return candidate;
  }
}

}  // namespace zefa
