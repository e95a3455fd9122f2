// Sums, differences and products of 80-bit extended values, and integers
// turned into them, computed on the ten bytes with integer arithmetic.
//
// They give the very bytes the x87 gives with its default control word
// (64-bit significand, rounding to nearest even) for the common cases:
// normal operands (or a zero beside a normal one in a sum) whose exact
// result, rounded, lies in the normal range. Anything else (zeros in a
// product, denormals, infinities, NaNs, encodings the x87 refuses, results
// that overflow, are zero or would be denormal, sums of operands more than
// 64 binary places apart) answers false, and the caller computes with long
// double. On processors where the x87's ten-byte loads and stores are slow
// microcode (and a ten-byte load after a store of the same bytes waits for
// the store to finish), a chain of operations through memory runs several
// times faster this way.
#pragma once

#include <cstdint>
#include <cstring>

namespace zefa::extended_arith {

// An extended value's two parts as they lie in its ten bytes.
struct TExtBits {
  uint64_t M;   // the significand, its integer bit at the top
  uint16_t SE;  // sign (bit 15) and biased exponent

  void Store(uint8_t* P) const {
    std::memcpy(P, &M, 8);
    std::memcpy(P + 8, &SE, 2);
  }
};

namespace detail {

struct TParts {
  uint64_t M;
  uint32_t E;  // biased exponent
  uint32_t S;  // sign, 0 or 1
};

inline TParts Read(const uint8_t* P) {
  uint64_t m;
  uint16_t se;
  std::memcpy(&m, P, 8);
  std::memcpy(&se, P + 8, 2);
  return TParts{m, se & 0x7FFFu, static_cast<uint32_t>(se >> 15)};
}

inline bool IsNormal(const TParts& X) { return X.E - 1 < 0x7FFE && (X.M >> 63) != 0; }
inline bool IsZero(const TParts& X) { return X.E == 0 && X.M == 0; }

// M rounded to nearest even by its next bit Guard and whether any bit
// below that is set; false when E lies outside the normal range before or
// after rounding.
inline bool Round(uint64_t M, bool Guard, bool Sticky, int64_t E, uint32_t S, TExtBits& Out) {
  if (E < 1 || E > 0x7FFE) return false;
  if (Guard && (Sticky || (M & 1))) {
    if (++M == 0) {
      M = uint64_t{1} << 63;
      if (++E > 0x7FFE) return false;
    }
  }
  Out = TExtBits{M, static_cast<uint16_t>((S << 15) | static_cast<uint32_t>(E))};
  return true;
}

}  // namespace detail

// A * B.
inline bool Mul(const uint8_t* A, const uint8_t* B, TExtBits& Out) {
  using namespace detail;
  const TParts a = Read(A), b = Read(B);
  if (!IsNormal(a) || !IsNormal(b)) return false;
  // The exact product of two significands in [2^63, 2^64) lies in [2^126, 2^128).
  const unsigned __int128 p = static_cast<unsigned __int128>(a.M) * b.M;
  const int64_t e = int64_t{a.E} + b.E - 16383;
  const auto hi = static_cast<uint64_t>(p >> 64), lo = static_cast<uint64_t>(p);
  if (hi >> 63) return Round(hi, (lo >> 63) != 0, (lo << 1) != 0, e + 1, a.S ^ b.S, Out);
  return Round((hi << 1) | (lo >> 63), ((lo >> 62) & 1) != 0, (lo << 2) != 0, e, a.S ^ b.S, Out);
}

// A + B, or A - B when Subtract.
inline bool Add(const uint8_t* A, const uint8_t* B, bool Subtract, TExtBits& Out) {
  using namespace detail;
  TParts a = Read(A), b = Read(B);
  if (Subtract) b.S ^= 1;
  if (!IsNormal(a) || !IsNormal(b)) {
    // A zero beside a normal value: the sum is that value, exactly.
    if (IsNormal(a) && IsZero(b)) return Round(a.M, false, false, a.E, a.S, Out);
    if (IsNormal(b) && IsZero(a)) return Round(b.M, false, false, b.E, b.S, Out);
    return false;
  }
  if (a.E < b.E || (a.E == b.E && a.M < b.M)) {
    const TParts t = a;
    a = b;
    b = t;
  }
  const uint32_t d = a.E - b.E;
  if (d > 64) return false;
  // Both significands at the top of 128 bits, B's moved down by d: exact.
  const unsigned __int128 x = static_cast<unsigned __int128>(a.M) << 64;
  const unsigned __int128 y = (static_cast<unsigned __int128>(b.M) << 64) >> d;
  if (a.S == b.S) {
    const unsigned __int128 s = x + y;
    const auto hi = static_cast<uint64_t>(s >> 64), lo = static_cast<uint64_t>(s);
    if (s < x)  // a carry out of the 128 bits
      return Round((uint64_t{1} << 63) | (hi >> 1), (hi & 1) != 0, lo != 0, int64_t{a.E} + 1, a.S, Out);
    return Round(hi, (lo >> 63) != 0, (lo << 1) != 0, a.E, a.S, Out);
  }
  unsigned __int128 r = x - y;
  if (r == 0) return false;  // the x87 gives +0 here
  const auto top = static_cast<uint64_t>(r >> 64);
  const int shift = top ? __builtin_clzll(top) : 64 + __builtin_clzll(static_cast<uint64_t>(r));
  r <<= shift;
  const auto hi = static_cast<uint64_t>(r >> 64), lo = static_cast<uint64_t>(r);
  return Round(hi, (lo >> 63) != 0, (lo << 1) != 0, int64_t{a.E} - shift, a.S, Out);
}

// A 32-bit integer as an extended value: always exact.
inline TExtBits FromInt(int32_t V) {
  if (V == 0) return TExtBits{0, 0};
  const uint64_t mag = V < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{V}) : static_cast<uint64_t>(V);
  const int z = __builtin_clzll(mag);
  return TExtBits{mag << z, static_cast<uint16_t>((V < 0 ? 0x8000u : 0u) | static_cast<uint32_t>(16383 + 63 - z))};
}

}  // namespace zefa::extended_arith
