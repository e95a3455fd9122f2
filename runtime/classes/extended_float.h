// The 80-bit extended float of the file formats, converted to and from
// double by bit manipulation (never a copy of `long double`).
//
// Layout, little-endian: bytes 0-7 the 64-bit significand with its integer
// bit (bit 63) explicit, bytes 8-9 the 15-bit exponent (bias 16383) and the
// sign in bit 15.
#pragma once
#include <cstdint>

namespace zefa {

constexpr int kExtendedSize = 10;

// Exact: every double is representable as an extended.
void DoubleToExtended(double Value, uint8_t (&Bytes)[kExtendedSize]);

// Rounds the 64-bit significand to double half to even. False for NaN,
// infinity, a value beyond double range and encodings the x87 refuses
// (unnormals, pseudo-infinities and pseudo-NaNs); Value is then untouched.
// Extended denormals lie far below double range and give a signed zero.
bool ExtendedToDouble(const uint8_t (&Bytes)[kExtendedSize], double& Value);

// The long double path (the script engine's arithmetic): exact both ways
// where long double carries the 64-bit significand. Encodings the x87
// refuses read as a quiet NaN.
void LongDoubleToExtended(long double Value, uint8_t (&Bytes)[kExtendedSize]);
long double ExtendedToLongDouble(const uint8_t (&Bytes)[kExtendedSize]);

}  // namespace zefa
