/*
 * Lays out and paints the canvas on which a page is designed, and carries out its zooming. Zoom,
 * scroll and border changes lead to Refresh, which recomputes scales, origins and scroll ranges in
 * UpdateLayout, resets the selection handles and queues a repaint. Painting lays the canvas out
 * once more, draws the layers into an off-screen image and copies that to the widget. Origins and
 * scales are shared by the layout, painting and zoom code, so the layout has to be current before
 * page units and pixels are converted. The selection itself is held by the property panel; the
 * canvas keeps just the handles.
 */
#include "designer/pages/page_designer_canvas.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "platform/painting_canvas.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/design_labels.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"
#include "runtime/output/base_report.h"

namespace zefa {

bool ZoomToolActive = false;

namespace {
// Cleared by the first complete paint of any canvas in the process.
bool FirstPaint = true;

// Largest "zefaback.bmp" read; anything bigger leaves the page white.
constexpr std::uintmax_t kMaxBackgroundBytes = 64u << 20;

// Pixel coordinates handed to the painter stay a little outside the image,
// so huge pages and zooms draw the same visible part.
int32_t Clamp(int32_t V, int32_t Limit) { return std::clamp(V, -8, Limit + 8); }

// Shift is 0, 8 or 16 and picks one byte of the colour; going through uint32_t keeps the shift
// free of sign extension.
uint8_t Channel(TColor C, int Shift) { return static_cast<uint8_t>((static_cast<uint32_t>(C) >> Shift) & 0xFF); }

TColor Blend(TColor A, TColor B, int I) {
  TColor r = 0;
  for (int shift : {0, 8, 16}) {
    double v = std::nearbyint((Channel(A, shift) * (127.0 - I) + Channel(B, shift) * static_cast<double>(I)) / 127);
    r |= static_cast<TColor>(static_cast<uint32_t>(v) << shift);
  }
  return r;
}

// Without a project manager the factor is 1, so a canvas can be laid out when no project is open.
double UnitsFactor() {
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  return pm ? pm->GetUnitsFactor() : 1.0;
}
}  // namespace

// One set of settings is built on the first call and shared by reference, so a changed value is
// seen at the next layout or paint without being passed on.
TPageDesignerSettings& PageDesignerSettings() {
  static TPageDesignerSettings settings;
  return settings;
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. The
// error_code form reports a missing file without throwing, and a short read or an undecodable
// image also ends in null.
std::unique_ptr<TBitmap> LoadPageBackground(const std::string& FileName) {
  std::error_code ec;
  auto size = std::filesystem::file_size(FileName, ec);
  if (ec || size == 0 || size > kMaxBackgroundBytes) return nullptr;
  std::ifstream in(FileName, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return nullptr;
  auto bmp = std::make_unique<TBitmap>();
  if (!bmp->LoadFromBytes(bytes) || bmp->Empty()) return nullptr;
  return bmp;
}

TZIDEDesigner::TZIDEDesigner(TZefaPage* APage, QWidget* Parent, int32_t PixelsPerInch) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setAcceptDrops(true);
  resize(60, 30);
  MinimumBorder = 1.0;
  ZoomFactor = 100;
  // Zero or less asks for the screen's resolution, or 96 when there is no screen. The value then
  // serves both axes.
  if (PixelsPerInch <= 0) {
    QScreen* screen = QGuiApplication::primaryScreen();
    PixelsPerInch = screen ? static_cast<int32_t>(std::lrint(screen->logicalDotsPerInch())) : 96;
  }
  PixelsPerInchX = PixelsPerInchY = PixelsPerInch;
  // Band captions and rulers follow the application's font, 8 points at least.
  const QFontInfo label(QApplication::font());
  DesignLabelFontName = label.family().toStdString();
  DesignLabelFontSize = std::max(8, static_cast<int32_t>(std::lrint(label.pointSizeF())));
  // The colour is set before the change hook is attached, so this first assignment asks for no
  // repaint. The hook captures this and is therefore removed first in the destructor.
  gridPen_.SetColor(PageDesignerSettings().GridColor);
  gridPen_.OnChange = [this](TGraphicsObject*) { Invalidate(); };
  SetPage(APage);
  Background = LoadPageBackground();
  InvalidateHorzRuler();
  InvalidateVertRuler();
}

TZIDEDesigner::~TZIDEDesigner() {
  gridPen_.OnChange = nullptr;
  Unclip();
  // Handles ask the surface for a repaint while they go.
  pips_.clear();
  // The global and the page are released only if they still point here; another canvas that has
  // taken over either one keeps it.
  if (CurrentDesigner == this) CurrentDesigner = nullptr;
  if (TZefaPage* page = DesignPage(); page && page->Designer() == this) page->SetDesigner(nullptr);
}

// Null when no page is set or Page is of another class. The size and grid getters then answer 0,
// so layout and painting also work without a page.
TZefaPage* TZIDEDesigner::DesignPage() const { return dynamic_cast<TZefaPage*>(Page); }

double TZIDEDesigner::PageWidth() const {
  TZefaPage* p = DesignPage();
  return p ? p->GetPageWidth() : 0;
}

double TZIDEDesigner::PageHeight() const {
  TZefaPage* p = DesignPage();
  return p ? p->GetPageHeight() : 0;
}

// The distance between drawn grid lines, not the snap step: with 4 grid lines and a spacing of
// 0.25 a line is drawn every 1.0, while UpdateLayout snaps to 0.25.
double TZIDEDesigner::GridHorz() const {
  TZefaPage* p = DesignPage();
  return p ? p->GetGridLines() * p->GetGridSpacing() : 0;
}

double TZIDEDesigner::GridVert() const { return GridHorz(); }

// The bar is borrowed, not owned, and may be null. A value change reaches the drawing through
// Refresh, where UpdateLayout reads the new position from the bar and derives the origin from it.
void TZIDEDesigner::SetHorzScrollBar(QScrollBar* Bar) {
  horzBar_ = Bar;
  if (Bar)
    QObject::connect(Bar, &QScrollBar::valueChanged, this, [this] {
      InvalidateHorzRuler();
      Refresh();
    });
}

void TZIDEDesigner::SetVertScrollBar(QScrollBar* Bar) {
  vertBar_ = Bar;
  if (Bar)
    QObject::connect(Bar, &QScrollBar::valueChanged, this, [this] {
      InvalidateVertRuler();
      Refresh();
    });
}

void TZIDEDesigner::SetHorzRuler(QWidget* Ruler) { horzRuler_ = Ruler; }
void TZIDEDesigner::SetVertRuler(QWidget* Ruler) { vertRuler_ = Ruler; }

void TZIDEDesigner::InvalidateHorzRuler() {
  if (horzRuler_) horzRuler_->update();
}

void TZIDEDesigner::InvalidateVertRuler() {
  if (vertRuler_) vertRuler_->update();
}

void TZIDEDesigner::Invalidate() { update(); }

// New handles go to the end of the list. RemovePips relies on that order, and MovePipAt counts
// positions in it.
void TZIDEDesigner::CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double PageX, double PageY) {
  pips_.push_back(std::make_unique<TZefaPip>(Index, Control, this, Cursor, PageX, PageY));
}

// Moves the first handle that matches both control and index, and does nothing when there is none.
void TZIDEDesigner::MovePip(uint8_t Index, TZefaControl* Control, double PageX, double PageY) {
  for (auto& p : pips_)
    if (p->Control == Control && p->Index == Index) {
      p->Move(PageX, PageY);
      return;
    }
}

// Position counts through the whole handle list, whatever the control; one outside the list is
// ignored.
void TZIDEDesigner::MovePipAt(int32_t Position, double PageX, double PageY) {
  if (Position >= 0 && Position < static_cast<int32_t>(pips_.size())) pips_[static_cast<size_t>(Position)]->Move(PageX, PageY);
}

// Trades index and cursor with the same control's handle that now holds NewIndex, so no index is
// used twice. If Pip is 3 and NewIndex is 5, Pip becomes 5 and the other becomes 3; both keep
// their place in the list. Without a partner nothing changes.
void TZIDEDesigner::SwapPip(TZefaPip* Pip, uint8_t NewIndex) {
  if (!Pip) return;
  for (auto& p : pips_)
    if (p->Control == Pip->Control && p->Index == NewIndex) {
      std::swap(p->Index, Pip->Index);
      std::swap(p->Cursor, Pip->Cursor);
      return;
    }
}

// Removes only the last unbroken run of the control's handles. From a list A A B B A A, removing A
// leaves A A B B, so handles made by an earlier selection of the same control stay.
void TZIDEDesigner::RemovePips(TZefaControl* Control) {
  // A control's handles were made together; the newest selection sits last.
  auto last = std::find_if(pips_.rbegin(), pips_.rend(), [&](auto& p) { return p->Control == Control; });
  if (last == pips_.rend()) return;
  // The base of a reverse iterator lies one past the element found, which is just the end that
  // erase needs.
  auto end = last.base();
  auto begin = end;
  while (begin != pips_.begin() && (*(begin - 1))->Control == Control) --begin;
  pips_.erase(begin, end);
}

// These calls pass straight to the property panel, so the canvas has no selection state of its own
// to keep in step.
bool TZIDEDesigner::IsSelected(TZefaControl* Control) { return PropertyPanel().IsSelected(Control); }
void TZIDEDesigner::ClearSelection() { PropertyPanel().ClearSelection(); }
void TZIDEDesigner::Select(TZefaComponent* Component) { PropertyPanel().Select(Component); }
void TZIDEDesigner::Deselect(TZefaComponent* Component) { PropertyPanel().Deselect(Component); }
void TZIDEDesigner::ToggleSelection(TZefaComponent* Component) { PropertyPanel().ToggleSelection(Component); }
int32_t TZIDEDesigner::SelectionCount() const { return PropertyPanel().SelectionCount(); }

// The horizontal ruler's state stands for both, so without it nothing is switched. True means a
// change was made, which PaintImage takes as a reason to put off drawing.
bool TZIDEDesigner::ApplyRulerVisibility() {
  if (!horzRuler_) return false;
  const bool wanted = PageDesignerSettings().DisplayRulers;
  // isHidden tells whether the ruler itself was hidden. isVisible would also be false under a
  // hidden parent and would report a change again and again.
  if (wanted == !horzRuler_->isHidden()) return false;
  horzRuler_->setVisible(wanted);
  if (vertRuler_) vertRuler_->setVisible(wanted);
  return true;
}

// The order matters: the layout brings scales and origins up to date before the page resizes and
// the handles are reset against them.
void TZIDEDesigner::Refresh() {
  ApplyRulerVisibility();
  UpdateLayout();
  if (TZefaPage* p = DesignPage()) p->Resize();
  for (auto& p : pips_) p->Reset();
  Invalidate();
}

// Copies the properties one by one into the existing pen, which keeps its change hook.
void TZIDEDesigner::SetGridPen(const TPen& Pen) {
  gridPen_.SetColor(Pen.Color());
  gridPen_.SetStyle(Pen.Style());
  gridPen_.SetWidth(Pen.Width());
  gridPen_.SetMode(Pen.Mode());
  Invalidate();
}

void TZIDEDesigner::SetMinimumBorder(double Value) {
  // Written as a negated comparison so that NaN is refused along with negative values; infinity
  // falls to the second test.
  if (!(Value >= 0) || !std::isfinite(Value)) return;
  MinimumBorder = Value;
  Refresh();
}

// An invalid zoom is ignored without notice. The rulers are invalidated here because UpdateLayout
// compares units, positions and ruler sizes but not the zoom. The handler is called last and so
// finds the new layout in place.
void TZIDEDesigner::SetZoomFactor(double Value) {
  if (!ValidZoom(Value)) return;
  ZoomFactor = Value;
  Refresh();
  InvalidateHorzRuler();
  InvalidateVertRuler();
  if (PageDesignerEventHandler) PageDesignerEventHandler->AfterZoomChange();
}

void TZIDEDesigner::SetZoomTool(bool Value) {
  ZoomToolActive = Value;
  if (PageDesignerEventHandler) PageDesignerEventHandler->AfterZoomToolChange();
}

int32_t TZIDEDesigner::ClientWidthOfParent() const {
  return parentWidget() ? parentWidget()->width() : width();
}

int32_t TZIDEDesigner::ClientHeightOfParent() const {
  return parentWidget() ? parentWidget()->height() : height();
}

// Works out snapping, origins and scales and brings the scroll bars into line with them. It can
// run at each paint because it writes values only and tells the rulers just when something they
// depend on has changed. The result is true in every case.
bool TZIDEDesigner::UpdateLayout() {
  const TPageDesignerSettings& s = PageDesignerSettings();
  SnapHorz = SnapVert = 0;
  if (TZefaPage* p = DesignPage(); p && s.SnapToGrid) SnapHorz = SnapVert = p->GetGridSpacing();
  const int32_t w = ContentPixels(MinimumBorder, PageWidth(), PixelsPerInchX, ZoomFactor);
  const int32_t h = ContentPixels(MinimumBorder, PageHeight(), PixelsPerInchY, ZoomFactor);
  auto axis = [](QScrollBar* bar, int32_t content, int32_t client, int32_t& origin) {
    const int32_t position = bar ? bar->value() : 0;
    TAxisLayout l = LayoutAxis(content, client, position, bar ? bar->maximum() : 0);
    origin = l.Origin;
    if (!bar) return;
    // Without the blocker, setRange and setValue could emit valueChanged, whose handler calls
    // Refresh and so comes back into this method.
    const QSignalBlocker block(bar);
    bar->setEnabled(l.Enabled);
    // A Qt bar's maximum is the largest position, while Max here also counts the visible page.
    // With Max 999 and PageSize 400 the last position is 600.
    bar->setRange(0, l.Enabled ? std::max(0, l.Max - l.PageSize + 1) : 0);
    bar->setPageStep(l.Enabled ? l.PageSize : 0);
    bar->setSingleStep(l.Enabled ? l.SmallChange : 0);
    bar->setValue(l.Position);
  };
  axis(horzBar_, w, width(), OriginX);
  axis(vertBar_, h, height(), OriginY);
  ComputeScales();
  if (UnitsFactor() != LastUnitsFactor) {
    InvalidateHorzRuler();
    InvalidateVertRuler();
    LastUnitsFactor = UnitsFactor();
  }
  // The bar's signals were blocked above, so a position moved by the layout is noticed by
  // comparing it with the last one seen.
  if (horzBar_ && horzBar_->value() != LastHorzPosition) {
    InvalidateHorzRuler();
    LastHorzPosition = horzBar_->value();
  }
  if (vertBar_ && vertBar_->value() != LastVertPosition) {
    InvalidateVertRuler();
    LastVertPosition = vertBar_->value();
  }
  if (horzRuler_ && horzRuler_->width() != LastRulerWidth) {
    InvalidateHorzRuler();
    LastRulerWidth = horzRuler_->width();
  }
  if (vertRuler_ && vertRuler_->height() != LastRulerHeight) {
    InvalidateVertRuler();
    LastRulerHeight = vertRuler_->height();
  }
  return true;
}

// The visible width in page units. When page and borders are wider than the parent, room for a
// scroll bar is taken off. Subtracting XI2U(0) cancels the origin and leaves a pure length. The
// scales must be current.
double TZIDEDesigner::VisibleWidth() {
  int32_t pw = ClientWidthOfParent();
  if (pw < RoundPixel((2 * MinimumBorder + PageWidth()) * ScaleX))
    pw -= QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  return XI2U(pw) - XI2U(0);
}

double TZIDEDesigner::VisibleHeight() {
  int32_t ph = ClientHeightOfParent();
  if (ph < RoundPixel((2 * MinimumBorder + PageHeight()) * ScaleY))
    ph -= QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  return YI2U(ph) - YI2U(0);
}

// Scrolls so that the point lies in the middle of the view. With border 1, X 4, visible width 6
// and ScaleX 100 the bar goes to (1 + 4 - 3) * 100 = 200. Negative results become 0, Qt limits the
// upper end, and a disabled bar is left alone.
void TZIDEDesigner::CenterOn(double X, double Y) {
  if (horzBar_ && horzBar_->isEnabled())
    horzBar_->setValue(std::max(0, TruncPixel((MinimumBorder + X - VisibleWidth() / 2) * ScaleX)));
  if (vertBar_ && vertBar_->isEnabled())
    vertBar_->setValue(std::max(0, TruncPixel((MinimumBorder + Y - VisibleHeight() / 2) * ScaleY)));
  InvalidateHorzRuler();
  InvalidateVertRuler();
}

// Works in two passes. The zoom is first set directly and laid out, so that the bars have the
// ranges of the new scale before they are moved; a value set earlier would be cut to the old
// range. SetZoomFactor then refreshes and notifies. While Zooming is set, paintEvent draws no
// image.
double TZIDEDesigner::ZoomToRect(double X1, double Y1, double X2, double Y2) {
  const int32_t cw = width() - 1, ch = height() - 1;
  bool widthDecides = true;
  const double z = ZoomForRect(X2 - X1, Y2 - Y1, width(), height(), PixelsPerInchX, PixelsPerInchY, widthDecides);
  Zooming = true;
  ZoomFactor = z;
  UpdateLayout();
  auto setBar = [](QScrollBar* bar, int32_t value) {
    if (bar && bar->isEnabled()) bar->setValue(value);
  };
  // The deciding axis starts at the rectangle's near edge and the other is centred. With ScaleY
  // 50, Y1 2, Y2 4, border 1 and ch 200 the vertical bar goes to 50 * (3 + 1 - 2) = 100.
  if (widthDecides) {
    setBar(horzBar_, TruncPixel((X1 + MinimumBorder) * ScaleX));
    setBar(vertBar_, TruncPixel(ScaleY * ((Y1 + Y2) / 2 + MinimumBorder - ch / (2 * ScaleY))));
  } else {
    setBar(horzBar_, TruncPixel(ScaleX * ((X1 + X2) / 2 + MinimumBorder - cw / (2 * ScaleX))));
    setBar(vertBar_, TruncPixel((Y1 + MinimumBorder) * ScaleY));
  }
  Zooming = false;
  SetZoomFactor(z);
  Invalidate();
  return z;
}

// The rectangle takes in the border on all sides, and page coordinates start inside it, hence the
// negative corner.
void TZIDEDesigner::ZoomPage() {
  const double b = MinimumBorder;
  ZoomToRect(-b, -b, PageWidth() + b, PageHeight() + b);
  Invalidate();
}

// The rectangle has no height: both edges lie at the middle of the current view, so when the width
// decides, the vertical centre is kept. That middle is read before the zoom changes the scale.
void TZIDEDesigner::ZoomPageWidth() {
  const double b = MinimumBorder;
  const double c = (YI2U(0) + YI2U(ClientHeightOfParent())) / 2;
  ZoomToRect(-b, c, PageWidth() + b, c);
  Invalidate();
}

void TZIDEDesigner::ZoomSelection() {
  TZefaPropertyPanel& panel = PropertyPanel();
  if (panel.SelectionCount() == 0) return;
  // Start values beyond any usual page coordinate, so that the first control replaces all four.
  double l = 9999999999, t = 9999999999, r = -9999999999, b = -9999999999;
  bool any = false;
  for (int32_t i = 0; i < panel.SelectionCount(); ++i) {
    auto* c = dynamic_cast<TZefaControl*>(panel.Selection(i));
    // Selected components that are not controls have no place on the page and are passed over; if
    // nothing else is selected, the zoom stays as it is.
    if (!c) continue;
    any = true;
    l = std::min(l, c->PageLeft());
    t = std::min(t, c->PageTop());
    r = std::max(r, c->PageLeft() + c->GetWidth());
    b = std::max(b, c->PageTop() + c->GetHeight());
  }
  if (!any) return;
  // A margin of 2 percent on each side: a selection 5 units wide gets 0.1 left and right.
  const double mx = (r - l) * 0.02, my = (b - t) * 0.02;
  ZoomToRect(l - mx, t - my, r + mx, b + my);
  // Waiting events are handled first, so a size change among them is laid out before the selection
  // is centred. The bounds are local copies and need no second look at the selection.
  QCoreApplication::processEvents();
  CenterOn((l + r) / 2, (t + b) / 2);
  Invalidate();
}

// The given point becomes the centre of the view; centring follows the zoom because it needs the
// new scale.
void TZIDEDesigner::ZoomIn(double X, double Y) {
  SetZoomFactor(ZoomInFrom(ZoomFactor, PageDesignerSettings().ZoomIncrement));
  UpdateLayout();
  CenterOn(X, Y);
  Invalidate();
}

void TZIDEDesigner::ZoomOut() {
  // The centre is taken before the zoom changes, since both conversions depend on the current
  // scale and origin.
  const double cx = XI2U(0) + VisibleWidth() / 2, cy = YI2U(0) + VisibleHeight() / 2;
  SetZoomFactor(ZoomOutFrom(ZoomFactor, PageDesignerSettings().ZoomIncrement));
  UpdateLayout();
  CenterOn(cx, cy);
  Invalidate();
}

void TZIDEDesigner::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ApplyRulerVisibility();
  UpdateLayout();
}

