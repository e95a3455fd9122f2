// Points and rectangles of the object model (inches), compared with the
// position tolerance.
#pragma once

namespace zefa {

struct TZefaPoint {
  double X = 0;
  double Y = 0;
  bool operator==(const TZefaPoint&) const = default;
};

struct TZefaRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  bool operator==(const TZefaRect&) const = default;
};

inline TZefaRect ZefaRect(double Left, double Top, double Right, double Bottom) {
  return TZefaRect{Left, Top, Right, Bottom};
}
inline TZefaPoint ZefaPoint(double X, double Y) { return TZefaPoint{X, Y}; }

// Edges included, with the tolerance.
bool PointInRect(const TZefaRect& Rect, const TZefaPoint& Point);
// Result is always set; true when it is not empty (touching edges count).
bool RectIntersect(TZefaRect& Result, const TZefaRect& R1, const TZefaRect& R2);

}  // namespace zefa
