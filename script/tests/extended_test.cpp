// The long double path of the 10-byte extended codec, against the x87's
// own memory layout as the oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/extended_float.h"

namespace zefa {
namespace {

TEST(ScriptExtended, LongDoubleRoundTripsBitExact) {
  using L = std::numeric_limits<long double>;
  const long double values[] = {0.0L,       -0.0L,     1.0L,          -1.5L,          1.0L / 3.0L, 1.23456L,
                                LDBL_MAX,   -LDBL_MAX, LDBL_MIN,      L::denorm_min(), LDBL_MIN / 3,
                                L::infinity(), -L::infinity(), 9223372036854775807.0L};
  for (long double v : values) {
    uint8_t ours[kExtendedSize], x87[16] = {};
    LongDoubleToExtended(v, ours);
    std::memcpy(x87, &v, kExtendedSize);
    EXPECT_EQ(std::memcmp(ours, x87, kExtendedSize), 0) << static_cast<double>(v);
    const long double back = ExtendedToLongDouble(ours);
    EXPECT_EQ(std::memcmp(&back, &v, kExtendedSize), 0) << static_cast<double>(v);
  }
}

TEST(ScriptExtended, EncodingsTheX87RefusesReadAsNaN) {
  uint8_t nan[kExtendedSize];
  LongDoubleToExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(nan)));
  uint8_t unnormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};  // integer bit clear
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(unnormal)));
  uint8_t pseudoInf[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F};
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(pseudoInf)));
}

}  // namespace
}  // namespace zefa
