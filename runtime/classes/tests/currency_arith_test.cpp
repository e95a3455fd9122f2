// Currency products, quotients and stores of extended values on integers,
// against the long double formulas that define them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "runtime/classes/currency_arith.h"

namespace zefa {
namespace {

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64

// The long double way: nothing where it reports an error (a NaN, an
// infinity or a result outside 64 bits).
std::optional<int64_t> Rounded(long double V) {
  if (!std::isfinite(V)) return std::nullopt;
  const long double r = std::nearbyint(V);
  if (r < -9223372036854775808.0L || r >= 9223372036854775808.0L) return std::nullopt;
  return static_cast<int64_t>(r);
}
std::optional<int64_t> RefMul(int64_t L, int64_t R) {
  return Rounded(static_cast<long double>(L) * static_cast<long double>(R) / 10000.0L);
}
std::optional<int64_t> RefDiv(int64_t L, int64_t R) {
  if (R == 0) return std::nullopt;
  return Rounded(static_cast<long double>(L) / static_cast<long double>(R) * 10000.0L);
}
std::optional<int64_t> RefExt(const uint8_t* B) {
  long double v;
  std::memcpy(&v, B, 10);
  return Rounded(v * 10000.0L);
}

void Bytes(long double V, uint8_t* B) { std::memcpy(B, &V, 10); }
void Bytes(uint64_t M, uint16_t SE, uint8_t* B) {
  std::memcpy(B, &M, 8);
  std::memcpy(B + 8, &SE, 2);
}

// Where the integer way answers it gives the long double result; Answers
// says whether it must answer.
void CheckMul(int64_t L, int64_t R, bool Answers) {
  int64_t got = 0;
  const bool ok = currency_arith::Mul(L, R, got);
  EXPECT_EQ(ok, Answers) << L << " * " << R;
  if (ok) {
    EXPECT_EQ(std::optional<int64_t>(got), RefMul(L, R)) << L << " * " << R;
  }
}
void CheckDiv(int64_t L, int64_t R, bool Answers) {
  int64_t got = 0;
  const bool ok = currency_arith::Div(L, R, got);
  EXPECT_EQ(ok, Answers) << L << " / " << R;
  if (ok) {
    EXPECT_EQ(std::optional<int64_t>(got), RefDiv(L, R)) << L << " / " << R;
  }
}

TEST(CurrencyArith, ProductsAndQuotientsOnEdgeValues) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  const struct {
    int64_t l, r;
    bool answers;
  } products[] = {
      {15000, 25000, true},  // 1.5 × 2.5 = 3.75
      {5, 5000, true},       // 0.00025: a tie, to even (2)
      {15, 5000, true},      // 0.00075: a tie, to even (8)
      {-5, 5000, true},      {5, -5000, true},   {-15, -5000, true},
      {25, 5000, true},      {-25, 5000, true},  // ties below and above an even count
      {4999, 1, true},       {5001, 1, true},    {-4999, -1, true},
      {0, kMax, true},       {kMin, 0, true},    {kMax, 1, true},   {kMin, 1, true},
      {kMax, -1, true},      {kMax, 2, true},    {kMin, -1, true},  // |product| below 2^64
      {kMin, 2, false},      {kMax, 10000, false}, {kMin, -10000, false},  // left to long double (overflow)
      {int64_t{1} << 32, int64_t{1} << 32, false},  // exactly 2^64
      {4294967295, 4294967297, true},               // 2^64 - 1
      {-4294967295, 4294967297, true},
      {int64_t{3} << 40, int64_t{5} << 30, false},  // beyond 2^64, in range: long double rounds
  };
  for (const auto& c : products) CheckMul(c.l, c.r, c.answers);

