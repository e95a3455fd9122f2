// The page canvas's arithmetic, apart from any widget: page inches to client
// pixels and back, snapping, the scroll layout of one axis, zoom steps and
// fitting, the ruler's label step, decimals of a read-out and new component
// names. Every rounding goes half to even; pixel values saturate to the int
// range before they are rounded, so absurd pages and zooms stay drawable.
#pragma once
#include <cstdint>
#include <string>

namespace zefa {

class TComponent;

inline constexpr double kMinZoom = 10;
inline constexpr double kMaxZoom = 1600;

// Pixel values saturate here: far beyond any screen, and far enough from
// the int limits that handle and clip arithmetic around them cannot overflow.
inline constexpr int32_t kPixelLimit = 1 << 30;

// Nearest integer, halves to even; NaN gives 0, values beyond the limit saturate.
int32_t RoundPixel(double Value);
// Toward zero, saturating like RoundPixel.
int32_t TruncPixel(double Value);

// The coordinate state of a canvas.
struct TDesignerCoords {
  double MinimumBorder = 1.0;  // inches of background round the page
  double ZoomFactor = 100;     // percent
  int32_t PixelsPerInchX = 96, PixelsPerInchY = 96;
  int32_t OriginX = 0, OriginY = 0;  // client pixel of page -MinimumBorder
  double ScaleX = 0, ScaleY = 0;     // pixels per inch at the zoom, 0 before the first layout
  double SnapHorz = 0, SnapVert = 0;  // grid spacing when snapping, else 0

  int32_t XU2I(double X);
  int32_t YU2I(double Y);
  double XI2U(int32_t P);
  double YI2U(int32_t P);
  double SnapX(double X) const;
  double SnapY(double Y) const;
  void ComputeScales();
};

// Value snapped to multiples of Step (unchanged when Step is not positive
// or the multiple is not finite).
double SnapTo(double Value, double Step);

// Width or height of the laid-out canvas in pixels: the page and two borders
// at the zoom.
int32_t ContentPixels(double MinimumBorder, double PageSize, int32_t PixelsPerInch, double ZoomFactor);

// One axis of the layout: the scroll bar and the origin for content of
// Content pixels in a client of Client pixels.
struct TAxisLayout {
  int32_t Origin = 0;
  bool Enabled = false;
  int32_t Max = 0, PageSize = 0, Position = 0;
  int32_t LargeChange = 0, SmallChange = 0;
};
// Position is the bar's position and Max its maximum before the layout.
TAxisLayout LayoutAxis(int32_t Content, int32_t Client, int32_t Position, int32_t Max);

// Whether a zoom factor may be set.
bool ValidZoom(double Value);
double ZoomInFrom(double Zoom, double Increment);
double ZoomOutFrom(double Zoom, double Increment);

// The zoom at which a rectangle of W x H inches fills a client of ClientW x
// ClientH pixels (the client rectangle less one), clamped to 10..1600;
// WidthDecides tells which side set it.
double ZoomForRect(double W, double H, int32_t ClientW, int32_t ClientH, int32_t PpiX, int32_t PpiY,
                   bool& WidthDecides);

// Label step of a ruler with P pixels per user unit: labels land 40 to 100
// pixels apart. 1 for a P that is not finite and positive (no ticks drawn).
double RulerStep(double P);

// Decimal digits needed to show the fraction of X (0 to 11).
int DecimalPlaces(double X);

// The class name less a leading "T" and a following "Zefa", numbered from 1
// so no component of the owner has that name (ignoring case).
std::string UniqueComponentName(const TComponent& Component);

}  // namespace zefa
