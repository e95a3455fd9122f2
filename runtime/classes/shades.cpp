/*
 * Lightens each colour channel towards white: 100 percent keeps the colour, 0 gives white.
 */
#include "runtime/classes/shades.h"

#include <algorithm>

namespace zefa {

TColor ShadeToColor(TColor Color, uint8_t Percent) {
  const uint32_t rgb = ColorToRGB(Color);
  const int s = 100 - std::min<int>(Percent, 100);
  // At 25 percent s is 75, so channel 0 becomes 191 and 255 stays.
  auto ch = [s](int c) { return c + s * (255 - c) / 100; };
  return static_cast<TColor>(RGB(static_cast<uint8_t>(ch(GetRValue(rgb))), static_cast<uint8_t>(ch(GetGValue(rgb))),
                                 static_cast<uint8_t>(ch(GetBValue(rgb)))));
}

}  // namespace zefa
