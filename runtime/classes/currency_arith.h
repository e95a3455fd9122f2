// Products, quotients and roundings of currency values (64-bit counts of
// ten-thousandths) computed with integer arithmetic.
//
// The script engine defines them through long double: a product is
// round(L × R ÷ 10,000), a quotient round(L ÷ R × 10,000), an extended value
// stored into a currency round(V × 10,000), each step of the formula rounded
// to the 64-bit significand and the last step to an integer, ties to even.
// The functions here give that very result without the x87 and without
// nearbyintl (whose saving and restoring of the floating-point environment
// costs more than the rest of the operation). Each answers false where it
// cannot be sure of the same result (operands so large that the long
// double steps lose digits, a quotient that is an exact tie, results near
// the end of the range, zeros, denormals, infinities and NaNs); the caller
// then computes through long double, which also reports every error.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace zefa::currency_arith {

namespace detail {

// The integer steps reproduce a long double of at least 64 significant bits.
constexpr bool kWideLongDouble = std::numeric_limits<long double>::digits >= 64;

inline uint64_t Magnitude(int64_t V) { return V < 0 ? uint64_t{0} - static_cast<uint64_t>(V) : static_cast<uint64_t>(V); }

// Q rounded up when the remainder's double 2R lies above the divisor D, or
// on it with Q odd.
inline uint64_t HalfEven(uint64_t Q, uint64_t TwiceR, uint64_t D) {
  return Q + ((TwiceR > D || (TwiceR == D && (Q & 1))) ? 1 : 0);
}

}  // namespace detail

// round(L × R ÷ 10,000). The long double path multiplies exactly while the
// product's magnitude stays below 2^64, and its quotient by 10,000 (below
// 2^51) keeps 13 bits or more after the point: rounded by at most 2^-14, less
// than the 1/10,000 between a half and any other remainder, it never crosses
// a half, and a half itself is exact. So its result is the half-to-even
// rounding of the integer quotient.
[[gnu::always_inline]] inline bool Mul(int64_t L, int64_t R, int64_t& Out) {
  if constexpr (!detail::kWideLongDouble) return false;
  const unsigned __int128 p = static_cast<unsigned __int128>(detail::Magnitude(L)) * detail::Magnitude(R);
  if (p >> 64) return false;
  const auto a = static_cast<uint64_t>(p);
  const uint64_t q = detail::HalfEven(a / 10000, 2 * (a % 10000), 10000);  // below 2^51
  Out = (L < 0) != (R < 0) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
  return true;
}

// Mul for operands below 2^31 in magnitude: their product is exact in 64
// bits, and its quotient by 10,000 is rounded half to even on the signed
// values (a remainder takes the product's sign).
[[gnu::always_inline]] inline bool MulSmall(int64_t L, int64_t R, int64_t& Out) {
  if constexpr (!detail::kWideLongDouble) return false;
  const int64_t p = L * R;  // below 2^62 in magnitude
  int64_t q = p / 10000;
  const int64_t twice = 2 * (p % 10000);
  const int64_t up = p < 0 ? -1 : 1;
  if (twice * up > 10000 || (twice * up == 10000 && (q & 1))) q += up;
  Out = q;
  return true;
}

// round(L ÷ R × 10,000). The long double path rounds twice (the quotient,
// then its product by 10,000), each time by at most 2^-64 of the value: its
// result T' lies within |T| × 2^-62 of the exact T = L × 10,000 ÷ R. When T
// is no tie and its distance to the nearest half, |2m − |R|| ÷ 2|R| with m
// the remainder, is larger than that, T' rounds to the same integer as T:
// that is, when |L| × 10,000 < |2m − |R|| × 2^61. Ties (2m = |R|), results
// of 2^62 and more and a zero divisor go the long double way.
[[gnu::always_inline]] inline bool Div(int64_t L, int64_t R, int64_t& Out) {
  if constexpr (!detail::kWideLongDouble) return false;
  if (R == 0) return false;
  const uint64_t d = detail::Magnitude(R);
  const unsigned __int128 n = static_cast<unsigned __int128>(detail::Magnitude(L)) * 10000;  // below 2^77
  uint64_t q, m;
  if ((n >> 64) == 0) {
    const auto n64 = static_cast<uint64_t>(n);
    q = n64 / d;
    m = n64 % d;
  } else {
    if ((n >> 64) >= d) return false;  // a quotient of 2^64 or more
    q = static_cast<uint64_t>(n / d);
    m = static_cast<uint64_t>(n % d);
  }
  if (q >= (uint64_t{1} << 62)) return false;
  const uint64_t twice = 2 * m;  // m < d <= 2^63
  const uint64_t gap = twice > d ? twice - d : d - twice;
  if (gap == 0) return false;  // an exact tie
  if (n >= (uint64_t{1} << 61) && n >= static_cast<unsigned __int128>(gap) << 61) return false;
  const uint64_t r = q + (twice > d ? 1 : 0);
  Out = (L < 0) != (R < 0) ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
  return true;
}

// round(V × 10,000) for the extended value in its ten bytes (64-bit
// significand with its integer bit, then sign and 15-bit exponent): the
// product of the significand and 10,000 (76 to 78 bits) rounded to 64 bits
// as the x87 rounds it, then to an integer, both half to even. Only for a
// long double that is the x87 format itself; only normal values and zeros,
// and results below 2^63.
inline bool FromExtended(const uint8_t* Bytes, int64_t& Out) {
  if constexpr (std::numeric_limits<long double>::digits != 64) return false;
  uint64_t m;
  uint16_t se;
  std::memcpy(&m, Bytes, 8);
  std::memcpy(&se, Bytes + 8, 2);
  const uint32_t e = se & 0x7FFFu;
  if (e == 0 && m == 0) {
    Out = 0;
    return true;
  }
  if (e - 1 >= 0x7FFE || (m >> 63) == 0) return false;
  const unsigned __int128 x = static_cast<unsigned __int128>(m) * 10000;
  // x lies in [2^76, 2^78): its top 64 bits start 12 or 13 bits above bit 64.
  const int s = (x >> 77) ? 14 : 13;
  uint64_t top = static_cast<uint64_t>(x >> s);
  const uint64_t below = static_cast<uint64_t>(x) & ((uint64_t{1} << s) - 1);
  const uint64_t half = uint64_t{1} << (s - 1);
  int shift = s;
  if (below > half || (below == half && (top & 1))) {
    if (++top == 0) {  // carried out of 64 bits
      top = uint64_t{1} << 63;
      ++shift;
    }
  }
  // The value is top × 2^(shift + e - 16383 - 63).
  const int64_t exp2 = int64_t{shift} + e - 16383 - 63;
  if (exp2 >= 0) return false;  // 2^63 or more
  const int64_t k = -exp2;
  uint64_t r;
  if (k > 64) {
    r = 0;  // below a half
  } else if (k == 64) {
    r = top > (uint64_t{1} << 63) ? 1 : 0;  // top ÷ 2^64 lies in [1/2, 1)
  } else {
    const uint64_t q = top >> k, rest = top & ((uint64_t{1} << k) - 1), h = uint64_t{1} << (k - 1);
    r = q + ((rest > h || (rest == h && (q & 1))) ? 1 : 0);
    if (r >> 63) return false;
  }
  Out = (se & 0x8000u) ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
  return true;
}

}  // namespace zefa::currency_arith
