// A canvas that draws nothing and logs every call in integer device pixels,
// with the drawing state each call used. Fonts are real: handles carry the
// logical font and metrics and extents come from the font service, so text
// placement can be checked to the pixel. The oracle of unit tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_fonts.h"

namespace zefa {

struct TPenState {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  int32_t Width = 1;
  bool operator==(const TPenState&) const = default;
};

struct TBrushState {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  bool HasBitmap = false;
  bool operator==(const TBrushState&) const = default;
};

enum class TCanvasOp : uint8_t {
  CreateFont, SelectFont, DeleteFont, SetTextColor, SetBkMode, SetBkColor, SetTextAlign,
  TextOut, TextRect, MoveTo, LineTo, Rectangle, Ellipse, RoundRect, Arc, Chord, Pie,
  Polygon, Polyline, FillRect, FrameRect, DrawFocusRect, FloodFill, Draw, StretchDraw,
  CopyRect, BrushCopy
};
const char* CanvasOpName(TCanvasOp op);

// One logged call. Args holds the call's integer arguments in the order of
// its signature (rectangles as left, top, right, bottom; a pen position move
// as x, y; a line as the from point then the to point).
struct TCanvasCall {
  TCanvasOp Op;
  std::vector<int32_t> Args;
  std::vector<TPoint> Points;  // Polygon, Polyline
  std::string Text;            // text calls
  int32_t TextWidth = 0;       // text calls: the extent the canvas measured
  TPenState Pen;
  TBrushState Brush;
  TLogFont Font;               // the font text is drawn in
  HFONT FontHandle = 0;        // 0: the canvas font
  TColor TextColor = clBlack;
  TColor BkColor = clWhite;
  TBkMode BkMode = OPAQUE_MODE;
  uint32_t TextAlign = 0;
  std::string GraphicKind;     // pictures
  int32_t GraphicWidth = 0, GraphicHeight = 0;
  TCopyMode CopyMode = cmSrcCopy;
  TColor FillColor = clBlack;  // FloodFill, BrushCopy
  TFillStyle FillStyle = fsSurface;

  // "LineTo(10,20)" with the text quoted for text calls: for failure messages.
  std::string ToString() const;
};

class RecordingCanvas : public TCanvas {
 public:
  explicit RecordingCanvas(int32_t ppiX = 600, int32_t ppiY = 600);
  ~RecordingCanvas() override;

  std::vector<TCanvasCall> Calls;
  void Clear() { Calls.clear(); }
  // The logged calls of one kind, in order.
  std::vector<TCanvasCall> CallsOf(TCanvasOp op) const;
  // Every call, one per line.
  std::string Dump() const;

  // The logical font of a live handle (null when unknown or deleted).
  const TLogFont* FontOf(HFONT f) const;
  HFONT SelectedFont() const { return selected_; }
  int LiveFonts() const { return static_cast<int>(fonts_.size()); }
  // The logical font text uses now: the selected one, else the canvas font's.
  TLogFont CurrentLogFont();

  HFONT CreateFont(const TLogFont& lf) override;
  HFONT SelectFont(HFONT f) override;
  void DeleteFont(HFONT f) override;
  TTextMetric GetTextMetrics() override;
  std::vector<uint8_t> FontFamilyCharsets(const std::string& face) override;

  void SetTextColor(TColor c) override;
  TColor GetTextColor() const override { return textColor_; }
  void SetBkMode(TBkMode m) override;
  void SetBkColor(TColor c) override;
  TColor GetBkColor() const override { return bkColor_; }
  void SetTextAlign(uint32_t flags) override;
  uint32_t GetTextAlign() const override { return align_; }

  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  void TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) override;
  TSize TextExtent(std::string_view text) override;

  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) override;
  void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Polygon(const std::vector<TPoint>& pts) override;
  void Polyline(const std::vector<TPoint>& pts) override;
  void FillRect(const TRect& r) override;
  void FrameRect(const TRect& r) override;
  void DrawFocusRect(const TRect& r) override;
  void FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) override;

  void Draw(int32_t x, int32_t y, const TGraphic& g) override;
  void StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode = cmSrcCopy) override;
  void CopyRect(const TRect& dest, TCanvas& src, const TRect& source) override;
  void BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) override;

  int32_t PixelsPerInchX() const override { return ppiX_; }
  int32_t PixelsPerInchY() const override { return ppiY_; }

 private:
  TCanvasCall& Log(TCanvasOp op, std::vector<int32_t> args);

  int32_t ppiX_, ppiY_;
  std::map<HFONT, TLogFont> fonts_;
  HFONT nextHandle_ = 1;
  HFONT selected_ = 0;
  TColor textColor_ = clBlack;
  TColor bkColor_ = clWhite;
  TBkMode bkMode_ = OPAQUE_MODE;
  uint32_t align_ = TA_LEFT | TA_TOP;
};

}  // namespace zefa