// The finished image is copied in one step, which avoids flicker. A null image draws nothing, and
// Qt does not clear the widget first because it is marked opaque.
void TZIDEDesigner::paintEvent(QPaintEvent* Event) {
  if (!Zooming) {
    QImage image = PaintImage();
    if (!image.isNull()) {
      QPainter painter(this);
      painter.drawImage(0, 0, image);
    }
  }
  QWidget::paintEvent(Event);
}

// Also makes this canvas the current designer. The image is null when the rulers have just been
// switched or the canvas has no area, so callers must check it.
QImage TZIDEDesigner::PaintImage() {
  CurrentDesigner = this;
  // The rulers follow the setting before anything is drawn (a switch only
  // repaints): shown or hidden they change the canvas's size, and the paint
  // that brings draws the page.
  if (ApplyRulerVisibility()) {
    update();
    return {};
  }
  if (!UpdateLayout() || width() <= 0 || height() <= 0) return {};
  QImage image(width(), height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the canvas before the rubber band's painter opens, as an image takes
    // only one active painter at a time.
    PaintingCanvas canvas(&image, PixelsPerInchX, PixelsPerInchY);
    PaintTo(canvas, width(), height());
  }
  if (dragShape_) {
    QPainter painter(&image);
    // XOR with 0xC0 flips the two top bits of each channel, so the band shows on light and dark
    // alike: white 0xFF becomes 0x3F and black 0x00 becomes 0xC0.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*dragShape_);
  }
  if (FirstPaint) {
    // Cleared before the handler runs, so a paint started from inside it does not announce the
    // opening twice.
    FirstPaint = false;
    if (ApplicationEventHandler) ApplicationEventHandler->AfterAppOpen();
  }
  return image;
}

