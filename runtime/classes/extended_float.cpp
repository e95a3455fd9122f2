/*
 * Converts the ten-byte extended layout to and from double with integer shifts and masks, and to
 * and from long double with frexp and ldexp, so no routine relies on how the host lays out a long
 * double. Bytes are split and assembled by shifting, which gives the same little-endian order on
 * every host. The double decoder leaves its output untouched when it answers false, while the long
 * double decoder writes a value in every case and reports a refused encoding only through its
 * result.
 */
#include "runtime/classes/extended_float.h"

#include <bit>
#include <cmath>
#include <limits>

namespace zefa {

// With 64 digits a significand passes between uint64_t and long double without rounding; a
// narrower type would lose low bits in both directions.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended float path needs a long double with a 64-bit significand");

namespace {
constexpr int kDoubleBias = 1023;
constexpr int kExtendedBias = 16383;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
}  // namespace

void DoubleToExtended(double Value, uint8_t (&Bytes)[kExtendedSize]) {
  const auto bits = std::bit_cast<uint64_t>(Value);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mant = 0;
  int e80 = 0;
  if (exp == 0x7FF) {
    e80 = 0x7FFF;
    // An infinity has frac 0 and keeps only the integer bit. A NaN's payload moves up with its
    // quiet bit, from bit 51 to bit 62.
    mant = kIntegerBit | (frac << 11);
  } else if (exp == 0) {
    if (frac != 0) {
      // Subnormal double: normalise; the extended exponent range holds it.
      int e = 1 - kDoubleBias;
      // Ends because frac is not zero. The smallest subnormal, frac 1, takes 52 steps to e =
      // -1074, so e80 is 15309. The bit that stops the loop becomes the integer bit after the
      // shift by 11.
      while (!(frac & (uint64_t{1} << 52))) {
        frac <<= 1;
        --e;
      }
      mant = frac << 11;
      e80 = e + kExtendedBias;
    }
  } else {
    // The 52 fraction bits land just under bit 63, where the bit a double leaves implicit is
    // written out. For 1.0, exp 1023 and frac 0 give e80 16383 and a significand of 2^63.
    mant = kIntegerBit | (frac << 11);
    e80 = exp - kDoubleBias + kExtendedBias;
  }
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<uint8_t>(mant >> (8 * i));
  const uint16_t se = static_cast<uint16_t>(e80) | sign;
  Bytes[8] = static_cast<uint8_t>(se);
  Bytes[9] = static_cast<uint8_t>(se >> 8);
}

bool ExtendedToDouble(const uint8_t (&Bytes)[kExtendedSize], double& Value) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= uint64_t{Bytes[i]} << (8 * i);
  const uint16_t se = static_cast<uint16_t>(Bytes[8] | (Bytes[9] << 8));
  const uint64_t sign = static_cast<uint64_t>(se >> 15) << 63;
  const int e80 = se & 0x7FFF;
  if (e80 == 0x7FFF) return false;  // infinities and NaNs, real or pseudo
  if (e80 == 0) {
    // Zero, denormals and pseudo-denormals: all below 2^-16382.
    Value = std::bit_cast<double>(sign);
    return true;
  }
  if (!(mant & kIntegerBit)) return false;  // unnormal
  int e = e80 - kExtendedBias;
  if (e > kDoubleBias) return false;
  if (e >= 1 - kDoubleBias) {
    uint64_t m = mant >> 11;
    const uint64_t rem = mant & 0x7FF;
    // 0x400 is half a unit of the 11 dropped bits; a tie goes up only when m is odd.
    if (rem > 0x400 || (rem == 0x400 && (m & 1))) ++m;
    // Rounding up 53 set bits carries to 2^53. Halving that is exact, but the raised exponent may
    // now be 1024, past the double range.
    if (m == (uint64_t{1} << 53)) {
      m >>= 1;
      ++e;
      if (e > kDoubleBias) return false;
    }
    Value = std::bit_cast<double>(sign | (uint64_t(e + kDoubleBias) << 52) | (m & ((uint64_t{1} << 52) - 1)));
    return true;
  }
  // Into the subnormal range: the significand loses `shift` bits.
  const int shift = 11 + (1 - kDoubleBias - e);
  uint64_t m = 0;
  // Beyond 64 the value is less than half the smallest subnormal and rounds to a signed zero.
  if (shift <= 64) {
    // At 64 the whole significand is remainder: exactly 2^63 is a tie and stays 0, more gives 1.
    // It is handled apart because shifting a 64-bit value by 64 is undefined.
    m = shift == 64 ? 0 : mant >> shift;
    const uint64_t rem = shift == 64 ? mant : mant & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rem > half || (rem == half && (m & 1))) ++m;
  }
  // m == 2^52 is the smallest normal, which these bits encode as well.
  Value = std::bit_cast<double>(sign | m);
  return true;
}

