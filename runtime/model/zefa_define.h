// Process-wide settings and the small types that the whole object model
// shares. The designer loads most settings from its preferences at start-up;
// the runtime only reads them. Unit start-up puts every setting back to its
// initial value.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/type_registry.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TBaseReport;

// Error of the object model's class handling (children a class cannot take,
// palette registration).
ZF_DECLARE_EXCEPTION(EZefaClass, Exception)

// A position or length in inches.
using TZefaUnits = double;
// Low nibble: horizontal anchor 0 Left, 1 Right, 2 H-Center, 3 H-Stretch,
// 4 H-Resize, 5 H-Spread; high nibble: the same vertically (Top, Bottom, ...).
using TZefaAnchor = uint8_t;
enum TLineWidthType : uint8_t { wtPoints, wtPixels };
enum TDisplayOn : uint8_t { doParent, doAll, doPreviewOnly, doPrinterOnly };
enum TGotoMode : uint8_t { gmGotoDone, gmGotoNotDone, gmCallEach };
enum TZefaFillStyle : uint8_t {
  fsSolid, fsClear, fsHorizontal, fsVertical, fsFDiagonal, fsBDiagonal, fsCross, fsDiagCross, fsNone
};
enum TZefaCalcType : uint8_t { ctCount, ctSum, ctMin, ctMax, ctAverage };
using TZefaFieldName = std::string;   // a data field name or data-text expression
using TZefaMemoString = std::string;  // a multi-line text
using TZefaBin = int32_t;             // printer bin number, -1 the default bin
struct TZefaBinName {
  const char* Name;
  TZefaBin Bin;
};
enum TZefaPrinterDuplex : uint8_t { pdSimplex, pdHorizontal, pdVertical, pdDefault };
enum TZefaPrinterCollate : uint8_t { pcFalse, pcTrue, pcDefault };
enum TZefaPrinterResolution : uint8_t { prDraft, prLow, prMedium, prHigh, prDefault };

// Anchor texts as the designer shows them, by nibble value.
extern const char* const HorzAnchorNames[6];
extern const char* const VertAnchorNames[6];

constexpr int kBinNameCount = 14;
extern const TZefaBinName BinNames[kBinNameCount];

// Type records of the published types above.
const TTypeInfo* TypeInfoZefaUnits();
const TTypeInfo* TypeInfoZefaAnchor();
const TTypeInfo* TypeInfoLineWidthType();
const TTypeInfo* TypeInfoDisplayOn();
const TTypeInfo* TypeInfoGotoMode();
const TTypeInfo* TypeInfoZefaFillStyle();
const TTypeInfo* TypeInfoZefaCalcType();
const TTypeInfo* TypeInfoZefaFieldName();
const TTypeInfo* TypeInfoZefaMemoString();
const TTypeInfo* TypeInfoZefaBin();
const TTypeInfo* TypeInfoZefaPrinterDuplex();
const TTypeInfo* TypeInfoZefaPrinterCollate();
const TTypeInfo* TypeInfoZefaPrinterResolution();
const TTypeInfo* TypeInfoPrintJustify();

// ---- Settings ----------------------------------------------------------------
extern std::string ZefaTitle;
extern bool DeveloperLevel;
extern bool DeveloperZefa;
// Set for the whole of a report execution; the designer is then not told of
// components that come and go.
extern bool ExecutingReport;
extern TBaseReport* GBaseReport;
extern double ProjectUnitsFactor;
extern int32_t PaperSize;
extern double PaperWidth, PaperHeight;
extern double GridSpacing;
extern int32_t GridLines;
extern std::array<double, 12> LineWidths;
// Per data-communication command, in 100-ms ticks (entries 1 to 11 used).
extern std::array<uint16_t, 14> EventDelays;
extern std::array<uint16_t, 14> LargeTimeouts;
extern TReportDest PrintDestination;
extern bool AllowSetup;
extern int32_t PreviewShadowDepth;
extern TWindowState PreviewWindowState;
extern double PreviewGridHoriz, PreviewGridVert;
extern double PreviewZoomFactor;
extern int32_t PreviewZoomInc;
extern bool PreviewMonochrome;
extern TColor PreviewGridColor;
extern TPenStyle PreviewGridPenStyle;
extern uint8_t PreviewRulerType;
extern uint8_t UserLevel;  // 0 beginner, 1 intermediate, 2 developer
extern int32_t FloatPropPrecision;
extern bool AlwaysShowHeaders;
extern bool AdminMode;
extern bool SaveEnvOnly;
extern double TapDist;
extern bool ShowTapButtons;
extern bool ShowOrderButtons;
extern TBitmap* TrueTypeFontImage;  // owned by the designer
extern TBitmap* DeviceFontImage;
constexpr int32_t DataProtocolVersion = 30003;

// Puts every setting back to its initial value.
void ResetZefaDefineSettings();

}  // namespace zefa