// The call order is the stacking order: later layers cover earlier ones, and the handles come last
// so that nothing hides them. The setting only decides whether the grid goes under or over the
// controls.
void TZIDEDesigner::PaintTo(TCanvas& Canvas, int32_t Width, int32_t Height) {
  const TPageDesignerSettings& s = PageDesignerSettings();
  PaintBackground(Canvas, Width, Height);
  PaintPageArea(Canvas, Width, Height);
  if (!s.DrawGridOnTop) PaintGrid(Canvas, Width, Height);
  Canvas.Pen().SetColor(clBlack);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.Pen().SetWidth(1);
  Canvas.Brush().SetStyle(bsClear);
  // Clamping puts an edge that is out of view 8 pixels outside the image, where it does not show:
  // at Width 800 a page edge at 5000 is drawn at 808.
  Canvas.Rectangle(Clamp(XU2I(0), Width), Clamp(YU2I(0), Height), Clamp(XU2I(PageWidth()) + 1, Width),
                   Clamp(YU2I(PageHeight()) + 1, Height));
  if (TZefaPage* p = DesignPage()) p->PaintDesign(Canvas);
  if (s.DrawGridOnTop) PaintGrid(Canvas, Width, Height);
  PaintWaste(Canvas, Width, Height);
  PaintPips(Canvas);
}

