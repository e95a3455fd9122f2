/*
 * Turns device-context style drawing calls into QPainter work on a QImage or on a painter handed
 * in from outside. Shapes, fills and pictures go through Paint, which sets pen, brush and pen
 * mode; text goes straight to WithPainter, so pen modes do not touch it. WithPainter picks the
 * surface, and Image() creates an own white page at the first drawing that needs it. Focus
 * rectangles and flood fills change pixels directly and so need an image. Measuring uses only
 * fonts and resolution, and keeps the last measured selected font for the next call.
 */
#include "platform/painting_canvas.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>
#include <cmath>
#include <numbers>

#include "platform/canvas_fonts.h"
#include "platform/font_service.h"
#include "platform/utf8.h"

namespace zefa {

namespace {

QColor ToQColor(TColor c) {
  const uint32_t rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Corners in any order to a rectangle whose right and bottom are exclusive.
TRect Normal(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The outline rectangle of a shape: the pen runs along its edge pixels, so
// the figure covers left..right-1 and top..bottom-1.
QRect Outline(const TRect& r) { return QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1); }

// Black, white and copy modes fall to the default and paint normally; for the first two ModeColor
// supplies the forced colour. pmNop does not get this far, since Paint returns on it.
QPainter::CompositionMode RasterOp(TPenMode m) {
  switch (m) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The colour a pen or brush paints with under a pen mode that forces one.
QColor ModeColor(TPenMode m, TColor c) {
  if (m == pmBlack) return Qt::black;
  if (m == pmWhite) return Qt::white;
  return ToQColor(c);
}

}  // namespace

// Negative sizes become 0 and resolutions that are not positive become 96. No page is allocated
// here; an empty size makes Image() return null, so drawing does nothing.
PaintingCanvas::PaintingCanvas(int32_t width, int32_t height, int32_t ppiX, int32_t ppiY)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), ppiX_(ppiX > 0 ? ppiX : 96), ppiY_(ppiY > 0 ? ppiY : 96) {
  Font().SetPixelsPerInch(ppiY_);
  Font().SetSize(10);
}

// A null target leaves the size at 0 x 0, so nothing is drawn unless SetPageSize later gives the
// canvas a page of its own.
PaintingCanvas::PaintingCanvas(QImage* target, int32_t ppiX, int32_t ppiY)
    : ppiX_(ppiX > 0 ? ppiX : 96), ppiY_(ppiY > 0 ? ppiY : 96), image_(target) {
  if (target) {
    width_ = target->width();
    height_ = target->height();
  }
  Font().SetPixelsPerInch(ppiY_);
  Font().SetSize(10);
}

PaintingCanvas::~PaintingCanvas() = default;

void PaintingCanvas::SetPageSize(int32_t width, int32_t height) {
  // A surface without own_ is a given target, whose size is fixed by its owner.
  if (image_ && !own_) return;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // image_ points into own_, so both are cleared together. What was drawn is lost, and the next
  // drawing allocates a white page of the new size.
  own_.reset();
  image_ = nullptr;
}

void PaintingCanvas::UsePainter(QPainter* painter) {
  // The switch is one way: even a null painter keeps the canvas in painter mode, so Image()
  // returns null from here on.
  painterMode_ = true;
  painter_ = painter;
}

template <class F>
void PaintingCanvas::WithPainter(F&& paint) {
  if (painterMode_) {
    if (!painter_ || !painter_->isActive()) return;
    // The caller's painter must come back with its own pen, clip, transform and composition mode,
    // all of which the callbacks change.
    painter_->save();
    paint(*painter_);
    painter_->restore();
    return;
  }
  QImage* img = Image();
  if (!img) return;
  // The painter ends with this scope, because an image can have only one active painter at a time.
  // For the same reason a paint callback must not call another drawing method of this canvas.
  QPainter p(img);
  paint(p);
}

bool PaintingCanvas::RasterOps() const {
  if (!painterMode_) return true;
  return painter_ && painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

QImage* PaintingCanvas::Image() {
  if (painterMode_) return nullptr;
  if (image_) return image_;
  if (width_ <= 0 || height_ <= 0) return nullptr;
  // The sides are checked first, then the area in 64 bits: 20000 x 20000 is 400,000,000 pixels,
  // above 2^28 = 268,435,456, so such a page is refused.
  if (width_ > kMaxImageSide || height_ > kMaxImageSide || int64_t{width_} * height_ > kMaxPagePixels) return nullptr;
  own_ = std::make_unique<QImage>(width_, height_, QImage::Format_RGB32);
  // A failed allocation leaves image_ null, so Allocated() stays false and the next drawing tries
  // again.
  if (own_->isNull()) {
    own_.reset();
    return nullptr;
  }
  own_->fill(Qt::white);
  image_ = own_.get();
  return image_;
}

void PaintingCanvas::ClearPage() {
  if (image_) image_->fill(Qt::white);
}

QImage PaintingCanvas::TakeImage() {
  if (own_) {
    // The pixels are moved out, not copied. Clearing image_ keeps it from pointing at the page
    // given away, and later drawing starts on a fresh white page.
    QImage out = std::move(*own_);
    own_.reset();
    image_ = nullptr;
    return out;
  }
  if (image_) return image_->copy();
  if (width_ <= 0 || height_ <= 0) return QImage();
  QImage blank(width_, height_, QImage::Format_RGB32);
  blank.fill(Qt::white);
  return blank;
}

// ---- Fonts --------------------------------------------------------------------

HFONT PaintingCanvas::CreateFont(const TLogFont& lf) {
  // Handles start at 1 and count upwards, which leaves 0 free to mean that no created font is
  // selected and Font() applies.
  const HFONT h = nextHandle_++;
  fonts_[h] = lf;
  if (h == measuredHandle_) measured_.reset();
  return h;
}

// An unknown handle selects 0. The former handle is returned so that the caller can select it
// again afterwards. The measured font is kept across a switch, because TextExtent compares handles
// before using it.
HFONT PaintingCanvas::SelectFont(HFONT f) {
  const HFONT old = selected_;
  selected_ = fonts_.count(f) ? f : 0;
  return old;
}

void PaintingCanvas::DeleteFont(HFONT f) {
  fonts_.erase(f);
  // Deleting the selected font falls back to Font() and forgets its measurement, so no stale
  // widths are returned.
  if (selected_ == f) selected_ = 0;
  if (measuredHandle_ == f) measured_.reset();
}

TLogFont PaintingCanvas::CurrentLogFont() {
  auto it = fonts_.find(selected_);
  return it != fonts_.end() ? it->second : LogFontOf(Font());
}

TTextMetric PaintingCanvas::GetTextMetrics() { return TextMetricOf(CurrentLogFont(), ppiY_); }

std::vector<uint8_t> PaintingCanvas::FontFamilyCharsets(const std::string& face) { return FamilyCharsets(face); }

// Every text a report measures comes here: the selected font is measured
// where it is kept, not copied first.
TSize PaintingCanvas::TextExtent(std::string_view text) {
  if (measured_ && measuredHandle_ == selected_) return TextExtentOf(*measured_, text);
  auto it = fonts_.find(selected_);
  // Font() is measured anew on each call, since its properties can change without a new handle to
  // show it. Only fonts made by CreateFont are kept in measured_.
  if (it == fonts_.end()) return TextExtentOf(LogFontOf(Font()), ppiY_, text);
  measured_ = MeasuredFontOf(it->second, ppiY_);
  measuredHandle_ = selected_;
  return TextExtentOf(*measured_, text);
}

// ---- Painting -----------------------------------------------------------------

template <class F>
void PaintingCanvas::Paint(bool usePen, bool useBrush, F&& paint) {
  // The pen mode governs lines and shapes; fills, frames and pictures copy.
  TPenMode mode = usePen ? Pen().Mode() : pmCopy;
  // Returning before WithPainter also avoids allocating a page for a pen that draws nothing.
  if (mode == pmNop) return;
  // Black and white survive without raster operations because they need only a different colour. A
  // pmXor line on such a device is drawn plainly in the pen's colour.
  if (!RasterOps() && mode != pmBlack && mode != pmWhite) mode = pmCopy;
  WithPainter([&](QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  if (RasterOps()) p.setCompositionMode(RasterOp(mode));
  // With a hatched brush, opaque mode paints the space between the hatch lines in this colour;
  // transparent mode leaves the page showing there.
  p.setBackground(ToQColor(bkColor_));
  p.setBackgroundMode(bkMode_ == OPAQUE_MODE ? Qt::OpaqueMode : Qt::TransparentMode);
  if (usePen && Pen().Style() != psClear) {
    // Width 0 would select Qt's cosmetic pen, which ignores the painter's scale, so the least
    // width is 1.
    const int32_t w = std::max(Pen().Width(), 1);
    QPen pen(ModeColor(mode, Pen().Color()), w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Styled pens draw as dashes only when one pixel wide; wider ones are solid.
    if (w == 1) {
      // Pattern lengths alternate drawn and skipped, in units of the pen width, here one pixel.
      // {9, 6, 3, 6} draws 9, skips 6, draws 3, skips 6, and repeats after 24 pixels.
      switch (Pen().Style()) {
        case psDash: pen.setDashPattern({18, 6}); break;
        case psDot: pen.setDashPattern({3, 3}); break;
        case psDashDot: pen.setDashPattern({9, 6, 3, 6}); break;
        case psDashDotDot: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
      }
      // Round caps would lengthen each dash into its gaps, and LineTo relies on flat ones for the
      // missing last pixel.
      pen.setCapStyle(Qt::FlatCap);
    }
    p.setPen(pen);
  } else {
    // Set explicitly, since a painter given from outside may arrive with a pen of its own.
    p.setPen(Qt::NoPen);
  }
  if (useBrush && Brush().Style() != bsClear) {
    QBrush b;
    // A bitmap pattern takes precedence over the brush's colour and hatch, and a forced black or
    // white does not change it. A bitmap without an image falls through to the colour.
    if (const TBitmap* pattern = Brush().Bitmap(); pattern && pattern->Image()) {
      b = QBrush(*pattern->Image());
    } else {
      // Indexed by the numeric brush style, so the order must match that enum; the mask keeps the
      // index within the eight entries.
      static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                              Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      b = QBrush(ModeColor(mode, Brush().Color()), styles[Brush().Style() & 7]);
    }
    p.setBrush(b);
  } else {
    p.setBrush(Qt::NoBrush);
  }
  paint(p);
  });
}

void PaintingCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = penPos_;
  // The position moves even when nothing gets drawn, so a following LineTo starts from the right
  // place. A line of no length is left out: its only pixel would be the excluded last one.
  penPos_ = {x, y};
  if (from.X == x && from.Y == y) return;
  // A one-pixel pen has flat caps, with which the raster engine leaves out
  // the last pixel of a line, as the device-context convention wants.
  Paint(true, false, [&](QPainter& p) { p.drawLine(QPoint(from.X, from.Y), QPoint(x, y)); });
}

void PaintingCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TRect r = Normal(x1, y1, x2, y2);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  Paint(true, true, [&](QPainter& p) {
    QRect q = Outline(r);
    // An inside-frame pen keeps its whole width within the rectangle.
    if (Pen().Style() == psInsideFrame && Pen().Width() > 1) {
      // The pen is centred on the edge, so moving the edge in by half its width keeps the stroke
      // inside. For a rectangle 0..20 with pen width 5 the inset is 2: the left edge at 2 covers
      // pixels 0 to 4, the right edge at 17 covers 15 to 19.
      const int inset = Pen().Width() / 2;
      q.adjust(inset, inset, -inset, -inset);
    }
    p.drawRect(q);
  });
}

void PaintingCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TRect r = Normal(x1, y1, x2, y2);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  Paint(true, true, [&](QPainter& p) {
    QRect q = Outline(r);
    if (Pen().Style() == psInsideFrame && Pen().Width() > 1) {
      const int inset = Pen().Width() / 2;
      q.adjust(inset, inset, -inset, -inset);
    }
    p.drawEllipse(q);
  });
}

void PaintingCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) {
  TRect r = Normal(x1, y1, x2, y2);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // w and h are the full width and height of the corner ellipse, while Qt wants radii: 20 becomes
  // 10. Their sign is ignored.
  Paint(true, true, [&](QPainter& p) { p.drawRoundedRect(Outline(r), std::abs(w) / 2.0, std::abs(h) / 2.0, Qt::AbsoluteSize); });
}