  const struct {
    int64_t l, r;
    bool answers;
  } quotients[] = {
      {10000, 30000, true},   // 1 / 3 = 0.3333
      {-10000, 30000, true},  {10000, -30000, true}, {20000, 30000, true},  // 0.6667
      {1, 3, true},           {2, 3, true},          {-2, -3, true},
      {1, 20000, false},      // 0.00005: an exact tie
      {3, 20000, false},      {-1, 20000, false},
      {1, 0, false},          {0, 0, false},         {-1, 0, false},  // the errors are long double's
      {0, 7, true},           {0, kMin, true},
      {kMax, kMax, true},     {kMin, kMin, true},    {kMin, kMax, true}, {kMax, kMin, true},
      {kMax, 1, false},       {kMin, -1, false},     {kMin, 10000, false},  // huge quotients
      {int64_t{1} << 52, 10001, true},
      {kMax / 7, kMax / 3, true},
  };
  for (const auto& c : quotients) CheckDiv(c.l, c.r, c.answers);
}

TEST(CurrencyArith, ProductsAndQuotientsAgreeOnRandomOperands) {
  std::mt19937_64 rng(20261214);
  // Magnitudes of every size, with a bias to the small ones prices have.
  const auto operand = [&rng]() -> int64_t {
    const int bits = static_cast<int>(rng() % 64);
    int64_t v = static_cast<int64_t>(rng() >> (63 - bits) >> 1);
    if (rng() % 8 == 0) v = static_cast<int64_t>(rng() % 100000) * 10000 / 100;
    return rng() % 2 ? -v : v;
  };
  int mulAnswered = 0, divAnswered = 0;
  for (int k = 0; k < 200000; ++k) {
    const int64_t l = operand(), r = operand();
    int64_t got;
    if (currency_arith::Mul(l, r, got)) {
      ++mulAnswered;
      ASSERT_EQ(std::optional<int64_t>(got), RefMul(l, r)) << l << " * " << r;
    }
    if (currency_arith::Div(l, r, got)) {
      ++divAnswered;
      ASSERT_EQ(std::optional<int64_t>(got), RefDiv(l, r)) << l << " / " << r;
    }
  }
  EXPECT_GT(mulAnswered, 100000);
  EXPECT_GT(divAnswered, 100000);

  // Quotients a hair beside a half with large dividends, where the long
  // double steps come closest to crossing it.
  for (int k = 0; k < 100000; ++k) {
    const int64_t l = static_cast<int64_t>(rng() >> (1 + rng() % 40));
    if (l == 0) continue;
    const unsigned __int128 n = static_cast<unsigned __int128>(l) * 20000;
    const uint64_t odd = 2 * (rng() % 1000000) + 1;
    if (n / odd > static_cast<unsigned __int128>(INT64_MAX)) continue;
    const auto base = static_cast<int64_t>(n / odd);  // l × 10,000 ÷ base lies near odd ÷ 2
    for (int64_t d = -2; d <= 2; ++d) {
      const int64_t r = base + d;
      if (r <= 0) continue;
      int64_t got;
      if (currency_arith::Div(l, r, got)) {
        ASSERT_EQ(std::optional<int64_t>(got), RefDiv(l, r)) << l << " / " << r;
      }
      if (currency_arith::Div(-l, r, got)) {
        ASSERT_EQ(std::optional<int64_t>(got), RefDiv(-l, r)) << -l << " / " << r;
      }
    }
  }
}

// Products of operands below 2^31 in magnitude (MulSmall): every pair of
// edge values (ties of either parity and sign, the ends of that range) and
// random operands give the long double result, and Mul's.
TEST(CurrencyArith, SmallProductsAgreeWithLongDouble) {
  constexpr int64_t kTop = (int64_t{1} << 31) - 1;
  const int64_t values[] = {0,     1,     -1,    2,      3,      5,      -5,     15,    25,     -25,
                            4999,  5000,  5001,  -5000,  15000,  -15000, 25000,  -25000, 49999, 50001,
                            9999,  10000, 10001, 199900, -199900, 12345, -77777, kTop,   -kTop, -kTop - 1};
  for (int64_t l : values) {
    for (int64_t r : values) {
      int64_t got = 0, wide = 0;
      ASSERT_TRUE(currency_arith::MulSmall(l, r, got)) << l << " * " << r;
      EXPECT_EQ(std::optional<int64_t>(got), RefMul(l, r)) << l << " * " << r;
      if (currency_arith::Mul(l, r, wide)) {
        EXPECT_EQ(got, wide) << l << " * " << r;
      }
    }
  }
  std::mt19937_64 rng(20261215);
  for (int k = 0; k < 200000; ++k) {
    const int bits = static_cast<int>(rng() % 32);
    const auto operand = [&] {
      const auto v = static_cast<int64_t>(rng() >> (64 - bits - 1) >> 1);
      return rng() % 2 ? -v : v;
    };
    const int64_t l = operand(), r = operand();
    int64_t got = 0;
    ASSERT_TRUE(currency_arith::MulSmall(l, r, got)) << l << " * " << r;
    ASSERT_EQ(std::optional<int64_t>(got), RefMul(l, r)) << l << " * " << r;
  }
}

TEST(CurrencyArith, ExtendedStoredIntoCurrency) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const struct {
    long double v;
    bool answers;
  } values[] = {
      {1.23456L, true},  {-1.23456L, true}, {0.0L, true}, {-0.0L, true},
      {0.00005L, true},  {-0.00005L, true}, {0.00015L, true}, {0.000049L, true},  // near ties
      {2.5e-4L, true},   {1e-30L, true},    {-1e-4000L, true},   // tiny: zero
      {0.5L / 10000, true}, {1.5L / 10000, true},                 // the halves just below or above
      {922337203685477.0L, true}, {-922337203685477.0L, true},  // near the ends of the range
      {461168601842738.79L, true},  // near 2^62 counts
      {922337203685478.0L, false}, {-922337203685478.0L, false}, {1e30L, false},
      {inf, false}, {-inf, false}, {std::numeric_limits<long double>::quiet_NaN(), false},
      {LDBL_MIN / 4, false},  // a denormal
  };
  for (const auto& c : values) {
    uint8_t b[10];
    Bytes(c.v, b);
    int64_t got = 0;
    const bool ok = currency_arith::FromExtended(b, got);
    EXPECT_EQ(ok, c.answers) << static_cast<double>(c.v);
    if (ok) {
      EXPECT_EQ(std::optional<int64_t>(got), RefExt(b)) << static_cast<double>(c.v);
    }
  }
  uint8_t unnormal[10];
  Bytes(uint64_t{1} << 62, 16383, unnormal);
  int64_t got;
  EXPECT_FALSE(currency_arith::FromExtended(unnormal, got));

