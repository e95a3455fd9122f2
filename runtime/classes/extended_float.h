// The 80-bit extended float of the file formats, converted to and from
// double by bit manipulation (never a copy of `long double`).
//
// Layout, little-endian: bytes 0-7 the 64-bit significand with its integer
// bit (bit 63) explicit, bytes 8-9 the 15-bit exponent (bias 16383) and the
// sign in bit 15.
#pragma once
#include <cstdint>
#include <cstring>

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

// An extended value in memory as arithmetic loads and stores it. Where long
// double is the x87 80-bit format itself (x86 with GCC or Clang) the ten
// bytes are the value and go as they are; elsewhere, or with
// ZF_PORTABLE_EXTENDED defined, through the codec above. The two agree on
// every finite value and infinity; a NaN keeps its payload only as bytes,
// and an encoding the x87 refuses stays itself there (its arithmetic gives
// a NaN) where the codec reads it as the quiet NaN. Each way has its own
// inline namespace, so one program may hold both (the tests do).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ZF_PORTABLE_EXTENDED)
#define ZF_X87_EXTENDED 1
inline namespace extended_x87 {
// The x87 loads and stores the ten bytes where they lie (no alignment
// needed), without a copy through a 16-byte temporary.
inline long double LoadExtended(const uint8_t* Bytes) {
  long double v;
  asm("fldt %1" : "=t"(v) : "m"(*reinterpret_cast<const uint8_t(*)[kExtendedSize]>(Bytes)));
  return v;
}
inline void StoreExtended(uint8_t* Bytes, long double Value) {
  asm("fstpt %0" : "=m"(*reinterpret_cast<uint8_t(*)[kExtendedSize]>(Bytes)) : "t"(Value) : "st");
}
}  // namespace extended_x87
#else
#define ZF_X87_EXTENDED 0
inline namespace extended_portable {
inline long double LoadExtended(const uint8_t* Bytes) {
  uint8_t b[kExtendedSize];
  std::memcpy(b, Bytes, kExtendedSize);
  return ExtendedToLongDouble(b);
}
inline void StoreExtended(uint8_t* Bytes, long double Value) {
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(Value, b);
  std::memcpy(Bytes, b, kExtendedSize);
}
}  // namespace extended_portable
#endif

}  // namespace zefa
