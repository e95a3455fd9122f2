/*
 * Keeps a page size in device pixels and gives the render device a canvas to draw and measure on.
 * SetPaperSize changes only the stored size; GetCanvas, which TextWidth also goes through, brings
 * the device's own page up to it. A caller's canvas replaces that page until SetCanvas gets null.
 */
#include "runtime/output/devices.h"

#include <cmath>

#include "platform/painting_canvas.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/output/font_handlers.h"

namespace zefa {

namespace {

// Pixels from a length in inches at dpi, half to even, saturating.
int32_t DevicePixels(double inches, int32_t dpi) {
  // 8.5 inches at 300 dpi give 2550. The range checks must precede the cast, which is undefined
  // for a double outside int32_t.
  const double v = inches * dpi;
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

TPKBaseDevice::TPKBaseDevice() { InitPageSize(); }

void TPKBaseDevice::InitPageSize() {
  FPageWidth = DevicePixels(8.5, XDPI());
  FPageHeight = DevicePixels(11, YDPI());
}

bool TPKBaseDevice::SetPaperSize(int32_t PaperSize, int32_t Width, int32_t Height) {
  // Width and Height are in tenths of a millimetre and win over PaperSize only when both are
  // nonzero: 2100 at 300 dpi gives 2480 pixels.
  if (Width != 0 && Height != 0) {
    FPageWidth = DevicePixels(Width / 254.0, XDPI());
    FPageHeight = DevicePixels(Height / 254.0, YDPI());
  } else if (const TPaperSizeName* row = FindPaperSize(PaperSize)) {
    FPageWidth = DevicePixels(row->Width, XDPI());
    FPageHeight = DevicePixels(row->Height, YDPI());
  } else {
    FPageWidth = DevicePixels(8.5, XDPI());
    FPageHeight = DevicePixels(11, YDPI());
  }
  return true;
}

// ---- Render device ----------------------------------------------------------------

TPKRenderDevice::TPKRenderDevice() {
  // The base constructor sized the page at its own resolution.
  InitPageSize();
  Printing = true;
  ownCanvas_ = std::make_unique<PaintingCanvas>(FPageWidth, FPageHeight, XDPI(), YDPI());
  canvas_ = ownCanvas_.get();
}

TPKRenderDevice::~TPKRenderDevice() = default;

TCanvas* TPKRenderDevice::GetCanvas() {
  // The own page follows the paper size; its bitmap is made only when drawn on.
  if (ownCanvas_ && canvas_ == ownCanvas_.get()) {
    auto* own = static_cast<PaintingCanvas*>(ownCanvas_.get());
    if (own->PageWidth() != FPageWidth || own->PageHeight() != FPageHeight) own->SetPageSize(FPageWidth, FPageHeight);
  }
  return canvas_;
}

int32_t TPKRenderDevice::TextWidth(const std::string& Text) {
  if (Text.empty()) return 0;
  return FontManager().TextWidth(GetCanvas()->Font(), Text);
}

void TPKRenderDevice::SetCanvas(TCanvas* ACanvas) {
  if (ACanvas) {
    // Without this return, passing the device's own page would destroy it below while canvas_
    // still pointed to it.
    if (ACanvas == canvas_) return;
    // Only the pointer is kept: the caller owns the canvas and must keep it alive while it is set.
    canvas_ = ACanvas;
    ownCanvas_.reset();
    return;
  }
  if (ownCanvas_) return;
  ownCanvas_ = std::make_unique<PaintingCanvas>(FPageWidth, FPageHeight, XDPI(), YDPI());
  canvas_ = ownCanvas_.get();
}

}  // namespace zefa