void TZIDEDesigner::PaintBackground(TCanvas& Canvas, int32_t Width, int32_t Height) {
  const TPageDesignerSettings& s = PageDesignerSettings();
  Canvas.Brush().SetStyle(bsSolid);
  // Two runs of 128 bands, top to middle and middle to bottom colour. Each band ends where the
  // next begins because both use the same formula: at Height 512 band 3 covers 6 to 8. Below 256
  // pixels some bands are empty and are skipped.
  for (int band = 0; band < 256; ++band) {
    const int i = band % 128;
    const TColor c = band < 128 ? Blend(s.BGTopColor, s.BGMiddleColor, i) : Blend(s.BGMiddleColor, s.BGBottomColor, i);
    const int32_t top = RoundPixel(band * static_cast<double>(Height) / 256);
    const int32_t bottom = RoundPixel((band + 1) * static_cast<double>(Height) / 256);
    if (bottom <= top) continue;
    Canvas.Brush().SetColor(c);
    Canvas.FillRect(TRect{0, top, Width, bottom});
  }
}

// Fills the part of the page that lies inside the image. The extra pixel is added in 64 bits
// because a far page edge may already be at the int32_t limit.
void TZIDEDesigner::PaintPageArea(TCanvas& Canvas, int32_t Width, int32_t Height) {
  const int32_t left = std::max(XU2I(0), 0), top = std::max(YU2I(0), 0);
  const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t{XU2I(PageWidth())} + 1, Width));
  const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{YU2I(PageHeight())} + 1, Height));
  if (right <= left || bottom <= top) return;
  if (Background && !Background->Empty()) {
    const int32_t bw = Background->Width(), bh = Background->Height();
    for (int32_t y = top; y < bottom; y += bh)
      for (int32_t x = left; x < right; x += bw) {
        // Tiles are laid from the visible corner. The last one is cut, not squeezed: a 100 pixel
        // tile with 30 pixels left copies just those 30.
        const int32_t w = std::min(bw, right - x), h = std::min(bh, bottom - y);
        Canvas.StretchDraw(TRect{x, y, x + w, y + h}, TBitmap(Background->Image()->copy(0, 0, w, h)));
      }
    return;
  }
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(TRect{left, top, right, bottom});
}

