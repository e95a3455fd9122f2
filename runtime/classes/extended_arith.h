// Sums, differences, products, quotients and comparisons of 80-bit
// extended values, and integers turned into them, computed on the ten
// bytes with integer arithmetic.
//
// They give the very bytes the x87 gives with its default control word
// (64-bit significand, rounding to nearest even) for the common cases:
// normal operands (or a zero beside a normal one in a sum, a zero over a
// normal one in a quotient) whose exact result, rounded, lies in the
// normal range. Anything else (zeros in a product, a division by zero,
// denormals, infinities, NaNs, encodings the x87 refuses, results that
// overflow, are zero or would be denormal, sums of operands more than 64
// binary places apart) answers false, and the caller computes with long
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

// The significand's round to nearest even and the exponent's range, for
// a result whose bits below M are Guard (the next one) and Sticky (any
// further one set).
inline bool Finish(uint64_t M, uint64_t Guard, bool Sticky, int64_t E, uint32_t Sign, TExtBits& Out) {
  if (E < 1) return false;
  // Up when the next bit is set and a further one or the last one is:
  // without a branch, since which way it goes is rarely predictable.
  M += Guard & (static_cast<uint64_t>(Sticky) | (M & 1));
  if (M == 0) [[unlikely]] {
    M = uint64_t{1} << 63;
    ++E;
  }
  if (E > 0x7FFE) return false;
  Out = TExtBits{M, static_cast<uint16_t>(Sign | static_cast<uint32_t>(E))};
  return true;
}

inline void Load(const uint8_t* P, uint64_t& M, uint32_t& SE) {
  uint16_t se;
  std::memcpy(&M, P, 8);
  std::memcpy(&se, P + 8, 2);
  SE = se;
}

// Both exponents in the normal range and both integer bits set.
inline bool BothNormal(uint64_t MA, uint32_t EA, uint64_t MB, uint32_t EB) {
  return EA - 1 < 0x7FFE && EB - 1 < 0x7FFE && static_cast<int64_t>(MA & MB) < 0;
}

// The 128-bit product of two 64-bit values.
inline void Mul64(uint64_t A, uint64_t B, uint64_t& Hi, uint64_t& Lo) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  asm("mulq %3" : "=a"(Lo), "=d"(Hi) : "%0"(A), "rm"(B) : "cc");
#else
  const unsigned __int128 p = static_cast<unsigned __int128>(A) * B;
  Hi = static_cast<uint64_t>(p >> 64);
  Lo = static_cast<uint64_t>(p);
#endif
}

// The sums the common path leaves: a zero beside a normal value, operands
// 64 places apart, a difference that cancels 64 bits or more.
[[gnu::noinline, gnu::cold]] inline bool AddRare(const uint8_t* A, const uint8_t* B, bool Subtract, TExtBits& Out) {
  TParts a = Read(A), b = Read(B);
  if (Subtract) b.S ^= 1;
  if (!IsNormal(a) || !IsNormal(b)) {
    // A zero beside a normal value: the sum is that value, exactly.
    if (IsNormal(a) && IsZero(b)) return Finish(a.M, 0, false, a.E, a.S << 15, Out);
    if (IsNormal(b) && IsZero(a)) return Finish(b.M, 0, false, b.E, b.S << 15, Out);
    return false;
  }
  if (a.E < b.E || (a.E == b.E && a.M < b.M)) {
    const TParts t = a;
    a = b;
    b = t;
  }
  const uint32_t d = a.E - b.E;
  if (d > 64) return false;
  // A's significand over 64 zero bits, B's moved down by d below it: the
  // two 128-bit values are exact, as (high, low) halves.
  uint64_t yh, yl;
  if (d == 0) {
    yh = b.M;
    yl = 0;
  } else if (d < 64) {
    yh = b.M >> d;
    yl = b.M << (64 - d);
  } else {
    yh = 0;
    yl = b.M;
  }
  if (a.S == b.S) {
    const uint64_t hi = a.M + yh;
    if (hi < a.M)  // a carry out of the 128 bits
      return Finish((uint64_t{1} << 63) | (hi >> 1), hi & 1, yl != 0, int64_t{a.E} + 1, a.S << 15, Out);
    return Finish(hi, yl >> 63, (yl << 1) != 0, a.E, a.S << 15, Out);
  }
  uint64_t lo = uint64_t{0} - yl;
  uint64_t hi = a.M - yh - (yl != 0 ? 1 : 0);
  if (hi == 0 && lo == 0) return false;  // the x87 gives +0 here
  int shift;
  if (hi == 0) {
    shift = 64 + __builtin_clzll(lo);
    hi = lo << (shift - 64);
    lo = 0;
  } else {
    shift = __builtin_clzll(hi);
    if (shift) {
      hi = (hi << shift) | (lo >> (64 - shift));
      lo <<= shift;
    }
  }
  return Finish(hi, lo >> 63, (lo << 1) != 0, int64_t{a.E} - shift, a.S << 15, Out);
}

}  // namespace detail

