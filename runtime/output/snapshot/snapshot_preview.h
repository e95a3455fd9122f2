// TFilePreview shows one page of a snapshot at a time: it paints the zoomed
// page into a bitmap (background, drop shadow, rulers, white sheet, grid,
// then the page's records played by TFilePrinter onto a render device whose
// canvas is that bitmap) and hands the bitmap to a scroll box. The scroll box
// is the small interface below, so the engine knows no widgets: the forms
// give it a QScrollArea adapter, tests a fake.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/graphics.h"
#include "runtime/output/snapshot/snapshot_player.h"

namespace zefa {

class PaintingCanvas;
class TPKRenderDevice;

class TPreviewScrollBox {
 public:
  virtual ~TPreviewScrollBox() = default;
  // Outer size and the client area inside frame and scroll bars, in pixels.
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  virtual int32_t ClientWidth() = 0;
  virtual int32_t ClientHeight() = 0;
  // Scroll ranges (the scrolled content's size) and positions.
  virtual void SetHorzRange(int32_t Range) = 0;
  virtual void SetVertRange(int32_t Range) = 0;
  virtual int32_t HorzPosition() = 0;
  virtual int32_t VertPosition() = 0;
  virtual void SetHorzPosition(int32_t Value) = 0;
  virtual void SetVertPosition(int32_t Value) = 0;
  virtual TColor Color() = 0;
  virtual int32_t PixelsPerInch() { return 96; }
  // Shows Page's image at (Left, Top) with its size; Monochrome asks for it
  // in black and white.
  virtual void ShowPage(PaintingCanvas& Page, int32_t Left, int32_t Top, bool Monochrome) = 0;
};

class TFilePreview : public TFilePrinter {
 public:
  explicit TFilePreview(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  // ---- Published -------------------------------------------------------------
  // Not owned. A box that goes away must be taken out first (SetScrollBox(nullptr)).
  TPreviewScrollBox* ScrollBox = nullptr;
  int32_t ZoomInc = 10;
  double ZoomFactor() const { return ZoomPercent; }
  void SetZoomFactor(double Value);
  bool Monochrome() const { return FMonochrome; }
  void SetMonochrome(bool Value);
  TMarginMethod MarginMethod = mmFixed;
  double MarginPercent = 0;
  TRulerType RulerType = rtNone;
  TPen& GridPen() { return FGridPen; }
  void SetGridPen(const TPen& Value) { FGridPen.Assign(Value); }
  double GridHoriz = 0;
  double GridVert = 0;
  int32_t ShadowDepth() const { return FShadowDepth; }
  void SetShadowDepth(int32_t Value);
  int32_t PageInc = 1;
  TNotifyEvent OnZoomChange;
  TNotifyEvent OnPageChange;

  // ---- Showing ---------------------------------------------------------------
  uint8_t OutputKind() override { return okPreview; }
  void Start() override;
  void Finish() override;
  void Execute() override { Start(); }
  void PlayPage(int32_t PageNo) override;
  virtual void DoPageChange();
  virtual void DoZoomChange();

  void ShowNextPage();
  void ShowPreviousPage();
  void RefreshPage();
  void ZoomInStep();
  void ZoomOutStep();
  double FitWidthZoom();
  double FitPageZoom();

  bool Shown() const { return FPrinting; }
  // The page bitmap while shown (null before the first page).
  PaintingCanvas* PageBitmap() const { return FBitmap.get(); }

  static constexpr double kMinZoom = 10, kMaxZoom = 200;
  // Largest page bitmap, in pixels (1 GiB at 32 bits would stall the screen
  // long before it was drawn); a bigger page is refused with an error.
  static constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

 private:
  void PaintFrame(int32_t W, int32_t H);
  void PaintRulers(int32_t W, int32_t H);
  void PaintGrid(int32_t W, int32_t H);
  void Fill(TColor Pen, TColor Brush, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  int32_t MarginPixels(double Zoom) const;
  void Hide();

  bool FMonochrome = false;
  int32_t FShadowDepth = 0;
  TPen FGridPen;
  TPKRenderDevice* FDevice = nullptr;
  std::unique_ptr<PaintingCanvas> FBitmap;
  int32_t FHorzBarHeight = 0, FVertBarWidth = 0, FHorzFrame = 0, FVertFrame = 0;
  int32_t FLeftRuler = 0, FTopRuler = 0;
};

}  // namespace zefa
