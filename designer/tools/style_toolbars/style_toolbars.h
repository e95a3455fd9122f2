// What the colour, fill, font and line toolbars share: their pictures and
// the unit start-up that queues their register procedures.
#pragma once
#include <QtGui/QImage>

namespace zefa::designer {

// The 24 x 24 pictures of the toolbars in the designer's toolbar list:
// 'C' colours, 'F' fills, 'T' fonts, 'L' lines.
QImage StyleToolbarPicture(char Kind);

// Queues the register procedures of the colour, fill, font and line
// toolbars under "IDE" (once per process).
void InitStyleToolbarUnits();

}  // namespace zefa::designer
