// A canvas that paints with QPainter on a QImage, keeping the device-context
// conventions the engine's arithmetic assumes: shapes exclude their right and
// bottom edge, a line leaves out its last pixel, text is placed by the
// alignment flags with an optional opaque cell, glyphs sit at the advances
// the font service measures (kerning off), rotation follows the escapement.
//
// An own page is allocated only when something draws on it, never for
// measuring, so a measuring device costs no page bitmap.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "platform/canvas.h"

class QPainter;

namespace zefa {

class TMeasuredFont;

class PaintingCanvas : public TCanvas {
 public:
  // An own white page of width x height pixels.
  PaintingCanvas(int32_t width, int32_t height, int32_t ppiX = 600, int32_t ppiY = 600);
  // Paints on target (not owned; it must outlive the canvas).
  PaintingCanvas(QImage* target, int32_t ppiX, int32_t ppiY);
  ~PaintingCanvas() override;

  // Paints through painter (not owned, active, set up for a printer page of
  // PageWidth x PageHeight device pixels) instead of an image; null paints
  // nothing until the next page's painter is given. Raster-only operations
  // (focus rectangles, flood fill, pen modes) are left out on such a device.
  void UsePainter(QPainter* painter);
  // A new own page size; drops the own page (a given target stays).
  void SetPageSize(int32_t width, int32_t height);
  int32_t PageWidth() const { return width_; }
  int32_t PageHeight() const { return height_; }
  // True once the surface exists (an own page that was drawn on, or a target).
  bool Allocated() const { return image_ != nullptr; }
  // The surface, allocating an own page if need be: null for an empty page
  // or one beyond kMaxPagePixels (nothing is drawn on such a page).
  QImage* Image();
  static constexpr int64_t kMaxPagePixels = int64_t{1} << 28;  // 1 GiB at 32 bits per pixel
  const QImage* Surface() const override { return image_; }
  // Paints the whole surface white again (nothing to do before it exists).
  void ClearPage();
  // The own page, leaving the canvas without one (a blank page when nothing
  // was drawn); a copy of the target for a canvas on a given image.
  QImage TakeImage();

  HFONT CreateFont(const TLogFont& lf) override;
  HFONT SelectFont(HFONT f) override;
  void DeleteFont(HFONT f) override;
  TTextMetric GetTextMetrics() override;
  std::vector<uint8_t> FontFamilyCharsets(const std::string& face) override;

  void SetTextColor(TColor c) override { textColor_ = c; }
  TColor GetTextColor() const override { return textColor_; }
  void SetBkMode(TBkMode m) override { bkMode_ = m; }
  void SetBkColor(TColor c) override { bkColor_ = c; }
  TColor GetBkColor() const override { return bkColor_; }
  void SetTextAlign(uint32_t flags) override { align_ = flags; }
  uint32_t GetTextAlign() const override { return align_; }

  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  void TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) override;
  TSize TextExtent(std::string_view text) override;

  void MoveTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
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
  enum class ArcKind { Arc, Chord, Pie };
  TLogFont CurrentLogFont();
  // Runs paint with a painter set up for shapes (pen, brush, background, and
  // the pen mode when the pen is used); nothing when the surface cannot be made.
  template <class F>
  void Paint(bool usePen, bool useBrush, F&& paint);
  // Runs paint with a painter on the surface: the given one (state saved and
  // restored around it) or a new one on the image; nothing without either.
  template <class F>
  void WithPainter(F&& paint);
  bool RasterOps() const;
  void DrawArc(ArcKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  void DrawText(const TRect* clip, int32_t x, int32_t y, std::string_view text);

  int32_t width_ = 0, height_ = 0;
  int32_t ppiX_, ppiY_;
  std::unique_ptr<QImage> own_;
  QImage* image_ = nullptr;
  std::map<HFONT, TLogFont> fonts_;
  HFONT nextHandle_ = 1;
  HFONT selected_ = 0;
  // The selected font as measured, while it stays selected and alive.
  HFONT measuredHandle_ = 0;
  std::shared_ptr<TMeasuredFont> measured_;
  TColor textColor_ = clBlack;
  TColor bkColor_ = clWhite;
  TBkMode bkMode_ = OPAQUE_MODE;
  uint32_t align_ = TA_LEFT | TA_TOP;
  bool painterMode_ = false;
  QPainter* painter_ = nullptr;
};

}  // namespace zefa