void TZIDEDesigner::PaintGrid(TCanvas& Canvas, int32_t Width, int32_t Height) {
  const int32_t style = PageDesignerSettings().GridStyle;
  // Style 0 draws lines, 1 small crosses and 2 dots; other values draw no grid.
  if (style < 0 || style > 2) return;
  const double gh = GridHorz(), gv = GridVert();
  const double pw = PageWidth(), ph = PageHeight();
  // A grid finer than two pixels would only grey the page (and take for ever).
  const bool rows = gh > 0 && std::isfinite(gh) && gh * ScaleY >= 2;
  const bool cols = gv > 0 && std::isfinite(gv) && gv * ScaleX >= 2;
  Canvas.Pen().SetColor(gridPen_.Color());
  Canvas.Pen().SetStyle(gridPen_.Style());
  Canvas.Pen().SetWidth(gridPen_.Width());
  Canvas.Pen().SetMode(gridPen_.Mode());
  // Only the steps that fall inside the image are visited.
  auto firstStep = [](double visibleStart, double step) {
    // Rounding down may give a step just before the view, which the loops drop as a negative
    // pixel. A start of 7.3 with step 2 gives 3, so 6 is tried and 8 is the first one shown. The
    // minimum of 1 leaves out the page's own edge.
    return std::max(1.0, std::floor(visibleStart / step));
  };
  std::vector<int32_t> ys, xs;
  if (rows)
    for (double k = firstStep(YI2U(0), gh);; ++k) {
      const double y = k * gh;
      // The negated test leaves out a line on the far page edge and also ends the loop on NaN.
      if (!(y < ph)) break;
      const int32_t py = YU2I(y);
      if (py >= Height) break;
      if (py >= 0) ys.push_back(py);
    }
  if (cols)
    for (double k = firstStep(XI2U(0), gv);; ++k) {
      const double x = k * gv;
      if (!(x < pw)) break;
      const int32_t px = XU2I(x);
      if (px >= Width) break;
      if (px >= 0) xs.push_back(px);
    }
  // Lines start one pixel inside the page so that they do not run over its near edges.
  const int32_t x0 = Clamp(XU2I(0) + 1, Width), x1 = Clamp(XU2I(pw), Width);
  const int32_t y0 = Clamp(YU2I(0) + 1, Height), y1 = Clamp(YU2I(ph), Height);
  switch (style) {
    case 0:
      for (int32_t y : ys) {
        Canvas.MoveTo(x0, y);
        Canvas.LineTo(x1, y);
      }
      for (int32_t x : xs) {
        Canvas.MoveTo(x, y0);
        Canvas.LineTo(x, y1);
      }
      break;
    case 1:
      // Crosses and dots need both a row and a column, so they vanish when either direction is too
      // fine, while style 0 still draws the other.
      for (int32_t y : ys)
        for (int32_t x : xs) {
          Canvas.MoveTo(x - 2, y);
          Canvas.LineTo(x + 3, y);
          Canvas.MoveTo(x, y - 2);
          Canvas.LineTo(x, y + 3);
        }
      break;
    case 2:
      for (int32_t y : ys)
        for (int32_t x : xs) {
          Canvas.MoveTo(x, y);
          Canvas.LineTo(x + 1, y);
        }
      break;
  }
}

