// Constants of the snapshot file shared by its writer and its reader.
// Byte order: little-endian throughout, except the two-byte string length,
// which is big-endian (length + 0xC000) so that its first byte is 0xC0-0xFF.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zefa::snapshot {

// Record codes: one byte, then the payload that the record table below lays out.
enum Code : uint8_t {
  kArc = 1,
  kBrushCopy = 2,
  kChord = 3,
  kCopyRect = 4,        // never written
  kDraw = 5,
  kFocusRect = 6,
  kEllipse = 7,
  kFillRect = 8,
  kFloodFill = 9,
  kFrameRect = 10,
  kLineTo = 11,
  kMoveTo = 12,
  kPie = 13,
  kPolygon = 14,
  kPolyline = 15,
  kBitmap = 16,
  kBitmapRect = 17,
  kRectangle = 18,
  kShadeRect = 19,
  kRoundRect = 20,
  kStretchDraw = 21,
  kTextRect = 22,
  kCenterText = 23,
  kLeftText = 24,
  kRightText = 25,
  kTextBKMode = 26,
  kBKColor = 27,
  kScaleX = 28,
  kScaleY = 29,
  kPrintData = 30,
  kPrintDataStream = 31,
  kBlockTextOld = 32,   // never written
  kBlockText = 33,
  kImageMode = 34,
  kFrameMode = 35,
  kImageRect = 36,
  kPIVar = 37,
  kBrushOld = 40,       // never written
  kBrushColor = 41,
  kBrushStyle = 42,
  kBrushBitmap = 43,
  kFontOld = 50,        // never written
  kFontName = 51,
  kFontColor = 52,
  kFontPitch = 53,
  kFontHeight = 54,
  kFontBold = 55,
  kFontUnderline = 56,
  kFontItalic = 57,
  kFontStrikeOut = 58,
  kFontSuperscript = 59,
  kFontSubscript = 60,
  kFontRotation = 61,
  kFontAlign = 62,
  kFontCharset = 63,
  kPenOld = 70,         // never written
  kPenColor = 71,
  kPenMode = 72,
  kPenStyle = 73,
  kPenWidth = 74,
  // Opens a page and is read with it, never as a record of a page:
  // int32 prev, int32 next, word number, [float w, float h >= 2000] (else one byte).
  kPageRecord = 80,
  kPageEnd = 82,
  kLineMetrics = 83,
  kPreviewOnly = 84,
  kPrinterOnly = 85,
  kAllOutputs = 86,
  kOrientation = 87,
  kSelectBin = 88,
  kHeaderZ = 90,        // 'Z', then the version word
};

// Payload layouts, one letter a field, in file order:
//   P point (float x, float y)   R rectangle (2 points)   F float
//   C colour or int32            B byte or flag           W word
//   S string                     X string of raw bytes    G graphic
//   N word n, then n + 1 points  D int32 count, then the bytes
//   V value record: byte capacity c, byte length (254, 255: int32 reference), c bytes
//   K flag byte, a graphic when it is set
//   H float height, from version 2000 a float sample width
//   c charset byte from version 2018, else none (charset 1)
//   r rotation word from version 2000, else none (rotation 0)
struct TRecordKind {
  uint8_t Code;
  const char* Name;
  const char* Layout;
};

