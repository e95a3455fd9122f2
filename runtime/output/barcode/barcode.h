// Bar code engine: geometry, the drawing frame shared by every symbology and
// the readable text, plus the linear codes PostNet, interleaved 2 of 5, Code 39
// (with the full-ASCII extension) and Code 128. UPC-A and EAN-13 are in
// barcode_upc.h.
//
// Units: positions and sizes are in the base report's user units; BarWidth is
// the width of one narrow module. Bars go to the report as filled rectangles,
// or, when OnDrawBar is set, to that hook alone (no report needed or touched).
//
// Text: the engines work on Windows-1252 byte values. SetText takes UTF-8 and
// converts it; a character outside Windows-1252 is invalid in every symbology
// and dropped. The Code 128 specials are the bytes 241-248, i.e. the
// characters U+00F1-U+00F8 of a UTF-8 text.
//
// Patterns are strings of element widths in modules ("2" is a wide or
// double element), bar and space alternating; each symbology keeps its
// patterns in static tables read by the one loop DrawPattern.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TBaseReport;

// Counter-clockwise rotation of a symbol.
enum TBarCodeRotation : uint8_t { Rot0, Rot90, Rot180, Rot270 };
enum TCodePage128 : uint8_t { cpCodeA, cpCodeB, cpCodeC };

// The bar hook: one bar as the rectangle (X1, Y1)-(X2, Y2), user units.
using TDrawBarEvent = std::function<void(double X1, double Y1, double X2, double Y2)>;

// The Code 128 special characters (single bytes of the symbol text).
enum : uint8_t {
  kCode128FNC1 = 241, kCode128FNC2 = 242, kCode128FNC3 = 243, kCode128FNC4 = 244,
  kCode128CodeA = 245, kCode128CodeB = 246, kCode128CodeC = 247, kCode128Shift = 248
};

class TPKBarsBase : public TObject {
 public:
  explicit TPKBarsBase(TBaseReport* Report);

  double WideFactor = 0;  // wide element = BarWidth x WideFactor
  double BarWidth = 0.01;
  double BarHeight = 0.5;
  double Position = 0;  // anchor along the code, read with BarCodeJustify
  double Top = 0;       // top edge of the whole symbol
  TBaseReport* BaseReport = nullptr;  // not owned
  double CurrentX = 0;  // drawing cursor along the code
  double CurrentY = 0;  // top of the bars
  int32_t Modulus = 0;
  bool PrintChecksum = false;
  bool PrintTop = false;
  TPrintJustify TextJustify = pjCenter;     // pjBlock acts as pjLeft
  TPrintJustify BarCodeJustify = pjLeft;    // pjBlock acts as pjLeft
  TBarCodeRotation BarCodeRotation = Rot0;
  TDrawBarEvent OnDrawBar;

  // The kept text as UTF-8.
  std::string Text() const;
  // The kept text as symbol bytes (Windows-1252).
  const std::string& TextBytes() const { return FText; }
  // Keeps the characters of S (UTF-8) that IsValidChar accepts.
  virtual void SetText(const std::string& S);
  bool UseChecksum() const { return FUseChecksum; }
  virtual void SetUseChecksum(bool Value) { FUseChecksum = Value; }
  bool PrintReadable() const { return FPrintReadable; }
  virtual void SetPrintReadable(bool Value) { FPrintReadable = Value; }

  // Prints the readable text (nothing with the bar hook or without PrintReadable).
  virtual void Print();
  // Length of the symbol along the code.
  virtual double GetWidth() { return 0; }
  // Element widths of one symbol character; empty when it has no pattern.
  virtual std::string_view GetCharPattern(uint8_t C) = 0;
  // The check character(s) as symbol bytes; empty when the symbol has none.
  virtual std::string GetChecksumText() { return {}; }
  // Width, top and height of one pattern element; the values come in as the
  // previous element left them.
  virtual void GetElementSize(char C, double& Width, double& Y, double& Height) = 0;
  // The symbol bytes to encode, check character included.
  virtual std::string GetCodeText() { return FText; }
  // Draws the symbol, then the readable text. Raises EPrintwick without a
  // report and without the bar hook; the report's brush and pen come back
  // whatever happens.
  virtual void DrawBars();
  virtual bool IsValidChar(uint8_t C) { return true; }