void TZIDEDesigner::PaintWaste(TCanvas& Canvas, int32_t Width, int32_t Height) {
  const TPageDesignerSettings& s = PageDesignerSettings();
  if (!s.DisplayWasteArea) return;
  double l, r, t, b;
  // Mode 1 takes the margins from the current report output and draws nothing without one; any
  // other mode uses the settings.
  if (s.WasteMode == 1) {
    if (!GBaseReport) return;
    l = GBaseReport->GetLeftWaste();
    r = GBaseReport->GetRightWaste();
    t = GBaseReport->GetTopWaste();
    b = GBaseReport->GetBottomWaste();
  } else {
    l = s.WasteLeft;
    r = s.WasteRight;
    t = s.WasteTop;
    b = s.WasteBottom;
  }
  Canvas.Pen().SetColor(clRed);
  Canvas.Pen().SetStyle(psDot);
  Canvas.Pen().SetWidth(1);
  Canvas.Pen().SetMode(pmCopy);
  Canvas.Brush().SetStyle(bsClear);
  // The margins are distances from the page's edges: on a page 8.5 wide a right margin of 0.25
  // puts the line at 8.25.
  Canvas.Rectangle(Clamp(XU2I(l), Width), Clamp(YU2I(t), Height), Clamp(XU2I(PageWidth() - r) + 1, Width),
                   Clamp(YU2I(PageHeight() - b) + 1, Height));
}

void TZIDEDesigner::PaintPips(TCanvas& Canvas) {
  if (pips_.empty()) return;
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Pen().SetColor(clBlack);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.Pen().SetWidth(1);
  Canvas.Pen().SetMode(pmCopy);
  const bool single = PropertyPanel().SelectionCount() == 1;
  for (auto& p : pips_) {
    // The first match wins: locked, then several selected, then mirrored. A mirrored control
    // therefore shows yellow only when it is selected alone and not locked. Colours hold red in
    // the lowest byte.
    TColor c = 0x0000FF00;  // lime
    if (p->Control && p->Control->IsLocked())
      c = 0x000000FF;  // red
    else if (!single)
      c = 0x00C0C0C0;  // silver
    else if (p->Control && p->Control->GetMirror())
      c = 0x0000FFFF;  // yellow
    Canvas.Brush().SetColor(c);
    p->Draw(Canvas);
  }
}

}  // namespace zefa