// The two extra points give only directions from the centre and need not lie on the ellipse. For
// the rectangle 0,0,100,100 the start (100,50) is 0 degrees and the end (50,0) is 90, so the arc
// runs counter-clockwise over the upper right quarter.
void PaintingCanvas::DrawArc(ArcKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                             int32_t x4, int32_t y4) {
  TRect r = Normal(x1, y1, x2, y2);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  // Angles counter-clockwise from three o'clock, y pointing up.
  auto angle = [&](int32_t x, int32_t y) {
    double a = std::atan2(-(y - cy), x - cx) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
  };
  const double start = angle(x3, y3);
  double span = angle(x4, y4) - start;
  // With those two points swapped the difference is -90 and becomes 270, the rest of the ellipse.
  // Equal directions give 0, which becomes a full turn of 360.
  if (span <= 0) span += 360.0;
  // Qt counts angles in sixteenths of a degree, so 90 degrees are passed as 1440.
  const int a16 = static_cast<int>(std::nearbyint(start * 16)), s16 = static_cast<int>(std::nearbyint(span * 16));
  // An open arc has no inside to fill, so only chords and pies take the brush.
  Paint(true, kind != ArcKind::Arc, [&](QPainter& p) {
    const QRect q = Outline(r);
    if (kind == ArcKind::Arc)
      p.drawArc(q, a16, s16);
    else if (kind == ArcKind::Chord)
      p.drawChord(q, a16, s16);
    else
      p.drawPie(q, a16, s16);
  });
}

void PaintingCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArc(ArcKind::Arc, x1, y1, x2, y2, x3, y3, x4, y4);
}
void PaintingCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArc(ArcKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}
void PaintingCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArc(ArcKind::Pie, x1, y1, x2, y2, x3, y3, x4, y4);
}

void PaintingCanvas::Polygon(const std::vector<TPoint>& pts) {
  if (pts.size() < 2) return;
  QPolygon poly;
  for (const auto& pt : pts) poly << QPoint(pt.X, pt.Y);
  // Qt joins the last point to the first by itself. Odd-even filling leaves regions enclosed twice
  // unpainted, such as the middle of a five-pointed star.
  Paint(true, true, [&](QPainter& p) { p.drawPolygon(poly, Qt::OddEvenFill); });
}

void PaintingCanvas::Polyline(const std::vector<TPoint>& pts) {
  if (pts.size() < 2) return;
  QPolygon poly;
  for (const auto& pt : pts) poly << QPoint(pt.X, pt.Y);
  // The pen position used by LineTo is not changed by a polyline.
  Paint(true, false, [&](QPainter& p) { p.drawPolyline(poly); });
}

void PaintingCanvas::FillRect(const TRect& r) {
  const TRect n = Normal(r.Left, r.Top, r.Right, r.Bottom);
  if (n.Width() <= 0 || n.Height() <= 0 || Brush().Style() == bsClear) return;
  Paint(false, true, [&](QPainter& p) {
    // No pen is involved, so the full width and height are used rather than Outline. Taking the
    // painter's brush keeps hatches and bitmap patterns.
    p.fillRect(QRect(n.Left, n.Top, n.Width(), n.Height()), p.brush());
  });
}