  // Geometry (user units).
  double GetLeft();
  double GetRight();
  double GetCenter();
  void SetLeft(double X);
  void SetCenter(double X);
  void SetRight(double X);
  double GetReadableHeight();
  double GetHeight() { return BarHeight + GetReadableHeight(); }
  double GetBarTop();
  void SetBarTop(double Y);
  double GetBarBottom();
  double GetBottom();
  void SetBottom(double Y);

 protected:
  // What DrawBars does inside its frame (report checked, brush and pen set):
  // places the cursor, draws the symbol, prints the readable text.
  virtual void DrawContent();
  // Draws the bars from CurrentX, CurrentY.
  virtual void DrawSymbol() = 0;
  void DrawPattern(std::string_view Pattern, bool FirstIsBar, bool AddGap);
  void DrawBar(double X1, double Y1, double X2, double Y2);
  // True for the rotations in which the code runs toward smaller coordinates.
  bool RotatedBack() const { return BarCodeRotation == Rot90 || BarCodeRotation == Rot180; }
  // True for the rotations in which the bars grow toward smaller coordinates.
  bool RotatedAcrossBack() const { return BarCodeRotation == Rot180 || BarCodeRotation == Rot270; }
  // The readable text: Text plus the check text with PrintChecksum, without
  // the bytes above 200, as UTF-8.
  std::string ReadableText();

  std::string FText;  // symbol bytes
  bool FUseChecksum = false;
  bool FPrintReadable = true;

 private:
  void CheckGeometry() const;
  double FPixel = 0;   // one device pixel along X, user units (report drawing only)
  double FPixelY = 0;  // and along Y
};

class TPKBarsPostNet : public TPKBarsBase {
 public:
  explicit TPKBarsPostNet(TBaseReport* Report);
  void SetText(const std::string& S) override;
  double GetWidth() override;
  std::string_view GetCharPattern(uint8_t C) override;
  std::string GetChecksumText() override;
  void GetElementSize(char C, double& Width, double& Y, double& Height) override;
  std::string GetCodeText() override;
  bool IsValidChar(uint8_t C) override { return C >= '0' && C <= '9'; }

 protected:
  void DrawSymbol() override;
};

class TPKBars2of5 : public TPKBarsBase {
 public:
  explicit TPKBars2of5(TBaseReport* Report);
  double GetWidth() override;
  std::string_view GetCharPattern(uint8_t C) override;
  std::string GetChecksumText() override;
  void GetElementSize(char C, double& Width, double& Y, double& Height) override;
  std::string GetCodeText() override;
  bool IsValidChar(uint8_t C) override { return C >= '0' && C <= '9'; }

 protected:
  void DrawSymbol() override;
};

class TPKBarsCode39 : public TPKBarsBase {
 public:
  explicit TPKBarsCode39(TBaseReport* Report);
  // Full ASCII: every character of code 0-127 is written as one or two
  // characters of the basic set.
  bool Extended = false;

  double GetWidth() override;
  std::string_view GetCharPattern(uint8_t C) override;
  std::string GetChecksumText() override;
  void GetElementSize(char C, double& Width, double& Y, double& Height) override;
  std::string GetCodeText() override;
  bool IsValidChar(uint8_t C) override;
  // The text in basic-set characters (the full-ASCII expansion with Extended).
  std::string GetExtendedText();

 protected:
  void DrawSymbol() override;
};

class TPKBarsCode128 : public TPKBarsBase {
 public:
  explicit TPKBarsCode128(TBaseReport* Report);
  TCodePage128 CodePage = cpCodeA;      // start set without Optimize
  TCodePage128 CodePageUsed = cpCodeA;  // start set of the last encoding
  TCodePage128 StartCodePage = cpCodeA;  // start set of Encode
  bool Optimize = true;

  double GetWidth() override;
  std::string_view GetCharPattern(uint8_t C) override;
  std::string GetChecksumText() override;
  void GetElementSize(char C, double& Width, double& Y, double& Height) override;
  bool IsValidChar(uint8_t C) override { return C <= 127 || (C >= kCode128FNC1 && C <= kCode128Shift); }

  // Symbol values of the text from StartCodePage, without start, check and
  // stop; stops once Limit > 0 values are reached.
  std::vector<uint8_t> Encode(int32_t Limit);
  // The values of the text with the start set chosen as the options say
  // (sets CodePageUsed).
  std::vector<uint8_t> EncodeText();
  // Start value of CodePageUsed, the data values, the check value.
  std::vector<uint8_t> SymbolValues();

 protected:
  void DrawSymbol() override;
};

}  // namespace zefa
