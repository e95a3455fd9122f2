// Zig-zag coding of signed numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "runtime/classes/zigzag.h"

using namespace zefa;

namespace {

// Zero and both ends of int32_t are in the table because negating INT32_MIN would overflow; each
// pair is checked in both directions.
TEST(ZigZag, SignedEncodingIsAZigZagOverTheWholeRange) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {3, 6},
      {INT32_MAX, 0xFFFFFFFEu}, {INT32_MIN, 0xFFFFFFFFu}};
  for (auto [v, u] : cases) {
    EXPECT_EQ(EncodeSigned(v), u) << v;
    EXPECT_EQ(DecodeSigned(u), v) << u;
  }
}

}  // namespace
