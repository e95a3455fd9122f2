#include "runtime/classes/zigzag.h"

namespace zefa {

uint32_t EncodeSigned(int32_t V) {
  uint32_t u = static_cast<uint32_t>(V);
  return V >= 0 ? u << 1 : ~(u << 1);  // -2V-1 == ~(2V) in two's complement
}

int32_t DecodeSigned(uint32_t U) {
  uint32_t half = U >> 1;
  return static_cast<int32_t>((U & 1) ? ~half : half);  // -(U div 2) - 1 == ~(U div 2)
}

}  // namespace zefa
