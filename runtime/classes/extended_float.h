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

// The full 64-bit significand, through long double (on x86-64 the x87 type
// itself, so every finite encoding is exact). NaNs and infinities are
// encoded and decoded as such; encodings the x87 refuses (unnormals,
// pseudo-infinities, pseudo-NaNs) decode as a quiet NaN and answer false.
void LongDoubleToExtended(long double Value, uint8_t (&Bytes)[kExtendedSize]);
bool ExtendedToLongDouble(const uint8_t (&Bytes)[kExtendedSize], long double& Value);
// The same for callers that take the refused encodings as the quiet NaN
// (the script engine's arithmetic).
long double ExtendedToLongDouble(const uint8_t (&Bytes)[kExtendedSize]);

}  // namespace zefa