// A * B.
[[gnu::always_inline]] inline bool Mul(const uint8_t* A, const uint8_t* B, TExtBits& Out) {
  using namespace detail;
  uint64_t ma, mb;
  uint32_t sa, sb;
  Load(A, ma, sa);
  Load(B, mb, sb);
  const uint32_t ea = sa & 0x7FFF, eb = sb & 0x7FFF;
  if (!BothNormal(ma, ea, mb, eb)) return false;
  // The exact product of two significands in [2^63, 2^64) lies in [2^126, 2^128).
  uint64_t hi, lo;
  Mul64(ma, mb, hi, lo);
  const uint64_t top = hi >> 63;
  if (!top) {
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
  }
  return Finish(hi, lo >> 63, (lo << 1) != 0, int64_t{ea} + eb - 16383 + static_cast<int64_t>(top),
                (sa ^ sb) & 0x8000, Out);
}

// A + B, or A - B when Subtract.
[[gnu::always_inline]] inline bool Add(const uint8_t* A, const uint8_t* B, bool Subtract, TExtBits& Out) {
  using namespace detail;
  uint64_t ma, mb;
  uint32_t sa, sb;
  Load(A, ma, sa);
  Load(B, mb, sb);
  sb ^= Subtract ? 0x8000 : 0;
  const uint32_t ea = sa & 0x7FFF, eb = sb & 0x7FFF;
  if (!BothNormal(ma, ea, mb, eb)) return AddRare(A, B, Subtract, Out);
  // The larger magnitude first.
  const bool swap = ea < eb || (ea == eb && ma < mb);
  const uint64_t big = swap ? mb : ma, small = swap ? ma : mb;
  const uint32_t eBig = swap ? eb : ea, sign = (swap ? sb : sa) & 0x8000;
  const uint32_t d = eBig - (swap ? ea : eb);
  if (d > 63) return AddRare(A, B, Subtract, Out);
  // The smaller significand moved down by d below the larger one's top,
  // exact in (yh, yl).
  const uint64_t yh = small >> d, yl = (small << 1) << (63 - d);
  if (((sa ^ sb) & 0x8000) == 0) {
    const uint64_t hi = big + yh;
    if (hi < big)  // a carry out of the 128 bits
      return Finish((uint64_t{1} << 63) | (hi >> 1), hi & 1, yl != 0, int64_t{eBig} + 1, sign, Out);
    return Finish(hi, yl >> 63, (yl << 1) != 0, eBig, sign, Out);
  }
  uint64_t lo = uint64_t{0} - yl;
  uint64_t hi = big - yh - (yl != 0 ? 1 : 0);
  if (hi == 0) return AddRare(A, B, Subtract, Out);
  const int shift = __builtin_clzll(hi);
  hi = (hi << shift) | ((lo >> 1) >> (63 - shift));
  lo <<= shift;
  return Finish(hi, lo >> 63, (lo << 1) != 0, int64_t{eBig} - shift, sign, Out);
}

