// Points and rectangles under the position tolerance.
#include <gtest/gtest.h>

#include "runtime/model/zefa_geometry.h"

using namespace zefa;

namespace {

TEST(ZefaGeometry, PointsAndRectanglesUseTheTolerance) {
  const TZefaRect r = ZefaRect(1, 1, 2, 2);
  // The edges count as inside: 2.00005 passes the right edge 2 by 0.00005 and is accepted, while
  // 2.001 passes it by 0.001 and is not.
  EXPECT_TRUE(PointInRect(r, ZefaPoint(2.00005, 1.5)));
  EXPECT_TRUE(PointInRect(r, ZefaPoint(1, 1)));
  EXPECT_FALSE(PointInRect(r, ZefaPoint(2.001, 1.5)));
  EXPECT_FALSE(PointInRect(r, ZefaPoint(1.5, 0.99)));

  TZefaRect out;
  EXPECT_TRUE(RectIntersect(out, r, ZefaRect(2, 0, 3, 1)));  // touching at a corner
  // The shared corner comes back as a rectangle without width or height: left and right are 2, top
  // and bottom 1.
  EXPECT_EQ(out, ZefaRect(2, 1, 2, 1));
  EXPECT_TRUE(RectIntersect(out, r, ZefaRect(1.5, 1.5, 5, 5)));
  EXPECT_EQ(out, ZefaRect(1.5, 1.5, 2, 2));
  EXPECT_FALSE(RectIntersect(out, r, ZefaRect(2.01, 0, 3, 3)));
}

}  // namespace
