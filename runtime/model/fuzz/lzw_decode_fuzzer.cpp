// The block decoder on arbitrary bytes: every input ends in output or
// EZefaException, within a bounded output size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/lzw_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  size_t pos = 0;
  try {
    zefa::Decompress(
        8, 13,
        [&](uint8_t* buf, int32_t count) {
          const size_t n = std::min(static_cast<size_t>(count), size - pos);
          if (n) std::memcpy(buf, data + pos, n);
          pos += n;
          return static_cast<int32_t>(n);
        },
        [](const uint8_t*, int32_t) {}, int64_t{64} << 20);
  } catch (const zefa::Exception&) {
  }
  return 0;
}
