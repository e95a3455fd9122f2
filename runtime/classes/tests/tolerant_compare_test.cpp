// Tolerant comparisons, which must hold in double arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/classes/tolerant_compare.h"

using namespace zefa;

namespace {

TEST(TolerantCompare, ToleranceTableHoldsInDoubleArithmetic) {
  struct Case {
    double a, b;
    bool eq, gt, lt;
  };
  const Case cases[] = {
      {1.0, 1.0001, false, false, true},      // exactly one tolerance apart
      {1.0, 1.00011, false, false, true},
      {1.0001, 1.0, false, true, false},
      {0.99995, 1.0, true, false, false},
      {0.3001, 0.3, false, true, false},
      {10.0001, 10.0, false, true, false},
      {0.30005, 0.3, true, false, false},
      {2.0, 2.0, true, false, false},
      {-1.0, -1.0002, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(FEQ(c.a, c.b), c.eq);
    EXPECT_EQ(FNE(c.a, c.b), !c.eq);
    EXPECT_EQ(FGT(c.a, c.b), c.gt);
    EXPECT_EQ(FLE(c.a, c.b), !c.gt);
    EXPECT_EQ(FLT(c.a, c.b), c.lt);
    EXPECT_EQ(FGE(c.a, c.b), !c.lt);
    // Never equal and ordered at once.
    EXPECT_EQ(int(FEQ(c.a, c.b)) + int(FGT(c.a, c.b)) + int(FLT(c.a, c.b)), 1);
  }
  // Ties give the first argument (told apart by the sign of zero).
  EXPECT_FALSE(std::signbit(MinF(0.0, -0.0)));
  EXPECT_TRUE(std::signbit(MaxF(-0.0, 0.0)));
  EXPECT_EQ(MinI(-3, 2), -3);
  EXPECT_EQ(MaxI(-3, 2), 2);
}

}  // namespace