void PaintingCanvas::FrameRect(const TRect& r) {
  const TRect n = Normal(r.Left, r.Top, r.Right, r.Bottom);
  if (n.Width() <= 0 || n.Height() <= 0 || Brush().Style() == bsClear) return;
  Paint(false, true, [&](QPainter& p) {
    const QBrush b = p.brush();
    // The border is four strips one pixel thick in the brush, whatever the pen is. Right and
    // Bottom are exclusive, hence the - 1 for the far strips.
    p.fillRect(QRect(n.Left, n.Top, n.Width(), 1), b);
    p.fillRect(QRect(n.Left, n.Bottom - 1, n.Width(), 1), b);
    p.fillRect(QRect(n.Left, n.Top, 1, n.Height()), b);
    p.fillRect(QRect(n.Right - 1, n.Top, 1, n.Height()), b);
  });
}

void PaintingCanvas::DrawFocusRect(const TRect& r) {
  QImage* img = Image();
  if (!img) return;
  const TRect n = Normal(r.Left, r.Top, r.Right, r.Bottom);
  // Every other pixel of the frame inverted: drawing it twice restores the page.
  auto flip = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
    // The choice depends on page coordinates, not on the drawing order, so the same rectangle hits
    // the same pixels the second time. The XOR leaves the alpha bits alone.
    if (((x + y) & 1) != 0) return;
    img->setPixel(x, y, img->pixel(x, y) ^ 0x00FFFFFFu);
  };
  for (int x = n.Left; x < n.Right; ++x) {
    flip(x, n.Top);
    // In a frame one pixel high both edges are the same row, and a second flip would undo the
    // first.
    if (n.Bottom - 1 != n.Top) flip(x, n.Bottom - 1);
  }
  // The corner rows were done above, so the sides start one below the top and stop one above the
  // bottom.
  for (int y = n.Top + 1; y < n.Bottom - 1; ++y) {
    flip(n.Left, y);
    if (n.Right - 1 != n.Left) flip(n.Right - 1, y);
  }
}