  // Halves of a count made twice: the product rounded to 64 bits lands
  // on the half that the exact product passes, and the x87's second
  // rounding goes to even from there.
  for (int64_t n = 0; n < 4000; ++n) {
    for (int64_t scale : {int64_t{1}, int64_t{1} << 20, int64_t{1} << 40, int64_t{1} << 50}) {
      const long double half = (static_cast<long double>(n * scale) + 0.5L) / 10000.0L;
      for (long double v : {half, -half, std::nextafter(half, 0.0L), std::nextafter(half, 1e30L)}) {
        uint8_t b[10];
        Bytes(v, b);
        ASSERT_TRUE(currency_arith::FromExtended(b, got)) << static_cast<double>(v);
        ASSERT_EQ(std::optional<int64_t>(got), RefExt(b)) << static_cast<double>(v);
      }
    }
  }

  // Random significands over every exponent that gives a count below 2^63.
  std::mt19937_64 rng(7);
  int answered = 0;
  for (int k = 0; k < 300000; ++k) {
    uint8_t b[10];
    const uint32_t e = 16383 - 80 + static_cast<uint32_t>(rng() % 132);
    Bytes(rng() | (uint64_t{1} << 63), static_cast<uint16_t>(e | (rng() % 2 ? 0x8000u : 0u)), b);
    const std::optional<int64_t> want = RefExt(b);
    if (currency_arith::FromExtended(b, got)) {
      ++answered;
      ASSERT_EQ(std::optional<int64_t>(got), want) << k;
    } else {
      long double v;
      std::memcpy(&v, b, 10);
      ASSERT_GE(std::fabs(v) * 10000, 9223372036854775807.0L / 2) << k;  // declined only near the end
    }
  }
  EXPECT_GT(answered, 250000);
}

#endif

}  // namespace
}  // namespace zefa
