// The long double path of the 10-byte extended codec, against the x87's
// own memory layout as the oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/extended_float.h"

namespace zefa {
namespace testing {
long double PortableLoadExtended(const uint8_t* Bytes);
void PortableStoreExtended(uint8_t* Bytes, long double Value);
}  // namespace testing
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

// The interpreter's loads and stores: this target's way (the raw bytes on
// x86) and the portable way give the same bytes and values for every
// finite value and infinity, both as stored and as read back.
TEST(ScriptExtended, NativeAndPortableLoadsAndStoresAgree) {
  using L = std::numeric_limits<long double>;
  const long double values[] = {0.0L,         -0.0L,      1.0L,           -1.5L,          1.0L / 3.0L,
                                0.1L,         LDBL_MAX,   -LDBL_MAX,      LDBL_MIN,       L::denorm_min(),
                                LDBL_MIN / 3, L::infinity(), -L::infinity(), 9223372036854775807.0L, -1e-4000L};
  for (long double v : values) {
    uint8_t native[kExtendedSize], portable[kExtendedSize];
    StoreExtended(native, v);
    testing::PortableStoreExtended(portable, v);
    EXPECT_EQ(std::memcmp(native, portable, kExtendedSize), 0) << static_cast<double>(v);
    const long double a = LoadExtended(native), b = testing::PortableLoadExtended(native);
    EXPECT_EQ(std::memcmp(&a, &b, kExtendedSize), 0) << static_cast<double>(v);
    EXPECT_EQ(std::memcmp(&a, &v, kExtendedSize), 0) << static_cast<double>(v);
  }
  // Every NaN reads as a NaN either way, the refused encodings included.
  uint8_t nan[kExtendedSize];
  StoreExtended(nan, L::quiet_NaN());
  const uint8_t unnormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
  const uint8_t pseudoInf[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F};
  for (const uint8_t* b : {static_cast<const uint8_t*>(nan), unnormal, pseudoInf}) {
    EXPECT_TRUE(std::isnan(LoadExtended(b)));
    EXPECT_TRUE(std::isnan(testing::PortableLoadExtended(b)));
    EXPECT_TRUE(std::isnan(LoadExtended(b) + 1));
  }
#if ZF_X87_EXTENDED
  // Where the bytes are the value, a load and a store keep any encoding,
  // a signalling NaN's and the refused ones too.
  const uint8_t snan[kExtendedSize] = {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  for (const uint8_t* b : {static_cast<const uint8_t*>(nan), unnormal, pseudoInf, snan}) {
    uint8_t back[kExtendedSize];
    StoreExtended(back, LoadExtended(b));
    EXPECT_EQ(std::memcmp(back, b, kExtendedSize), 0);
  }
#endif
}

}  // namespace
}  // namespace zefa
