/*
 * Tests and intersects rectangles in inches, using tolerant comparisons.
 */
#include "runtime/model/zefa_geometry.h"

#include "runtime/classes/tolerant_compare.h"

namespace zefa {

bool PointInRect(const TZefaRect& Rect, const TZefaPoint& Point) {
  return FGE(Point.X, Rect.Left) && FLE(Point.X, Rect.Right) && FGE(Point.Y, Rect.Top) &&
         FLE(Point.Y, Rect.Bottom);
}

bool RectIntersect(TZefaRect& Result, const TZefaRect& R1, const TZefaRect& R2) {
  Result.Left = MaxF(R1.Left, R2.Left);
  Result.Top = MaxF(R1.Top, R2.Top);
  Result.Right = MinF(R1.Right, R2.Right);
  Result.Bottom = MinF(R1.Bottom, R2.Bottom);
  // Spans 0 to 2 and 2 to 5 give 2 to 2, which counts; a gap leaves Left beyond Right.
  return FLE(Result.Left, Result.Right) && FLE(Result.Top, Result.Bottom);
}

}  // namespace zefa
