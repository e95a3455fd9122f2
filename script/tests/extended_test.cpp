// The long double path of the 10-byte extended codec, against the x87's
// own memory layout as the oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/classes/extended_arith.h"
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

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// The sums, differences, products and quotients computed on the bytes
// against the x87's own: where they answer, the very bytes; and they
// answer for every pair of normal operands whose result is normal (a sum's
// operands at most 64 binary places apart, its result not zero). The
// comparisons on the bytes order them as the x87 does.
TEST(ScriptExtended, IntegerArithmeticGivesTheX87Bytes) {
  using extended_arith::TExtBits;
  std::mt19937_64 rng(20261214);
  const auto make = [](uint64_t M, uint32_t E, bool Neg, uint8_t* Out) {
    const auto se = static_cast<uint16_t>((Neg ? 0x8000u : 0u) | E);
    std::memcpy(Out, &M, 8);
    std::memcpy(Out + 8, &se, 2);
  };
  // Significands that round in every way: random, all ones (a carry out of
  // the rounding), a single bit, ties at the last place.
  const auto significand = [&rng]() -> uint64_t {
    switch (rng() % 5) {
      case 0: return ~uint64_t{0};
      case 1: return uint64_t{1} << 63;
      case 2: return (uint64_t{1} << 63) | (rng() & 0xFF);
      case 3: return (uint64_t{1} << 63) | (rng() << 40);
      default: return rng() | (uint64_t{1} << 63);
    }
  };
  // Exponents near each other (cancellation, alignment up to past 64
  // places), anywhere, and near both ends of the range.
  const auto exponents = [&rng](uint32_t& A, uint32_t& B) {
    switch (rng() % 4) {
      case 0: A = 16383 + static_cast<uint32_t>(rng() % 64); B = A - std::min<uint32_t>(A - 1, rng() % 70); break;
      case 1: A = 1 + static_cast<uint32_t>(rng() % 0x7FFE); B = 1 + static_cast<uint32_t>(rng() % 0x7FFE); break;
      case 2: A = 0x7FFE - static_cast<uint32_t>(rng() % 40); B = 16383 + static_cast<uint32_t>(rng() % 40); break;
      default: A = 1 + static_cast<uint32_t>(rng() % 40); B = 16383 - static_cast<uint32_t>(rng() % 40); break;
    }
    if (rng() % 2) std::swap(A, B);
  };
  const auto normal = [](const uint8_t* P) {
    uint16_t se;
    uint64_t m;
    std::memcpy(&m, P, 8);
    std::memcpy(&se, P + 8, 2);
    return (se & 0x7FFF) != 0 && (se & 0x7FFF) != 0x7FFF && (m >> 63) != 0;
  };
  const auto exponentOf = [](const uint8_t* P) {
    uint16_t se;
    std::memcpy(&se, P + 8, 2);
    return se & 0x7FFF;
  };
  int answered[4] = {};
  for (int k = 0; k < 300000; ++k) {
    uint8_t a[kExtendedSize], b[kExtendedSize];
    uint32_t ea, eb;
    exponents(ea, eb);
    make(significand(), ea, rng() % 2, a);
    make(rng() % 8 == 0 ? significand() & ~(uint64_t{1} << 40) : significand(), eb, rng() % 2, b);
    if (rng() % 4 == 0) std::memcpy(b, a, kExtendedSize);  // x + x, x - x, x * x
    if (rng() % 3 == 0) b[9] ^= 0x80;
    long double x, y;
    std::memcpy(&x, a, kExtendedSize);
    std::memcpy(&y, b, kExtendedSize);
    int order;
    ASSERT_TRUE(extended_arith::Compare(a, b, order)) << k;
    ASSERT_EQ(order, x < y ? -1 : x > y ? 1 : 0) << k;
    for (int op = 0; op < 4; ++op) {
      const long double r = op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : x / y;
      uint8_t want[kExtendedSize];
      std::memcpy(want, &r, kExtendedSize);
      TExtBits got{};
      const bool ok = op == 3   ? extended_arith::Div(a, b, got)
                      : op == 2 ? extended_arith::Mul(a, b, got)
                                : extended_arith::Add(a, b, op == 1, got);
      if (ok) {
        uint8_t bytes[kExtendedSize];
        got.Store(bytes);
        ASSERT_EQ(std::memcmp(bytes, want, kExtendedSize), 0) << k << " op " << op;
        ++answered[op];
      } else if (normal(want) && exponentOf(want) > 1) {
        // (The least normal exponent may come from a denormal result
        // rounded up, which is left to the x87.)
        const int d = std::abs(static_cast<int>(exponentOf(a)) - static_cast<int>(exponentOf(b)));
        ASSERT_TRUE(op < 2 && d > 64) << "declined a normal result: " << k << " op " << op;
      }
    }
  }
  for (int n : answered) EXPECT_GT(n, 50000);

  // Zeros beside normal values, and what is left to the x87: zeros alone,
  // denormals, infinities, NaNs, unnormals.
  const long double half = 0.5L;
  uint8_t h[kExtendedSize], z[kExtendedSize], nz[kExtendedSize];
  std::memcpy(h, &half, kExtendedSize);
  make(0, 0, false, z);
  make(0, 0, true, nz);
  for (const uint8_t* zero : {z, nz}) {
    for (bool sub : {false, true}) {
      TExtBits got{};
      uint8_t bytes[kExtendedSize];
      ASSERT_TRUE(extended_arith::Add(h, zero, sub, got));
      got.Store(bytes);
      EXPECT_EQ(std::memcmp(bytes, h, kExtendedSize), 0);
      ASSERT_TRUE(extended_arith::Add(zero, h, sub, got));
      got.Store(bytes);
      long double want = sub ? -half : half, back;
      std::memcpy(&back, bytes, kExtendedSize);
      EXPECT_EQ(std::memcmp(&back, &want, kExtendedSize), 0);
    }
  }
  uint8_t denormal[kExtendedSize], inf[kExtendedSize], nan[kExtendedSize], unnormal[kExtendedSize];
  make(1, 0, false, denormal);
  make(uint64_t{1} << 63, 0x7FFF, false, inf);
  make(uint64_t{3} << 62, 0x7FFF, false, nan);
  make(uint64_t{1} << 62, 16383, false, unnormal);
  const uint8_t* const odds[] = {z, nz, denormal, inf, nan, unnormal};
  uint8_t mh[kExtendedSize];
  std::memcpy(mh, h, kExtendedSize);
  mh[9] ^= 0x80;
  for (const uint8_t* odd : odds) {
    TExtBits got{};
    EXPECT_FALSE(extended_arith::Mul(h, odd, got));
    EXPECT_FALSE(extended_arith::Mul(odd, h, got));
    if (odd != z && odd != nz) {
      EXPECT_FALSE(extended_arith::Add(h, odd, false, got));
      EXPECT_FALSE(extended_arith::Add(odd, h, true, got));
    }
  }
  TExtBits got{};
  EXPECT_FALSE(extended_arith::Add(z, nz, false, got));
  // A zero over a normal value is a zero of the two signs' sign; over a
  // zero, and anything else odd, is left to long double (which tells the
  // division by zero and the invalid operation).
  for (const uint8_t* zero : {z, nz}) {
    for (const uint8_t* over : {h, mh}) {
      long double num, den;
      std::memcpy(&num, zero, kExtendedSize);
      std::memcpy(&den, over, kExtendedSize);
      const long double want = num / den;
      uint8_t bytes[kExtendedSize];
      ASSERT_TRUE(extended_arith::Div(zero, over, got));
      got.Store(bytes);
      EXPECT_EQ(std::memcmp(bytes, &want, kExtendedSize), 0);
    }
  }
  for (const uint8_t* odd : odds) {
    EXPECT_FALSE(extended_arith::Div(h, odd, got));
    if (odd != z && odd != nz) {
      EXPECT_FALSE(extended_arith::Div(odd, h, got));
    }
  }

  // Zeros of either sign are equal and lie between the values of each
  // sign; the rest is left to long double.
  struct TOrder {
    const uint8_t* A;
    const uint8_t* B;
    int Want;
  };
  for (const TOrder& c : {TOrder{z, nz, 0}, TOrder{nz, z, 0}, TOrder{z, h, -1}, TOrder{nz, mh, 1}, TOrder{mh, h, -1},
                          TOrder{h, mh, 1}, TOrder{mh, mh, 0}}) {
    int order = 2;
    ASSERT_TRUE(extended_arith::Compare(c.A, c.B, order));
    EXPECT_EQ(order, c.Want);
  }
  for (const uint8_t* odd : {denormal, inf, nan, unnormal}) {
    int order;
    EXPECT_FALSE(extended_arith::Compare(h, odd, order));
    EXPECT_FALSE(extended_arith::Compare(odd, h, order));
  }

  // Every integer is exact.
  for (int32_t v : {0, 1, -1, 2, 3, -7, 1000003, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    const long double want = v;
    uint8_t bytes[kExtendedSize];
    extended_arith::FromInt(v).Store(bytes);
    EXPECT_EQ(std::memcmp(bytes, &want, kExtendedSize), 0) << v;
  }
}
#endif

}  // namespace
}  // namespace zefa