namespace {

void Store(uint64_t mant, uint16_t se, uint8_t (&Bytes)[kExtendedSize]) {
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<uint8_t>(mant >> (8 * i));
  Bytes[8] = static_cast<uint8_t>(se);
  Bytes[9] = static_cast<uint8_t>(se >> 8);
}

}  // namespace

void LongDoubleToExtended(long double Value, uint8_t (&Bytes)[kExtendedSize]) {
  const uint16_t sign = std::signbit(Value) ? 0x8000 : 0;
  // Keeps the sign but not the payload: NaNs are stored as one quiet pattern.
  if (std::isnan(Value)) return Store(kIntegerBit | (kIntegerBit >> 1), sign | 0x7FFF, Bytes);
  if (std::isinf(Value)) return Store(kIntegerBit, sign | 0x7FFF, Bytes);
  if (Value == 0) return Store(0, sign, Bytes);
  int e = 0;
  const long double m = std::frexp(std::fabs(Value), &e);  // Value = m * 2^e, m in [0.5, 1)
  // frexp's m is half the 1.x significand, hence the 1 taken off. For 1.0, m is 0.5 and e is 1, so
  // e80 is 16383 and the significand 2^63.
  const int e80 = e - 1 + kExtendedBias;
  if (e80 >= 1) return Store(static_cast<uint64_t>(std::ldexp(m, 64)), static_cast<uint16_t>(sign | e80), Bytes);
  // Denormal: the significand counts units of 2^(1 - bias - 63).
  Store(static_cast<uint64_t>(std::ldexp(m, e + kExtendedBias + 62)), sign, Bytes);
}

bool ExtendedToLongDouble(const uint8_t (&Bytes)[kExtendedSize], long double& Value) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= uint64_t{Bytes[i]} << (8 * i);
  const uint16_t se = static_cast<uint16_t>(Bytes[8] | (Bytes[9] << 8));
  const bool negative = se & 0x8000;
  const int e80 = se & 0x7FFF;
  long double v;
  bool valid = true;
  if (e80 == 0x7FFF) {
    if (!(mant & kIntegerBit)) {
      v = std::numeric_limits<long double>::quiet_NaN();
      valid = false;
    } else if ((mant << 1) == 0) {
      v = std::numeric_limits<long double>::infinity();
    } else {
      v = std::numeric_limits<long double>::quiet_NaN();
    }
  } else if (e80 == 0) {
    // Denormals and pseudo-denormals share the smallest exponent.
    v = std::ldexp(static_cast<long double>(mant), 1 - kExtendedBias - 63);
  } else if (!(mant & kIntegerBit)) {
    v = std::numeric_limits<long double>::quiet_NaN();
    valid = false;
  } else {
    // The significand is taken as an integer, so 63 more comes off the exponent: 2^63 with e80
    // 16383 gives 1.
    v = std::ldexp(static_cast<long double>(mant), e80 - kExtendedBias - 63);
  }
  Value = negative ? -v : v;
  return valid;
}

long double ExtendedToLongDouble(const uint8_t (&Bytes)[kExtendedSize]) {
  long double v = 0;
  // The result can be dropped because v is set even for a refused encoding.
  ExtendedToLongDouble(Bytes, v);
  return v;
}

}  // namespace zefa