// Every record a page may hold, one row each: the reader takes payloads
// from it, the writer is checked against it when compiled.
inline constexpr TRecordKind kRecords[] = {
    {kArc, "Arc", "PPPP"},
    {kBrushCopy, "BrushCopy", "GRRC"},               // graphic, dest, source, colour
    {kChord, "Chord", "PPPP"},
    {kCopyRect, "CopyRect", "RCR"},
    {kDraw, "Draw", "GP"},
    {kFocusRect, "FocusRect", "R"},
    {kEllipse, "Ellipse", "PP"},
    {kFillRect, "FillRect", "R"},
    {kFloodFill, "FloodFill", "PCC"},                 // point, colour, fill style
    {kFrameRect, "FrameRect", "R"},
    {kLineTo, "LineTo", "P"},
    {kMoveTo, "MoveTo", "P"},
    {kPie, "Pie", "PPPP"},
    {kPolygon, "Polygon", "N"},
    {kPolyline, "Polyline", "N"},
    {kBitmap, "Bitmap", "GPFF"},                      // graphic, point, scale x, scale y
    {kBitmapRect, "BitmapRect", "GPP"},
    {kRectangle, "Rectangle", "PP"},
    {kShadeRect, "ShadeRect", "PP"},
    {kRoundRect, "RoundRect", "PPFF"},                // corner width, height
    {kStretchDraw, "StretchDraw", "GR"},
    {kTextRect, "TextRect", "RPS"},
    {kCenterText, "CenterText", "FSF"},               // y, text, x
    {kLeftText, "LeftText", "FSF"},
    {kRightText, "RightText", "FSF"},
    {kTextBKMode, "TextBKMode", "B"},
    {kBKColor, "BKColor", "C"},
    {kScaleX, "ScaleX", "F"},
    {kScaleY, "ScaleY", "F"},
    {kPrintData, "PrintData", "X"},
    {kPrintDataStream, "PrintDataStream", "D"},
    {kBlockTextOld, "BlockTextOld", "FSFF"},
    {kBlockText, "BlockText", "FSFF"},                // y, text, x, width
    {kImageMode, "ImageMode", "B"},
    {kFrameMode, "FrameMode", "B"},
    {kImageRect, "ImageRect", "DSPP"},                // image bytes, image type
    {kPIVar, "PIVar", "SV"},                          // name, value
    {kBrushOld, "BrushOld", "CBK"},                   // colour, style, pattern
    {kBrushColor, "BrushColor", "C"},
    {kBrushStyle, "BrushStyle", "B"},
    {kBrushBitmap, "BrushBitmap", "K"},
    {kFontOld, "FontOld", "SCBcFBBBBr"},              // name, colour, pitch, charset, height, bold, italic, underline, strike-out, rotation
    {kFontName, "FontName", "S"},
    {kFontColor, "FontColor", "C"},
    {kFontPitch, "FontPitch", "B"},
    {kFontHeight, "FontHeight", "H"},
    {kFontBold, "FontBold", "B"},
    {kFontUnderline, "FontUnderline", "B"},
    {kFontItalic, "FontItalic", "B"},
    {kFontStrikeOut, "FontStrikeOut", "B"},
    {kFontSuperscript, "FontSuperscript", "B"},
    {kFontSubscript, "FontSubscript", "B"},
    {kFontRotation, "FontRotation", "W"},             // degrees 0..359
    {kFontAlign, "FontAlign", "B"},
    {kFontCharset, "FontCharset", "B"},
    {kPenOld, "PenOld", "CBBF"},                      // colour, mode, style, width
    {kPenColor, "PenColor", "C"},
    {kPenMode, "PenMode", "B"},
    {kPenStyle, "PenStyle", "B"},
    {kPenWidth, "PenWidth", "F"},                     // inches
    {kPageEnd, "PageEnd", ""},
    {kLineMetrics, "LineMetrics", "FFF"},             // ascent, descent, line height
    {kPreviewOnly, "PreviewOnly", ""},
    {kPrinterOnly, "PrinterOnly", ""},
    {kAllOutputs, "AllOutputs", ""},
    {kOrientation, "Orientation", "B"},
    {kSelectBin, "SelectBin", "S"},
};

namespace detail {
constexpr std::array<int16_t, 256> RecordIndexes() {
  std::array<int16_t, 256> byCode{};
  byCode.fill(-1);
  for (size_t i = 0; i < std::size(kRecords); ++i) byCode[kRecords[i].Code] = static_cast<int16_t>(i);
  return byCode;
}
inline constexpr std::array<int16_t, 256> kRecordIndexes = RecordIndexes();
}  // namespace detail

// The row of a record code in kRecords; -1 for a code no page may hold.
constexpr int RecordIndex(uint8_t Code) { return detail::kRecordIndexes[Code]; }
inline const TRecordKind* RecordKind(uint8_t Code) {
  const int i = RecordIndex(Code);
  return i < 0 ? nullptr : &kRecords[i];
}

constexpr uint8_t kHeaderQ = 81;  // version 1101, no version word
constexpr uint8_t kHeaderY = 89;  // version 2009, no version word
constexpr uint16_t kWriterVersion = 2017;

// Version thresholds.
constexpr uint16_t kVersionPageSize = 2000;  // bin/collate/duplex, page size, sample width, rotation in 50
constexpr uint16_t kVersionTitle = 2010;
constexpr uint16_t kVersionLongStrings = 2016;
constexpr uint16_t kVersionFontCharset = 2018;

constexpr int kMaxString = 16383;     // longest string field
constexpr int kMaxPIVarValue = 128;   // longest stored variable value
constexpr int kReservedCapacity = 128;
constexpr int kGraphicSlots = 10;
constexpr uint8_t kGraphicReference = 128;
enum GraphicKind : uint8_t { gkBitmap = 1, gkMetafile = 2, gkIcon = 3, gkOther = 4 };

// Measured in the current font to let players fit their fonts (record 54).
constexpr const char* kSampleText = "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789";

constexpr const char* kUnexpectedHeader = "Unexpected header code found in report file.";
constexpr const char* kUnexpectedCode = "Unexpected code found in report file.";
constexpr const char* kBrokenPages = "The pages of the report file are not linked in order.";

}  // namespace zefa::snapshot
