// The drawing surface: a device context in integer device pixels with the
// Windows conventions the engine's arithmetic assumes (rectangles exclude
// their right and bottom edge; a "character height" font is a negative height).
//
// Implementations: RecordingCanvas (logs every call; the oracle of unit tests)
// and PaintingCanvas (QPainter on a QImage, later on a printer).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

namespace zefa {

// A logical font: what the engine asks the device to make.
struct TLogFont {
  int32_t Height = 0;      // negative: character height; positive: cell height (pixels)
  int32_t Width = 0;       // average character width, 0: the device chooses
  int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
  int32_t Orientation = 0;
  int32_t Weight = 400;    // 700 bold
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t Charset = 0;
  uint8_t PitchAndFamily = 0;  // 0 default, 1 fixed, 2 variable
  std::string FaceName;
  bool operator==(const TLogFont&) const = default;
};

// Metrics of the selected font in device pixels.
struct TTextMetric {
  int32_t Height = 0, Ascent = 0, Descent = 0, InternalLeading = 0, ExternalLeading = 0;
  int32_t AveCharWidth = 0, MaxCharWidth = 0;
  bool FixedPitch = false;  // true: every character has the same advance
  uint8_t Charset = 0;
};

// Device font handle; 0 is "none". Handles belong to the canvas that made them.
using HFONT = intptr_t;

// Text alignment flags (combine one horizontal and one vertical).
enum : uint32_t {
  TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
  TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
  TA_HMASK = 6, TA_VMASK = 24
};
enum TBkMode : uint8_t { TRANSPARENT_MODE = 1, OPAQUE_MODE = 2 };

// How a bitmap combines with the page when stretched onto it.
enum TCopyMode : uint8_t { cmSrcCopy, cmSrcAnd };

class TCanvas {
 public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }
  // The canvas font. While no device font is selected, text uses it.
  TFont& Font() { return font_; }

  // Device fonts.
  virtual HFONT CreateFont(const TLogFont& lf) = 0;
  // Selects a device font (0: back to the canvas font); returns the previous one.
  virtual HFONT SelectFont(HFONT f) = 0;
  virtual void DeleteFont(HFONT f) = 0;
  virtual TTextMetric GetTextMetrics() = 0;
  // The character sets the faces of that family report (for resolving the
  // "default" character set).
  virtual std::vector<uint8_t> FontFamilyCharsets(const std::string& face) = 0;

  // Text state.
  virtual void SetTextColor(TColor c) = 0;
  virtual TColor GetTextColor() const = 0;
  virtual void SetBkMode(TBkMode m) = 0;
  virtual void SetBkColor(TColor c) = 0;
  virtual TColor GetBkColor() const = 0;
  virtual void SetTextAlign(uint32_t flags) = 0;
  virtual uint32_t GetTextAlign() const = 0;

  // Text in the selected font. TextOut places the reference point at (x, y)
  // by the alignment; TextRect also clips to (and, when opaque, fills) r.
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
  virtual void TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) = 0;
  virtual TSize TextExtent(std::string_view text) = 0;
  int32_t TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int32_t TextHeight(std::string_view text) { return TextExtent(text).cy; }

  // Lines and shapes with the current pen and brush.
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  TPoint PenPos() const { return penPos_; }
  virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  virtual void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) = 0;
  virtual void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
  virtual void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
  virtual void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
  virtual void Polygon(const std::vector<TPoint>& pts) = 0;
  virtual void Polyline(const std::vector<TPoint>& pts) = 0;
  virtual void FillRect(const TRect& r) = 0;
  virtual void FrameRect(const TRect& r) = 0;
  virtual void DrawFocusRect(const TRect& r) = 0;
  virtual void FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) = 0;

  // Pictures.
  virtual void Draw(int32_t x, int32_t y, const TGraphic& g) = 0;
  virtual void StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode = cmSrcCopy) = 0;
  virtual void CopyRect(const TRect& dest, TCanvas& src, const TRect& source) = 0;
  virtual void BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) = 0;
  // The surface as an image, when it has one (painting canvases).
  virtual const QImage* Surface() const { return nullptr; }

  // Pixels per inch of the surface (fonts are made for it).
  virtual int32_t PixelsPerInchX() const = 0;
  virtual int32_t PixelsPerInchY() const = 0;

 protected:
  TPoint penPos_;

 private:
  TPen pen_;
  TBrush brush_;
  TFont font_;
};

}  // namespace zefa