void PaintingCanvas::FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) {
  QImage* img = Image();
  if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
  // Alpha is forced to opaque on both sides of the comparison, so only the colour decides.
  const QRgb key = ToQColor(c).rgb() | 0xFF000000u;
  const QRgb fill = ToQColor(Brush().Color()).rgb() | 0xFF000000u;
  const int w = img->width(), h = img->height();
  auto inside = [&](int px, int py) {
    const QRgb v = img->pixel(px, py) | 0xFF000000u;
    // fsSurface fills the connected area that has colour c; otherwise the fill spreads until it
    // meets c as a border.
    return style == fsSurface ? v == key : v != key;
  };
  if (!inside(x, y)) return;
  std::vector<bool> done(static_cast<size_t>(w) * h, false);
  std::vector<QPoint> stack{QPoint(x, y)};
  // Scan-line fill with a visited map, so a fill colour that still counts as
  // "inside" cannot loop.
  while (!stack.empty()) {
    const QPoint pt = stack.back();
    stack.pop_back();
    int lx = pt.x();
    const int py = pt.y();
    // A seed can be reached from several spans, so it may be filled by the time it is popped. A
    // valid one first moves to the left end of its span, then fills rightwards.
    if (done[static_cast<size_t>(py) * w + lx] || !inside(lx, py)) continue;
    while (lx > 0 && !done[static_cast<size_t>(py) * w + lx - 1] && inside(lx - 1, py)) --lx;
    // These remember whether the previous pixel's neighbour above or below was fillable, so each
    // run gets one seed. With fillable pixels 3..7 and 10..12 in the row above, only 3 and 10 are
    // pushed. Diagonal neighbours are not followed.
    bool up = false, down = false;
    for (int px = lx; px < w && !done[static_cast<size_t>(py) * w + px] && inside(px, py); ++px) {
      done[static_cast<size_t>(py) * w + px] = true;
      img->setPixel(px, py, fill);
      if (py > 0) {
        const bool in = !done[static_cast<size_t>(py - 1) * w + px] && inside(px, py - 1);
        if (in && !up) stack.emplace_back(px, py - 1);
        up = in;
      }
      if (py + 1 < h) {
        const bool in = !done[static_cast<size_t>(py + 1) * w + px] && inside(px, py + 1);
        if (in && !down) stack.emplace_back(px, py + 1);
        down = in;
      }
    }
  }
}

