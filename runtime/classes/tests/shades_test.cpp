// Shades over white.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/graphics.h"
#include "runtime/classes/shades.h"

namespace zefa {
namespace {

TEST(Shades, ShadeToColor) {
  struct Case {
    TColor color;
    int percent;
    uint32_t rgb;
  } cases[] = {
      {clRed, 50, RGB(255, 127, 127)},     // 255 * 50 / 100 = 127.5 drops to 127
      {clRed, 0, RGB(255, 255, 255)},      // white
      {clRed, 100, RGB(255, 0, 0)},        // the colour itself
      {clRed, 150, RGB(255, 0, 0)},        // above 100 counts as 100
      {clRed, 255, RGB(255, 0, 0)},
      {static_cast<TColor>(RGB(10, 100, 200)), 33, RGB(174, 203, 236)},  // each channel by itself
      {clHighlight, 50, RGB(132, 145, 180)},  // a system colour (10, 36, 106) resolves first
      {clBlack, 1, RGB(252, 252, 252)},             // 99 * 255 / 100 = 252.45
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(ShadeToColor(c.color, static_cast<uint8_t>(c.percent))), c.rgb)
        << std::hex << c.color << " at " << std::dec << c.percent;
}

}  // namespace
}  // namespace zefa