// A / B, where B is a normal value and A a normal value or a zero (the
// quotient then a zero of the two signs' sign, as the x87 gives it).
[[gnu::always_inline]] inline bool Div(const uint8_t* A, const uint8_t* B, TExtBits& Out) {
  using namespace detail;
  uint64_t ma, mb;
  uint32_t sa, sb;
  Load(A, ma, sa);
  Load(B, mb, sb);
  const uint32_t ea = sa & 0x7FFF, eb = sb & 0x7FFF, sign = (sa ^ sb) & 0x8000;
  if (!BothNormal(ma, ea, mb, eb)) {
    if (ea != 0 || ma != 0 || eb - 1 >= 0x7FFE || (mb >> 63) == 0) return false;
    Out = TExtBits{0, static_cast<uint16_t>(sign)};
    return true;
  }
  // The significands' quotient lies in (1/2, 2): A's over 64 zero bits when
  // it is below 1 (A's significand the smaller), over 63 otherwise, gives a
  // 64-bit quotient with its top bit set; the remainder set against what
  // is left of B above it gives the next bit (half of B or more) and
  // whether any further one is set. Which case holds follows the data: a
  // shift by the comparison, not a branch.
  const uint64_t above = ma >= mb ? 1 : 0;
  const uint64_t hi = ma >> above, lo = (ma << 63) & (0 - above);
  uint64_t q, r;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  asm("divq %4" : "=a"(q), "=d"(r) : "0"(lo), "1"(hi), "rm"(mb) : "cc");
#else
  const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
  q = static_cast<uint64_t>(n / mb);
  r = static_cast<uint64_t>(n % mb);
#endif
  const uint64_t rest = mb - r;  // r >= rest: the next bit set
  return Finish(q, r >= rest ? 1 : 0, r != rest, int64_t{ea} - eb + 16382 + static_cast<int64_t>(above), sign, Out);
}

// The order of A and B as -1, 0 or 1 (a zero equal to either zero), where
// each is a normal value or a zero; false for anything else (NaNs,
// infinities, denormals, encodings the x87 refuses), which long double
// compares.
[[gnu::always_inline]] inline bool Compare(const uint8_t* A, const uint8_t* B, int& Out) {
  using namespace detail;
  uint64_t ma, mb;
  uint32_t sa, sb;
  Load(A, ma, sa);
  Load(B, mb, sb);
  const uint32_t ea = sa & 0x7FFF, eb = sb & 0x7FFF;
  const bool za = ea == 0 && ma == 0, zb = eb == 0 && mb == 0;
  if (!(za || (ea - 1 < 0x7FFE && (ma >> 63))) || !(zb || (eb - 1 < 0x7FFE && (mb >> 63)))) return false;
  // Magnitudes order as their exponents, then their significands (a zero
  // below every normal value); a zero counts as positive.
  const int mag = ea != eb ? (ea < eb ? -1 : 1) : ma != mb ? (ma < mb ? -1 : 1) : 0;
  const bool na = !za && (sa & 0x8000), nb = !zb && (sb & 0x8000);
  Out = na != nb ? (na ? -1 : 1) : na ? -mag : mag;
  return true;
}

// A 32-bit integer as an extended value: always exact.
inline TExtBits FromInt(int32_t V) {
  if (V == 0) return TExtBits{0, 0};
  const uint64_t mag = V < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{V}) : static_cast<uint64_t>(V);
  const int z = __builtin_clzll(mag);
  return TExtBits{mag << z, static_cast<uint16_t>((V < 0 ? 0x8000u : 0u) | static_cast<uint32_t>(16383 + 63 - z))};
}

}  // namespace zefa::extended_arith
