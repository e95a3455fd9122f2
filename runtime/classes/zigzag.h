// Zig-zag coding of signed offsets as unsigned numbers.
#pragma once
#include <cstdint>

namespace zefa {

// Zig-zag mapping of 32-bit integers: 0, -1, 1, -2, ... to 0, 1, 2, 3, ...
// A bijection over the full range (computed without signed overflow).
uint32_t EncodeSigned(int32_t V);
int32_t DecodeSigned(uint32_t U);

}  // namespace zefa
