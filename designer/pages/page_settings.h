// The page designer's display settings. The designer shell loads and saves
// them with its other settings; the canvas only reads them.
#pragma once
#include <cstdint>

#include "platform/graphics.h"

namespace zefa {

struct TPageDesignerSettings {
  bool DisplayRulers = true;
  bool DisplayWasteArea = false;
  int32_t WasteMode = 2;  // 1 the printer's unprintable margins, 2 the four values
  double WasteLeft = 0.5, WasteRight = 0.5, WasteTop = 0.5, WasteBottom = 0.5;
  TColor GridColor = 0x00FFFF00;
  bool DrawGridOnTop = false;
  bool SnapToGrid = true;
  int32_t GridStyle = 0;  // 0 lines, 1 crosses, 2 dots, anything else none
  double ZoomIncrement = 25;
  TColor BGTopColor = 0x00000000;
  TColor BGMiddleColor = 0x00FF0000;
  TColor BGBottomColor = 0x00D0F0F0;
  bool SaveEnvironmentOnly = false;
  double TapDist = 0.01;  // inches a nudge moves or sizes by  // a change of the shown page marks the project changed
};

TPageDesignerSettings& PageDesignerSettings();

}  // namespace zefa
