// Shades of a colour, as the percentage settings of fills and the colour
// editor give them.
#pragma once
#include <cstdint>

#include "platform/graphics.h"

namespace zefa {

// The colour at Percent over white (percent above 100 counts as 100).
TColor ShadeToColor(TColor Color, uint8_t Percent);

}  // namespace zefa
