/*
 * Holds the run-time type descriptors, name tables and shared settings that the reporting code
 * reads through plain globals. Each descriptor function builds its type on the first call and
 * hands back the same pointer afterwards. The settings are ordinary mutable variables, and
 * ResetZefaDefineSettings gives every one of them its default. InitZFDefineUnit ties the two
 * together at start-up: settings first, then the descriptors, so that they exist before a class
 * lists properties of those types.
 */
#include "runtime/model/zefa_define.h"

#include "runtime/model/design_labels.h"
#include "runtime/output/output_enums.h"

namespace zefa {

// TZefaControl takes the horizontal anchor from the low four bits and the vertical one from the
// high four, so 0x31 splits into 1 and 3. Four bits can hold 0 to 15 but each table has six
// entries, so check a value before using it as an index.
const char* const HorzAnchorNames[6] = {"Left", "Right", "H-Center", "H-Stretch", "H-Resize", "H-Spread"};
const char* const VertAnchorNames[6] = {"Top", "Bottom", "V-Center", "V-Stretch", "V-Resize", "V-Spread"};

// 12 and 13 have no name.
const TZefaBinName BinNames[kBinNameCount] = {
    {"Default", -1},      {"Upper/Primary Tray", 1},   {"Lower Tray", 2}, {"Middle Tray", 3},
    {"Manual Feed", 4},   {"Envelope", 5},             {"Envelope Manual Feed", 6},
    {"Auto Select", 7},   {"Tractor Feed", 8},         {"SmallFmt", 9},   {"LargeFmt", 10},
    {"Large Capacity", 11}, {"Cassette", 14},          {"Form Source", 15},
};

const TTypeInfo* TypeInfoZefaUnits() {
  static const TTypeInfo* t = DefineFloatType("TZefaUnits", ftDouble);
  return t;
}
// The full byte range is needed because two four-bit anchors share the value.
const TTypeInfo* TypeInfoZefaAnchor() {
  static const TTypeInfo* t = DefineOrdinalType("TZefaAnchor", tkInteger, otUByte, 0, 255);
  return t;
}
// The names are passed without numbers, so their order must follow the enumeration's declaration.
const TTypeInfo* TypeInfoLineWidthType() {
  static const TTypeInfo* t = DefineEnumType("TLineWidthType", {"wtPoints", "wtPixels"});
  return t;
}
const TTypeInfo* TypeInfoDisplayOn() {
  static const TTypeInfo* t = DefineEnumType("TDisplayOn", {"doParent", "doAll", "doPreviewOnly", "doPrinterOnly"});
  return t;
}
const TTypeInfo* TypeInfoGotoMode() {
  static const TTypeInfo* t = DefineEnumType("TGotoMode", {"gmGotoDone", "gmGotoNotDone", "gmCallEach"});
  return t;
}
const TTypeInfo* TypeInfoZefaFillStyle() {
  static const TTypeInfo* t =
      DefineEnumType("TZefaFillStyle", {"fsSolid", "fsClear", "fsHorizontal", "fsVertical", "fsFDiagonal",
                                        "fsBDiagonal", "fsCross", "fsDiagCross", "fsNone"});
  return t;
}
const TTypeInfo* TypeInfoZefaCalcType() {
  static const TTypeInfo* t = DefineEnumType("TZefaCalcType", {"ctCount", "ctSum", "ctMin", "ctMax", "ctAverage"});
  return t;
}
// This and TZefaMemoString are both tkLString; only the type name and descriptor pointer tell them
// apart.
const TTypeInfo* TypeInfoZefaFieldName() {
  static const TTypeInfo* t = DefineStringType("TZefaFieldName", tkLString);
  return t;
}
const TTypeInfo* TypeInfoZefaMemoString() {
  static const TTypeInfo* t = DefineStringType("TZefaMemoString", tkLString);
  return t;
}
// Signed because the default bin is -1. Bin numbers are not indexes into BinNames: Cassette is bin
// 14 but sits at index 12.
const TTypeInfo* TypeInfoZefaBin() {
  static const TTypeInfo* t = DefineOrdinalType("TZefaBin", tkInteger, otSLong, INT32_MIN, INT32_MAX);
  return t;
}
// Here, as in the collate and resolution types, the default choice comes last, so a zeroed value
// does not mean default.
const TTypeInfo* TypeInfoZefaPrinterDuplex() {
  static const TTypeInfo* t =
      DefineEnumType("TZefaPrinterDuplex", {"pdSimplex", "pdHorizontal", "pdVertical", "pdDefault"});
  return t;
}
const TTypeInfo* TypeInfoZefaPrinterCollate() {
  static const TTypeInfo* t = DefineEnumType("TZefaPrinterCollate", {"pcFalse", "pcTrue", "pcDefault"});
  return t;
}
const TTypeInfo* TypeInfoZefaPrinterResolution() {
  static const TTypeInfo* t =
      DefineEnumType("TZefaPrinterResolution", {"prDraft", "prLow", "prMedium", "prHigh", "prDefault"});
  return t;
}
const TTypeInfo* TypeInfoPrintJustify() {
  static const TTypeInfo* t = DefineEnumType("TPrintJustify", {"pjCenter", "pjLeft", "pjRight", "pjBlock"});
  return t;
}

std::string ZefaTitle;
bool DeveloperLevel;
bool DeveloperZefa;
bool ExecutingReport;
TBaseReport* GBaseReport;
double ProjectUnitsFactor;
int32_t PaperSize;
double PaperWidth, PaperHeight;
double GridSpacing;
int32_t GridLines;
std::array<double, 12> LineWidths;
std::array<uint16_t, 14> EventDelays;
std::array<uint16_t, 14> LargeTimeouts;
TReportDest PrintDestination;
bool AllowSetup;
int32_t PreviewShadowDepth;
TWindowState PreviewWindowState;
double PreviewGridHoriz, PreviewGridVert;
double PreviewZoomFactor;
int32_t PreviewZoomInc;
bool PreviewMonochrome;
TColor PreviewGridColor;
TPenStyle PreviewGridPenStyle;
uint8_t PreviewRulerType;
uint8_t UserLevel;
int32_t FloatPropPrecision;
bool AlwaysShowHeaders;
// Unlike the settings around them, these two have initial values before any reset.
// ResetZefaDefineSettings repeats both, so change a default in both places.
std::string DesignLabelFontName = "Arial";
int32_t DesignLabelFontSize = 8;
bool AdminMode;
bool SaveEnvOnly;
double TapDist;
bool ShowTapButtons;
bool ShowOrderButtons;
TBitmap* TrueTypeFontImage;
TBitmap* DeviceFontImage;

// The pointers are only set to null; nothing they referred to is freed here.
void ResetZefaDefineSettings() {
  ZefaTitle = "Zefa Reports 4.0";
  DeveloperLevel = false;
  DeveloperZefa = false;
  ExecutingReport = false;
  GBaseReport = nullptr;
  ProjectUnitsFactor = 1.0;
  PaperSize = -1;
  PaperWidth = 8.5;
  PaperHeight = 11.0;
  GridSpacing = 0.1;
  GridLines = 5;
  // 1.0 stands at index 0 and again at index 4, so a width alone does not identify its index.
  LineWidths = {1.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.25, 3.0, 4.5, 6.0, 7.5, 0.0};
  EventDelays.fill(600);
  LargeTimeouts.fill(50);
  PrintDestination = rdPreview;
  AllowSetup = true;
  PreviewShadowDepth = 5;
  PreviewWindowState = wsNormal;
  PreviewGridHoriz = 0;
  PreviewGridVert = 0;
  PreviewZoomFactor = 100.0;
  PreviewZoomInc = 10;
  PreviewMonochrome = false;
  PreviewGridColor = 0x00FFFF00;
  PreviewGridPenStyle = psSolid;
  PreviewRulerType = 0;
  UserLevel = 0;
  FloatPropPrecision = 0;
  AlwaysShowHeaders = false;
  DesignLabelFontName = "Arial";
  DesignLabelFontSize = 8;
  AdminMode = false;
  SaveEnvOnly = false;
  TapDist = 0;
  ShowTapButtons = false;
  ShowOrderButtons = false;
  TrueTypeFontImage = nullptr;
  DeviceFontImage = nullptr;
}

// Calling this again discards changed settings but keeps the existing descriptors.
void InitZFDefineUnit() {
  ResetZefaDefineSettings();
  // Named types exist before any class lists its properties.
  TypeInfoZefaUnits();
  TypeInfoZefaAnchor();
  TypeInfoLineWidthType();
  TypeInfoDisplayOn();
  TypeInfoGotoMode();
  TypeInfoZefaFillStyle();
  TypeInfoZefaCalcType();
  TypeInfoZefaFieldName();
  TypeInfoZefaMemoString();
  TypeInfoZefaBin();
  TypeInfoZefaPrinterDuplex();
  TypeInfoZefaPrinterCollate();
  TypeInfoZefaPrinterResolution();
}

}  // namespace zefa