void PaintingCanvas::Draw(int32_t x, int32_t y, const TGraphic& g) {
  if (g.HasVectors()) {
    Paint(false, false, [&](QPainter& p) { g.PaintVectors(p, QRectF(x, y, g.Width(), g.Height())); });
    return;
  }
  // Checked before Paint, so a graphic without a picture does not cause a page to be allocated.
  if (!g.Valid() || !g.Image()) return;
  Paint(false, false, [&](QPainter& p) {
    p.drawImage(QPoint(x, y), *g.Image());
  });
}

void PaintingCanvas::StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode) {
  if (r.Width() == 0 || r.Height() == 0) return;
  // A drawing in vectors stays vectors (on a printer, in the preview); what
  // it leaves undrawn is already transparent, whatever the copy mode.
  if (g.HasVectors()) {
    Paint(false, false, [&](QPainter& p) { g.PaintVectors(p, QRectF(r.Left, r.Top, r.Width(), r.Height())); });
    return;
  }
  if (!g.Valid() || !g.Image()) return;
  Paint(false, false, [&](QPainter& p) {
    const QRect to(r.Left, r.Top, r.Width(), r.Height());
    // Only cmSrcAnd is treated specially; the other copy modes paint the picture as it is.
    if (mode != cmSrcAnd) {
      p.drawImage(to, *g.Image());
    } else if (RasterOps()) {
      // Replaces the mode Paint has just set. White source bits leave the page as it was and black
      // ones turn it black.
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      p.drawImage(to, *g.Image());
    } else {
      // Without raster operations (printers, PDF) the white of the picture
      // is left out, which is what an AND with a page does to its white.
      QImage masked = g.Image()->convertToFormat(QImage::Format_ARGB32);
      // Only exact white turns transparent: 0xFFFFFF becomes 0, while 0xFEFEFE is still painted.
      // The conversion to 32 bits with alpha is what permits the QRgb access, and the graphic
      // itself stays unchanged.
      for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
          if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu) line[x] = 0;
      }
      p.drawImage(to, masked);
    }
  });
}

void PaintingCanvas::CopyRect(const TRect& dest, TCanvas& src, const TRect& source) {
  // A source canvas whose page has not been drawn on yet has no surface, so nothing is copied.
  const QImage* from = src.Surface();
  if (!from || dest.Width() == 0 || dest.Height() == 0) return;
  // Copying the part out first lets source and destination be the same canvas, even with
  // overlapping rectangles.
  const QImage part = from->copy(QRect(source.Left, source.Top, source.Width(), source.Height()));
  Paint(false, false, [&](QPainter& p) {
    p.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), part);
  });
}

void PaintingCanvas::BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) {
  if (!bmp.Image() || dest.Width() == 0 || dest.Height() == 0) return;
  // The work is done on a copy, so the bitmap keeps its colours. In a palette format setPixel
  // would expect an index, hence the conversion before colours are replaced.
  QImage part = bmp.Image()->copy(QRect(source.Left, source.Top, source.Width(), source.Height()))
                    .convertToFormat(QImage::Format_RGB32);
  const QRgb key = ToQColor(c).rgb() | 0xFF000000u;
  const QRgb with = ToQColor(Brush().Color()).rgb() | 0xFF000000u;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      if ((part.pixel(x, y) | 0xFF000000u) == key) part.setPixel(x, y, with);
  Paint(false, false, [&](QPainter& p) {
    p.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), part);
  });
}

// ---- Text ---------------------------------------------------------------------

void PaintingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) { DrawText(nullptr, x, y, text); }

void PaintingCanvas::TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) {
  const TRect n = Normal(r.Left, r.Top, r.Right, r.Bottom);
  // An empty rectangle suppresses the text too, as nothing of it could show inside the clip.
  if (n.Width() <= 0 || n.Height() <= 0) return;
  if (Brush().Style() != bsClear) {
    Paint(false, true, [&](QPainter& p) {
      // The brush's plain colour is used here, even when the brush has a hatch or a pattern.
      p.fillRect(QRect(n.Left, n.Top, n.Width(), n.Height()), ToQColor(Brush().Color()));
    });
  }
  DrawText(&n, x, y, text);
}

