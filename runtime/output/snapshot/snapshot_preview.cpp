/*
 * Shows a report snapshot on screen by playing one page at a time into an off-screen bitmap that
 * the scroll box then displays. Start measures the box, creates the device and bitmap, reads the
 * header, checks the page chain and plays page 1; Hide takes all of it down again. Page steps and
 * refreshes go through PlayPage, which sizes the bitmap from page size, zoom, rulers and shadow,
 * paints the frame and lets the inherited player draw the records on top. Zoom is kept as a
 * percentage, while the fit calculations work with a plain factor until they return.
 */
#include "runtime/output/snapshot/snapshot_preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/painting_canvas.h"
#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/output/devices.h"
#include "runtime/output/output_enums.h"

namespace zefa {

namespace {

// In pixels; the longest ruler tick, 18, has to fit inside it.
constexpr int32_t kRulerSize = 20;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kLightYellow = 0x80FFFF;  // red 255, green 255, blue 128 (BGR)

int32_t RoundPx(double v) { return TBaseReport::Round(v); }

}  // namespace

TFilePreview::TFilePreview(TComponent* AOwner) : TFilePrinter(AOwner) {}

void TFilePreview::afterConstruction() {
  TFilePrinter::afterConstruction();
  FGridPen.SetColor(clBlack);
  FGridPen.SetStyle(psSolid);
}

void TFilePreview::beforeDestruction() {
  // Has to come before the inherited teardown, because Hide still uses the stream and device.
  if (Shown()) Finish();
  TFilePrinter::beforeDestruction();
}

void TFilePreview::SetMonochrome(bool Value) {
  // Monochrome and shadows exclude each other, and SetShadowDepth makes the matching check. A
  // refused value leaves the old setting in place, so the other property must be reset first.
  if (Value && FShadowDepth > 0) {
    platform::Services().MessageBox(platform::MsgKind::Error,
                                    "Monochrome not allowed while shadows are in effect.\rChange ShadowDepth to 0 first",
                                    platform::mbOK, platform::mrOk);
    return;
  }
  FMonochrome = Value;
}

void TFilePreview::SetShadowDepth(int32_t Value) {
  if (Value > 0 && FMonochrome) {
    platform::Services().MessageBox(platform::MsgKind::Error,
                                    "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first",
                                    platform::mbOK, platform::mrOk);
    return;
  }
  FShadowDepth = std::max(0, Value);
}

void TFilePreview::DoPageChange() {
  if (OnPageChange) OnPageChange(this);
}

void TFilePreview::DoZoomChange() {
  if (OnZoomChange) OnZoomChange(this);
}

// ---- Start and finish -------------------------------------------------------------

void TFilePreview::Start() {
  if (Shown()) return;
  if (!ScrollBox) throw EPrintwick("ScrollBox must be assigned for FilePreview component");
  FDevice = Create<TPKRenderDevice>();
  SetLocalDevice(FDevice);
  FJobDateTime = Now();
  DoZoomChange();
  // From here on, an exception or the early return below runs Hide; only a first page that played
  // to its end dismisses the guard.
  TScopeGuard hideUnlessShown([this] { Hide(); });
  TPreviewScrollBox& box = *ScrollBox;
  const int32_t cw = box.ClientWidth(), ch = box.ClientHeight();
  // A range of twice the client size forces the scroll bar to appear, and the client area lost to
  // it is the bar's thickness: a height falling from 600 to 583 gives 17. The range is then set
  // back, so the frame sizes below are measured without bars.
  box.SetHorzRange(cw * 2);
  FHorzBarHeight = std::max(0, ch - box.ClientHeight());
  box.SetHorzRange(cw);
  const int32_t cw2 = box.ClientWidth(), ch2 = box.ClientHeight();
  box.SetVertRange(ch2 * 2);
  FVertBarWidth = std::max(0, cw2 - box.ClientWidth());
  box.SetVertRange(ch2);
  FHorzFrame = std::max(0, box.Width() - box.ClientWidth());
  FVertFrame = std::max(0, box.Height() - box.ClientHeight());

  const int32_t ppi = std::clamp(box.PixelsPerInch(), 24, 1200);
  XDPI = YDPI = ppi;
  // One pixel is enough for now, since PlayPage sets the real size once the page is known.
  FBitmap = std::make_unique<PaintingCanvas>(1, 1, ppi, ppi);
  FDevice->SetCanvas(FBitmap.get());
  PixelOffsetX = PixelOffsetY = 0;

  FHeaderRead = false;
  FPendingOrientation = 2;
  ReadHeader();
  // The player has shown why; with no snapshot there is nothing to show, and
  // the guard takes the preview down again.
  if (!FHeaderRead) return;
  CheckPageChain();
  // The chain check has walked through the page records, so the reader goes back to the first one.
  FReader->Seek(Header().FirstPagePosition);
  FAborted = false;
  FDevice->Printing = true;
  HookFontChange();
  // Set only after the font hook is in place, because Hide takes this flag as the sign that there
  // is a hook to remove.
  FPrinting = true;
  ResetPrintState();
  PlayPage(1);
  hideUnlessShown.Dismiss();
}

void TFilePreview::Hide() {
  if (FPrinting) {
    // An error here must not stop the teardown, which still has to release the stream, device and
    // bitmap.
    try {
      UnhookFontChange();
    } catch (...) {
    }
  }
  FPrinting = false;
  CloseOwnedStream();
  if (FDevice) {
    FDevice->Printing = false;
    // The device holds a plain pointer to the bitmap, so it is detached and freed before the
    // bitmap goes.
    FDevice->SetCanvas(nullptr);
    SetLocalDevice(nullptr);
    FDevice->free();
    FDevice = nullptr;
  }
  FBitmap.reset();
}

void TFilePreview::Finish() {
  if (!Shown()) return;
  Hide();
}

// ---- Zoom ---------------------------------------------------------------------------

void TFilePreview::SetZoomFactor(double Value) {
  // Negative values are requests: -2 fits the width and -1 the whole page, with the border at
  // -1.9. A value that is not finite becomes 100.
  double z;
  if (!std::isfinite(Value)) z = 100;
  else if (Value <= -1.9) z = FitWidthZoom();
  else if (Value < 0) z = FitPageZoom();
  else z = Value;
  // A fit in a box smaller than the margins comes out at 0 or below.
  ZoomPercent = std::clamp(std::isfinite(z) ? z : kMinZoom, kMinZoom, kMaxZoom);
  DoZoomChange();
  // With a handler assigned, redrawing at the new zoom is left to that handler.
  if (!OnZoomChange && Shown()) RefreshPage();
}

void TFilePreview::ZoomInStep() { SetZoomFactor(ZoomFactor() + ZoomInc); }

void TFilePreview::ZoomOutStep() {
  // The result must stay above zero, as a negative one would be taken for a fit request: 20 less
  // 25 would fit the page instead of shrinking it.
  if (ZoomFactor() > ZoomInc) SetZoomFactor(ZoomFactor() - ZoomInc);
}

int32_t TFilePreview::MarginPixels(double Zoom) const {
  // Margins are a share of the page width, the top one included. At 96 dpi an 8.5 inch page is 816
  // pixels, so 2.5 percent gives 20; at zoom 50 a fixed margin stays 20 and a proportional one
  // becomes 10.
  const double p = XDPI * FPageW;
  if (MarginMethod == mmFixed) return RoundPx(p * MarginPercent / 100);
  return RoundPx(p * MarginPercent / 100 * Zoom / 100);
}

double TFilePreview::FitWidthZoom() {
  CheckPrinting();
  TPreviewScrollBox& box = *ScrollBox;
  const double s = FShadowDepth, L = FLeftRuler, T = FTopRuler;
  const double B = box.Width() - s - L;
  const double F = FHorzFrame, G = FVertFrame, V = FVertBarWidth;
  const double m = MarginPercent;
  const double P = XDPI * FPageW;
  double z, f;
  if (MarginMethod == mmFixed) {
    f = RoundPx(P * m / 100);
    z = (B - (F + 2 * f)) / P;
  } else {
    // Both side margins grow with the zoom, so the page takes P * (1 + m / 50) pixels per unit of
    // zoom. With P 816 and m 2.5 that is 856.8, and 857 free pixels give a factor of about 1.
    z = (B - F) / (P * (m / 50 + 1));
    f = RoundPx(P * m / 100 * z);
  }
  // If the page at this zoom is too tall for the box, a vertical bar will appear, so the width is
  // fitted again without the bar's share.
  if (box.Height() - s - T - G < z * YDPI * FPageH + 2 * f) {
    if (MarginMethod == mmFixed) z = (B - (F + 2 * f + V)) / P;
    else z = (B - F - V) / (P * (m / 50 + 1));
  }
  return z * 100;
}

double TFilePreview::FitPageZoom() {
  CheckPrinting();
  TPreviewScrollBox& box = *ScrollBox;
  const double s = FShadowDepth;
  const double A = box.Width() - s - FLeftRuler - 4, C = box.Height() - s - FTopRuler - 4;
  const double P = XDPI * FPageW, Q = YDPI * FPageH;
  const double m = MarginPercent;
  double zx, zy;
  if (MarginMethod == mmFixed) {
    const double e = 2.0 * RoundPx(P * m / 100);
    zx = (A - e) / P;
    zy = (C - e) / Q;
  } else {
    zx = A / (P * (m / 50 + 1));
    // The height term adds P, not Q, for the margins because MarginPixels derives them from the
    // page width.
    zy = C / (Q + P * m / 50);
  }
  return std::min(zx, zy) * 100;
}

// ---- Pages -------------------------------------------------------------------------

void TFilePreview::ShowNextPage() {
  if (Shown() && HasNextPage()) PlayPage(CurrentPage() + PageInc);
}

void TFilePreview::ShowPreviousPage() {
  // Stepping back by more than the pages available stops at the first: page 2 with a step of 4
  // gives 1.
  if (Shown() && HasPreviousPage()) PlayPage(std::max(1, CurrentPage() - PageInc));
}

void TFilePreview::RefreshPage() {
  if (Shown()) PlayPage(CurrentPage());
}

void TFilePreview::Fill(TColor Pen, TColor Brush, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  // Sets every pen and brush property it relies on, since a played page can leave others behind.
  // They stay selected afterwards, which PaintFrame uses with an empty rectangle.
  TCanvas& c = *FBitmap;
  c.Pen().SetColor(Pen);
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  c.Pen().SetWidth(1);
  c.Brush().SetBitmap(nullptr);
  c.Brush().SetColor(Brush);
  c.Brush().SetStyle(bsSolid);
  c.Rectangle(X1, Y1, X2, Y2);
}

void TFilePreview::PlayPage(int32_t PageNo) {
  if (!Shown()) return;
  if (FMonochrome) FShadowDepth = 0;
  const bool vert = RulerType == rtVertCm || RulerType == rtBothCm || RulerType == rtVertIn || RulerType == rtBothIn;
  const bool horz = RulerType == rtHorizCm || RulerType == rtBothCm || RulerType == rtHorizIn || RulerType == rtBothIn;
  FLeftRuler = vert ? kRulerSize : 0;
  FTopRuler = horz ? kRulerSize : 0;
  PixelOffsetX = FLeftRuler;
  PixelOffsetY = FTopRuler;
  TBusyCursor cursor;
  TScopeGuard freePageState([this] {
    FreeFontCache();
    FreeLineLists();
  });
  // The page is located before anything is measured, because each page can have its own size.
  GotoPageRecord(PageNo);
  DoPageChange();
  TPreviewScrollBox& box = *ScrollBox;
  // The scroll position is zeroed while image and ranges change, then restored last, so a refresh
  // keeps the reader's place.
  const int32_t hpos = box.HorzPosition(), vpos = box.VertPosition();
  box.SetHorzPosition(0);
  box.SetVertPosition(0);
  const double zoom = ZoomPercent;
  const int32_t margin = MarginPixels(zoom);
  // Computed in 64 bits so that the product can be compared without overflow: 200 inches at 1200
  // dpi is 240000 pixels a side, whose square is far beyond 32 bits.
  const int64_t W = int64_t{RoundPx(XDPI * FPageW * zoom / 100)} + FShadowDepth + FLeftRuler;
  const int64_t H = int64_t{RoundPx(YDPI * FPageH * zoom / 100)} + FShadowDepth + FTopRuler;
  if (W <= 0 || H <= 0 || W * H > kMaxBitmapPixels) RaiseError(Trans("The page is too large to be shown."));
  FBitmap->SetPageSize(static_cast<int32_t>(W), static_cast<int32_t>(H));
  PaintFrame(static_cast<int32_t>(W), static_cast<int32_t>(H));
  TFilePrinter::PlayPage(CurrentPage());
  box.ShowPage(*FBitmap, margin, margin, FMonochrome);
  box.SetHorzRange(static_cast<int32_t>(W) + 2 * margin);
  box.SetVertRange(static_cast<int32_t>(H) + 2 * margin);
  box.SetHorzPosition(hpos);
  box.SetVertPosition(vpos);
}

void TFilePreview::PaintFrame(int32_t W, int32_t H) {
  const int32_t s = FShadowDepth, L = FLeftRuler, T = FTopRuler;
  const TColor back = ScrollBox->Color();
  // Later fills cover earlier ones, so the order matters. With shadow 5 and both rulers, the top
  // right notch is first background down to 25, then black from 5 to 25 to give the ruler its own
  // shadow.
  Fill(back, back, 0, H - s, s + L, H);
  Fill(clBlack, clBlack, W - s, s + T, W, H);
  Fill(back, back, W - s, 0, W, s + T);
  Fill(clBlack, clBlack, s + L, H - s, W, H);
  if (L > 0 && T > 0) Fill(kSilver, kSilver, 0, 0, L, T);
  if (T > 0) Fill(clBlack, clBlack, W - s, s, W, T + s);
  if (L > 0) Fill(clBlack, clBlack, s, H - s, L + s, H);
  if (L > 0) Fill(clBlack, kLightYellow, 0, T, L + 1, H - s);
  if (T > 0) Fill(clBlack, kLightYellow, L, 0, W - s, T + 1);
  if (RulerType != rtNone) PaintRulers(W, H);
  Fill(clBlack, clWhite, L, T, W - s, H - s);
  PaintGrid(W, H);
  // The records start from the report's own pen and brush.
  Fill(clBlack, clWhite, L, T, L, T);
  FBitmap->Brush().SetStyle(bsClear);
}

void TFilePreview::PaintRulers(int32_t W, int32_t H) {
  TCanvas& c = *FBitmap;
  const int32_t s = FShadowDepth, L = FLeftRuler, T = FTopRuler;
  const bool cm = RulerType == rtHorizCm || RulerType == rtVertCm || RulerType == rtBothCm;
  // Ticks are millimetres or eighths of an inch, so a numbered one comes every 10 or 8.
  const int every = cm ? 10 : 8;
  c.Pen().SetColor(clBlack);
  c.Pen().SetWidth(1);
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  c.Font().SetPixelsPerInch(YDPI);
  c.Font().SetName("Arial");
  c.Font().SetSize(7);
  c.Font().SetColor(clBlack);
  c.Font().SetStyle(0);
  c.SetBkMode(TRANSPARENT_MODE);
  auto length = [&](int k) {
    if (k % every == 0) return 18;
    if (cm) return k % 5 == 0 ? 15 : 5;
    return k % 4 == 0 ? 15 : (k % 2 == 0 ? 10 : 5);
  };
  auto number = [&](int k) { return std::to_string(k / every).substr(0, 3); };
  // Every tick lies inside the sheet, so the walk ends at its far edge; the
  // sheet is at least a few pixels (zoom 10 or more of a sane page).
  if (T > 0) {
    const double sheet = W - s - L;
    const double step = sheet / FPageW / (cm ? 25.4 : 8);
    for (int k = 1; step > 0; ++k) {
      // Rounding the product, not the step, keeps errors from adding up. An 816 pixel sheet of 8.5
      // inches has a step of 12, so tick 8 lies 96 pixels in and is numbered 1.
      const int32_t x = L + RoundPx(k * step);
      if (x > W - s - 1) break;
      const int len = length(k);
      c.MoveTo(x, T);
      c.LineTo(x, T - len + 1);
      if (k % every == 0) {
        c.SetTextAlign(TA_RIGHT | TA_TOP);
        c.TextOut(x - 1, 0, number(k));
      }
    }
  }
  if (L > 0) {
    const double sheet = H - s - T;
    const double step = sheet / FPageH / (cm ? 25.4 : 8);
    for (int k = 1; step > 0; ++k) {
      const int32_t y = T + RoundPx(k * step);
      if (y > H - s - 1) break;
      const int len = length(k);
      c.MoveTo(L, y);
      c.LineTo(L - len + 1, y);
      if (k % every == 0) {
        c.SetTextAlign(TA_LEFT | TA_BOTTOM);
        c.TextOut(2, y - 1, number(k));
      }
    }
  }
}

void TFilePreview::PaintGrid(int32_t W, int32_t H) {
  TCanvas& c = *FBitmap;
  const int32_t s = FShadowDepth, L = FLeftRuler, T = FTopRuler;
  TPen saved;
  // The grid pen is only borrowed; the previous one is put back at the end.
  saved.Assign(c.Pen());
  c.Pen().Assign(FGridPen);
  const double zoom = ZoomPercent;
  if (GridHoriz > 0 && std::isfinite(GridHoriz)) {
    const double step = YDPI * GridHoriz * zoom / 100;
    // Lines less than a pixel apart are not drawn, which also bounds the loop. A spacing of 0.5
    // inch at 96 dpi and zoom 50 gives a step of 24.
    for (int k = 1; step >= 1; ++k) {
      const int32_t y = RoundPx(T + k * step);
      if (y >= H - s) break;
      c.MoveTo(L + 1, y);
      c.LineTo(W - s - 1, y);
    }
  }
  if (GridVert > 0 && std::isfinite(GridVert)) {
    const double step = XDPI * GridVert * zoom / 100;
    for (int k = 1; step >= 1; ++k) {
      const int32_t x = RoundPx(L + k * step);
      if (x >= W - s) break;
      c.MoveTo(x, T + 1);
      c.LineTo(x, H - s - 1);
    }
  }
  c.Pen().Assign(saved);
}

}  // namespace zefa
