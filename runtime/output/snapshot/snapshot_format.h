// Constants of the snapshot file shared by its writer and its reader.
// Byte order: little-endian throughout, except the two-byte string length,
// which is big-endian (length + 0xC000) so that its first byte is 0xC0-0xFF.
#pragma once
#include <cstdint>

namespace zefa::snapshot {

// Record codes: one byte, then the payload (P point = 2 floats, R rectangle =
// 2 points, S string, G graphic, C colour int32).
enum Code : uint8_t {
  kArc = 1,             // 4P
  kBrushCopy = 2,       // G, R dest, R source, C
  kChord = 3,           // 4P
  kCopyRect = 4,        // R, int32, R (never written)
  kDraw = 5,            // G, P
  kFocusRect = 6,       // R
  kEllipse = 7,         // 2P
  kFillRect = 8,        // R
  kFloodFill = 9,       // P, C, int32 style
  kFrameRect = 10,      // R
  kLineTo = 11,         // P
  kMoveTo = 12,         // P
  kPie = 13,            // 4P
  kPolygon = 14,        // word n, n + 1 P
  kPolyline = 15,       // word n, n + 1 P
  kBitmap = 16,         // G, P, float fx, float fy
  kBitmapRect = 17,     // G, 2P
  kRectangle = 18,      // 2P
  kShadeRect = 19,      // 2P
  kRoundRect = 20,      // 2P, float w, float h
  kStretchDraw = 21,    // G, R
  kTextRect = 22,       // R, P, S
  kCenterText = 23,     // float y, S, float x
  kLeftText = 24,       // float y, S, float x
  kRightText = 25,      // float y, S, float x
  kTextBKMode = 26,     // byte
  kBKColor = 27,        // C
  kScaleX = 28,         // float
  kScaleY = 29,         // float
  kPrintData = 30,      // S (raw bytes)
  kPrintDataStream = 31,  // int32 n, n bytes
  kBlockTextOld = 32,   // as 33 (never written)
  kBlockText = 33,      // float y, S, float x, float width
  kImageMode = 34,      // byte
  kFrameMode = 35,      // byte
  kImageRect = 36,      // int32 n, n bytes, S type, 2P
  kPIVar = 37,          // S name, value record
  kBrushOld = 40,       // C, byte style, flag [G] (never written)
  kBrushColor = 41,     // C
  kBrushStyle = 42,     // byte
  kBrushBitmap = 43,    // flag [G]
  kFontOld = 50,        // S, C, pitch, [charset >= 2018], float, 4 flags, [word rotation >= 2000]
  kFontName = 51,       // S
  kFontColor = 52,      // C
  kFontPitch = 53,      // byte
  kFontHeight = 54,     // float height, [float sample width >= 2000]
  kFontBold = 55,
  kFontUnderline = 56,
  kFontItalic = 57,
  kFontStrikeOut = 58,
  kFontSuperscript = 59,
  kFontSubscript = 60,
  kFontRotation = 61,   // word 0..359
  kFontAlign = 62,      // byte
  kFontCharset = 63,    // byte
  kPenOld = 70,         // C, byte mode, byte style, float width (never written)
  kPenColor = 71,
  kPenMode = 72,
  kPenStyle = 73,
  kPenWidth = 74,       // float inches
  kPageRecord = 80,     // int32 prev, int32 next, word number, [float w, float h >= 2000]
  kPageEnd = 82,
  kLineMetrics = 83,    // float ascent, descent, line height
  kPreviewOnly = 84,
  kPrinterOnly = 85,
  kAllOutputs = 86,
  kOrientation = 87,    // byte
  kSelectBin = 88,      // S
  kHeaderZ = 90,        // 'Z', then the version word
};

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

}  // namespace zefa::snapshot
