/*
 * Backs reports that have no device of their own with a device object and a canvas that puts
 * nothing on paper. Both are made lazily: the first GlobalDevice call creates the device, the
 * first GetCanvas call its canvas, and later calls return the same objects. The canvas still
 * remembers colours, alignment, selected font and pen position, so code that saves and restores
 * them reads back what it set. A job only switches the Printing and Aborted flags; the canvas
 * state carries over to the next one.
 */
#include "runtime/output/shared_device.h"

#include <utility>

namespace zefa {

namespace {

// Stands where a printer's context would be: answers neutral metrics and
// drops every drawing call.
class NullCanvas : public TCanvas {
 public:
  // Handles count up from 1 and are not reused after a delete, so 0 is left to mean no font.
  HFONT CreateFont(const TLogFont&) override { return ++lastFont_; }
  HFONT SelectFont(HFONT f) override { return std::exchange(selected_, f); }
  // Clears a selected handle so that the next SelectFont does not return one already deleted.
  void DeleteFont(HFONT f) override {
    if (selected_ == f) selected_ = 0;
  }
  TTextMetric GetTextMetrics() override { return {}; }
  std::vector<uint8_t> FontFamilyCharsets(const std::string&) override { return {}; }
  void SetTextColor(TColor c) override { textColor_ = c; }
  TColor GetTextColor() const override { return textColor_; }
  void SetBkMode(TBkMode) override {}
  void SetBkColor(TColor c) override { bkColor_ = c; }
  TColor GetBkColor() const override { return bkColor_; }
  void SetTextAlign(uint32_t flags) override { align_ = flags; }
  uint32_t GetTextAlign() const override { return align_; }
  void TextOut(int32_t, int32_t, std::string_view) override {}
  void TextRect(const TRect&, int32_t, int32_t, std::string_view) override {}
  TSize TextExtent(std::string_view) override { return {}; }
  void MoveTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
  // The position moves to the line's end although nothing is drawn, so chained calls continue from
  // there.
  void LineTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Chord(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Pie(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Polygon(const std::vector<TPoint>&) override {}
  void Polyline(const std::vector<TPoint>&) override {}
  void FillRect(const TRect&) override {}
  void FrameRect(const TRect&) override {}
  void DrawFocusRect(const TRect&) override {}
  void FloodFill(int32_t, int32_t, TColor, TFillStyle) override {}
  void Draw(int32_t, int32_t, const TGraphic&) override {}
  void StretchDraw(const TRect&, const TGraphic&, TCopyMode) override {}
  void CopyRect(const TRect&, TCanvas&, const TRect&) override {}
  void BrushCopy(const TRect&, const TBitmap&, const TRect&, TColor) override {}
  // Agrees with the device's XDPI: two inches are 200 pixels by either.
  int32_t PixelsPerInchX() const override { return 100; }
  int32_t PixelsPerInchY() const override { return 100; }

 private:
  HFONT lastFont_ = 0, selected_ = 0;
  TColor textColor_ = clBlack, bkColor_ = clWhite;
  uint32_t align_ = 0;
};

// Static destruction does not free a raw pointer; FinalizePKDeviceUnit has to.
TPKSharedDevice* gGlobalDevice = nullptr;

}  // namespace

TPKSharedDevice::TPKSharedDevice() {
  FPageWidth = 0;
  FPageHeight = 0;
}

TPKSharedDevice::~TPKSharedDevice() = default;

// The device keeps ownership; the pointer is valid only while the device lives.
TCanvas* TPKSharedDevice::GetCanvas() {
  if (!canvas_) canvas_ = std::make_unique<NullCanvas>();
  return canvas_.get();
}

void TPKSharedDevice::BeginDoc() {
  Printing = true;
  Aborted = false;
}

void TPKSharedDevice::EndDoc() {
  Printing = false;
  Aborted = false;
}

void TPKSharedDevice::AbortDoc() {
  Aborted = true;
  EndDoc();
}

TPKSharedDevice& GlobalDevice() {
  if (!gGlobalDevice) gGlobalDevice = Create<TPKSharedDevice>();
  return *gGlobalDevice;
}

// Resetting the pointer lets a later GlobalDevice call build a new device, but references taken
// earlier are dead.
void FinalizePKDeviceUnit() { FreeAndNil(gGlobalDevice); }

}  // namespace zefa