void PaintingCanvas::DrawText(const TRect* clip, int32_t x, int32_t y, std::string_view text) {
  if (text.empty()) return;
  const TLogFont lf = CurrentLogFont();
  const TFontMeasure m = MeasureOf(lf, ppiY_);
  // Written as a negated comparison so that a NaN size is refused along with zero and negative
  // ones.
  if (!(m.em > 0) || m.em > 1e5) return;
  const platform::FontRequest req = RequestOf(m);
  const platform::FaceMetrics fm = platform::FaceMetricsAt(req, m.em);
  const std::vector<int32_t> adv = TextAdvancesOf(lf, ppiY_, text);
  int64_t width = 0;
  for (int32_t a : adv) width += a;
  const int32_t ascent = static_cast<int32_t>(std::nearbyint(fm.ascent));
  const int32_t descent = static_cast<int32_t>(std::nearbyint(fm.descent));

  // Position of the text's left end and baseline relative to the reference point.
  double left = 0;
  // Offsets are relative to the reference point. A width of 101 gives -50 for centred text, as the
  // halving drops the remainder, and -101 for right-aligned text.
  if ((align_ & TA_HMASK) == TA_CENTER)
    left = -static_cast<double>(width / 2);
  else if ((align_ & TA_HMASK) == TA_RIGHT)
    left = -static_cast<double>(width);
  double baseline = 0;
  // y grows downwards: with ascent 12 and descent 3, top alignment puts the baseline 12 below the
  // reference point and bottom alignment 3 above it. Other vertical flags leave it on the point.
  if ((align_ & TA_VMASK) == TA_TOP)
    baseline = ascent;
  else if ((align_ & TA_VMASK) == TA_BOTTOM)
    baseline = -descent;

  WithPainter([&](QPainter& p) {
  // The clip is set before the transform, so it stays an upright rectangle in page coordinates
  // even for rotated text.
  if (clip) p.setClipRect(QRect(clip->Left, clip->Top, clip->Width(), clip->Height()));
  p.translate(x, y);
  // Coming after the translation, the rotation turns about the reference point. Escapement counts
  // tenths of a degree counter-clockwise and Qt turns clockwise, so 900 becomes -90 and the text
  // runs upwards.
  if (lf.Escapement != 0) p.rotate(-lf.Escapement / 10.0);
  if (bkMode_ == OPAQUE_MODE)
    p.fillRect(QRectF(left, baseline - ascent, static_cast<double>(width), ascent + descent), ToQColor(bkColor_));

  const QRawFont raw = platform::RawFontAt(req, m.em);
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(adv.size()));
  positions.reserve(static_cast<qsizetype>(adv.size()));
  double pen = 0;
  std::size_t k = 0;
  // i steps by the bytes of a character and k by characters, keeping each glyph with its own
  // advance. Positions are divided by xScale because the later scaling multiplies them again: with
  // 0.5, an offset of 10 is stored as 20 and lands on 10.
  for (std::size_t i = 0; i < text.size() && k < adv.size(); i += CharLen(text, i), ++k) {
    glyphs.push_back(platform::GlyphIndexFor(req, CharAt(text, i)));
    positions.push_back(QPointF(pen / m.xScale, 0));
    pen += adv[k];
  }
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(ToQColor(textColor_));
  // The horizontal scale must apply to the glyphs alone; the lines below use width, which is
  // already in device pixels.
  p.save();
  p.translate(left, baseline);
  p.scale(m.xScale, 1.0);
  p.drawGlyphRun(QPointF(0, 0), run);
  p.restore();
  const QColor ink = ToQColor(textColor_);
  // The underline lies below the baseline and the strikeout above it, hence the opposite signs.
  // Both are at least one pixel thick, so they do not fade at small sizes, and both turn with the
  // text.
  if (lf.Underline)
    p.fillRect(QRectF(left, baseline + fm.underlinePosition, static_cast<double>(width), std::max(1.0, fm.underlineThickness)), ink);
  if (lf.StrikeOut)
    p.fillRect(QRectF(left, baseline - fm.strikeoutPosition, static_cast<double>(width), std::max(1.0, fm.strikeoutSize)), ink);
  });
}

}  // namespace zefa
