// What the mouse does on the canvas: selecting, rubber bands, dragging,
// resizing handles, placing palette classes, the zoom tool and auto-scroll.
// Every handler runs guarded and the base handler always sees the event.
#include <QApplication>
#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_designer_form.h"
#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_plugins.h"
#include "runtime/classes/format.h"
#include "runtime/forms/guard.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/data/data_field.h"
#include "runtime/model/zefa_page.h"

namespace zefa {

// The class the next left press places; null means that a press selects, drags or resizes instead.
// The palette buttons set it and ResetPlacement clears it.
const TClassInfo* PlaceClass = nullptr;
// Keeps PlaceClass after a placement, so several components can be placed in a row.
bool RepeatPlace = false;
// The palette button that chose the class comes back up, its page's
// pointer button down.
std::function<void()> ResetToPointerProc = [] {
  if (CurrentDesignButton) CurrentDesignButton->ResetToPointer();
};

// Answers cursors for numbers outside the standard table; when it is unset or answers null, the
// arrow is used.
std::function<const QCursor*(int16_t Cursor)> RegisteredCursorProc;

QCursor CursorShape(int16_t Cursor) {
  // crDefault .. crHandPoint, from 0 downwards.
  static constexpr Qt::CursorShape kStandard[22] = {
      Qt::ArrowCursor,      Qt::BlankCursor,      Qt::ArrowCursor,     Qt::CrossCursor,     Qt::IBeamCursor,
      Qt::SizeAllCursor,    Qt::SizeBDiagCursor,  Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeHorCursor,
      Qt::UpArrowCursor,    Qt::WaitCursor,       Qt::DragMoveCursor,  Qt::ForbiddenCursor, Qt::SplitHCursor,
      Qt::SplitVCursor,     Qt::DragCopyCursor,   Qt::WaitCursor,      Qt::ForbiddenCursor, Qt::BusyCursor,
      Qt::WhatsThisCursor,  Qt::PointingHandCursor};
  // The negated number is the index, so 0 to -21 fit the 22 entries: -11 gives the wait cursor and
  // -21 the pointing hand. Positive numbers, such as the 1 that MouseMove sets for the zoom tool,
  // go to the registered cursors.
  if (Cursor <= 0 && Cursor > -22) return QCursor(kStandard[-Cursor]);
  if (RegisteredCursorProc)
    if (const QCursor* c = RegisteredCursorProc(Cursor)) return *c;
  return QCursor(Qt::ArrowCursor);
}

void TZIDEDesigner::ApplyCanvasCursor() {
  // Zero removes the canvas's own cursor, so the one inherited from the parent widget shows.
  if (CanvasCursor == 0) {
    unsetCursor();
    return;
  }
  const QCursor c = CursorShape(CanvasCursor);
  // Avoids setting the same cursor on each mouse move. Bitmap cursors share one shape value and
  // cannot be told apart by it, so they are set each time.
  if (testAttribute(Qt::WA_SetCursor) && cursor().shape() == c.shape() && c.shape() != Qt::BitmapCursor) return;
  setCursor(c);
}

namespace {
// Differences below 0.0001 count as none, so rounding noise in a drag is not taken for a change.
bool FNE(double A, double B) { return std::fabs(A - B) >= 0.0001; }

TZefaProjectManager* Project() { return dynamic_cast<TZefaProjectManager*>(ProjectManager); }

void SetDataChanged(bool Value) {
  if (TZefaProjectManager* pm = Project()) pm->SetDataChanged(Value);
}

// Without a project the factor is 1, and values are shown in internal units.
double UnitsFactorNow() {
  TZefaProjectManager* pm = Project();
  return pm ? pm->GetUnitsFactor() : 1.0;
}
}  // namespace

TZefaPip* TZIDEDesigner::PipAt(int32_t X, int32_t Y) {
  for (auto& p : pips_) {
    const TRect r = p->GetScreenRect();
    // Right and bottom are exclusive: a handle from 10 to 15 is hit at 10 to 14. Where handles
    // overlap, the first in the list wins.
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return p.get();
  }
  return nullptr;
}

TZefaControl* TZIDEDesigner::ControlAtPixel(int32_t X, int32_t Y) {
  TZefaPage* page = DesignPage();
  if (!page) return nullptr;
  const TZefaPoint p{XI2U(X), YI2U(Y)};
  // Walks from the last child to the first, so the later one wins where two overlap.
  for (int i = page->ChildCount() - 1; i >= 0; --i) {
    TZefaControl* found = nullptr;
    if (auto* c = dynamic_cast<TZefaControl*>(page->Child(i)); c && FindControlAt(c, found, p)) return found;
  }
  return nullptr;
}

// Works like ControlAtPixel but looks for a container suited to Class. Null means that no child of
// the page qualifies; the callers then consider the page itself.
TZefaComponent* TZIDEDesigner::ContainerAtPixel(int32_t X, int32_t Y, const TClassInfo& Class) {
  TZefaPage* page = DesignPage();
  if (!page) return nullptr;
  const TZefaPoint p{XI2U(X), YI2U(Y)};
  for (int i = page->ChildCount() - 1; i >= 0; --i) {
    TZefaComponent* found = nullptr;
    if (auto* c = dynamic_cast<TZefaControl*>(page->Child(i)); c && FindContainerAt(c, found, p, Class)) return found;
  }
  return nullptr;
}

// Snaps relative to the drop container's corner, not the page's, and converts back to pixels. With
// the container at 0.5 and the pointer at 3.3, the offset 2.8 is snapped; if that gives 3, the
// result is 3.5. Without a container the page origin is used.
QPoint TZIDEDesigner::SnapPixel(QPoint P) {
  const double l = DropContainer ? DropContainer->PageLeft() : 0;
  const double t = DropContainer ? DropContainer->PageTop() : 0;
  return QPoint(XU2I(l + SnapX(XI2U(P.x()) - l)), YU2I(t + SnapY(YI2U(P.y()) - t)));
}

void TZIDEDesigner::SelectInRect(TZefaComponent* Container, const QRect& R) {
  if (!Container) return;
  // Uses left plus width because QRect::right() is one less: for left 10 and width 5 it would give
  // 14, not 15.
  const TZefaRect r{XI2U(R.left()), YI2U(R.top()), XI2U(R.left() + R.width()), YI2U(R.top() + R.height())};
  TZefaPropertyPanel& panel = PropertyPanel();
  bool any = false;
  for (int i = 0; i < Container->ChildCount(); ++i) {
    auto* c = dynamic_cast<TZefaControl*>(Container->Child(i));
    if (!c || !c->HitTestRect(r)) continue;
    // The update is opened at the first hit, so a band that touches nothing leaves the panel
    // undisturbed.
    if (!any) panel.BeginUpdate();
    any = true;
    // Toggling means that a control already selected, as can happen when Shift kept the old
    // selection, drops out of it. Only direct children of the container are tested.
    panel.ToggleSelection(c);
  }
  if (any) panel.EndUpdate();
}

void TZIDEDesigner::BeginDrag() {
  // Empties the list first, so records from an earlier drag cannot be moved along.
  EndDrag();
  TZefaPropertyPanel& panel = PropertyPanel();
  for (int32_t i = 0; i < panel.SelectionCount(); ++i) {
    auto* c = dynamic_cast<TZefaControl*>(panel.Selection(i));
    // The selection may hold things that are no controls or that belong to another canvas; these
    // must not follow this pointer.
    if (!c || !c->Page() || c->Page()->Designer() != this) continue;
    DragList.push_back({c, c->GetLeft(), c->GetTop()});
  }
  Dragging = true;
}

void TZIDEDesigner::EndDrag() {
  DragList.clear();
  Dragging = false;
}

// DX and DY are whole distances from the press, added to the recorded start. A control that
// started at 2 goes to 2.5 and then to 3 for distances of 0.5 and 1, so repeated moves do not add
// up.
void TZIDEDesigner::MoveSelection(double DX, double DY) {
  for (const TDragRecord& r : DragList)
    if (!r.Control->IsLocked()) r.Control->SetPos(r.Left + DX, r.Top + DY);
}

void TZIDEDesigner::ShowDragRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  // Both end pixels count: from 10 to 14 the width is 5. The first point must be the top left
  // corner, because only the size is made positive.
  dragShape_ = QRect(X1, Y1, std::abs(X2 - X1) + 1, std::abs(Y2 - Y1) + 1);
  update();
}

void TZIDEDesigner::HideDragRect() {
  if (!dragShape_) return;
  dragShape_.reset();
  update();
}

// Ends placing and lets the palette return to its pointer. Without Force it does nothing while
// RepeatPlace is set, which is how PlaceComponent keeps the class for the next press.
void TZIDEDesigner::ResetPlacement(bool Force) {
  if (!Force && RepeatPlace) return;
  RepeatPlace = false;
  PlaceClass = nullptr;
  if (ResetToPointerProc) ResetToPointerProc();
}

void TZIDEDesigner::SelectOnly(TZefaComponent* C) {
  TZefaPropertyPanel& panel = PropertyPanel();
  // Pressing a control that is already selected keeps the whole selection, so that a drag moves
  // all of its controls together.
  if (panel.IsSelected(C)) return;
  panel.BeginUpdate();
  panel.ClearSelection();
  panel.Select(C);
  panel.EndUpdate();
}

void TZIDEDesigner::Clip() {
  // The pointer stays on the canvas: grabbed, and clamped in the handlers.
  grabMouse();
  Clipped = true;
}

void TZIDEDesigner::Unclip() {
  // Releases only a grab that Clip made, so it can be called when nothing is grabbed.
  if (Clipped) releaseMouse();
  Clipped = false;
}

void TZIDEDesigner::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  const auto m = Event->modifiers();
  if (Event->button() == Qt::LeftButton)
    Guarded([&] {
      // The page takes the keys, and a pending value edit is stored before
      // the selection changes under it.
      if (PageDesignerTabs) PageDesignerTabs->setFocus();
      if (CommitPanelEditProc) CommitPanelEditProc();
      LeftDown(p, m);
      // The panel rebuilt for the new selection may have drawn the focus
      // to its value edit; the keys stay with the page the user clicked.
      TakeKeys();
    });
  else if (Event->button() == Qt::RightButton)
    Guarded([&] { RightDown(p, m); });
  QWidget::mousePressEvent(Event);
}

void TZIDEDesigner::TakeKeys() {
  // Only while this window is the active one: a dialog that the click
  // opened keeps its own focus.
  if (PageDesignerTabs && isActiveWindow() && !QApplication::activeModalWidget()) PageDesignerTabs->setFocus();
}

void TZIDEDesigner::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) Guarded([&] { DoubleClick(); });
  // What the base would do, without a second press of our own.
  QWidget::mousePressEvent(Event);
}

// Answers the editor class for a component's class; without it a double click opens nothing.
std::function<const TClassInfo*(const TClassInfo* ComponentClass)> FindComponentEditorProc;
std::function<void()> CommitPanelEditProc;

// Creates the editor for the one selected component and runs it. With nothing or several
// components selected it does nothing, as there would be no single target.
void TZIDEDesigner::DoubleClick() {
  if (PropertyPanel().SelectionCount() != 1 || !FindComponentEditorProc) return;
  TZefaComponent* component = PropertyPanel().Selection(0);
  const TClassInfo* cls = FindComponentEditorProc(&component->ClassType());
  if (!cls || !cls->CreateBare) return;
  TOwned<TObject> made(cls->CreateBare());
  auto* editor = dynamic_cast<TZefaComponentEditor*>(made.get());
  if (!editor) return;
  editor->Create(component);
  editor->ItemClick(-1);
}

void TZIDEDesigner::mouseMoveEvent(QMouseEvent* Event) {
  QPoint p = Event->position().toPoint();
  // A grabbed mouse also reports positions outside the canvas. On a canvas 800 wide, 950 becomes
  // 799, which AutoScrollCheck counts as the right edge; pulling past the border therefore
  // scrolls.
  if (Clipped) p = QPoint(std::clamp(p.x(), 0, width() - 1), std::clamp(p.y(), 0, height() - 1));
  const auto b = Event->buttons();
  Guarded([&] { MouseMove(p, b); });
  QWidget::mouseMoveEvent(Event);
}

void TZIDEDesigner::mouseReleaseEvent(QMouseEvent* Event) {
  QPoint p = Event->position().toPoint();
  if (Clipped) p = QPoint(std::clamp(p.x(), 0, width() - 1), std::clamp(p.y(), 0, height() - 1));
  const auto m = Event->modifiers();
  if (Event->button() == Qt::LeftButton) {
    // The end of a press always ends its state, also when handling it failed.
    Guarded([&] { LeftUp(p, m); });
    Unclip();
    timer_.stop();
    EndDrag();
    // Cleared only now, because LeftUp reads these flags to know which gesture is ending.
    Resizing = Selecting = Placing = false;
    TakeKeys();
  } else if (Event->button() == Qt::RightButton) {
    Guarded([&] { RightUp(p, m); });
  }
  QWidget::mouseReleaseEvent(Event);
}

// Starts the gesture that the following moves and the release carry on. The cases are tried in a
// fixed order: centring with Ctrl alone, placing, resizing by a handle, the zoom tool, a selection
// band, and last the clicks on a control.
void TZIDEDesigner::LeftDown(QPoint P, Qt::KeyboardModifiers M) {
  const int32_t x = P.x(), y = P.y();
  const bool shift = M & Qt::ShiftModifier, ctrl = M & Qt::ControlModifier, alt = M & Qt::AltModifier;
  if (ctrl && !shift && !alt) {
    CenterOn(XI2U(x), YI2U(y));
    return;
  }
  TZefaPage* page = DesignPage();
  TZefaPip* pip = PipAt(x, y);
  // A handle goes before whatever control lies under it, so handles stay reachable where controls
  // overlap.
  TZefaComponent* hit = pip ? pip->Control : ControlAtPixel(x, y);
  if (!hit) hit = page;
  TZefaPropertyPanel& panel = PropertyPanel();
  if (PlaceClass) {
    DropContainer = ContainerAtPixel(x, y, *PlaceClass);
    // The page serves as container only if it accepts the class and is not locked.
    if (!DropContainer && page && TZefaComponent::AcceptParent(*PlaceClass, &page->ClassType()) && !page->IsLocked())
      DropContainer = page;
    if (DropContainer) {
      Placing = true;
      // The start corner is stored already snapped, so the new component begins on the container's
      // grid.
      const QPoint s = SnapPixel(P);
      DownX = s.x();
      DownY = s.y();
    } else {
      HideDragRect();
      // Nothing here can take the class, so placing is given up, even under RepeatPlace, and the
      // press becomes an ordinary select and drag.
      ResetPlacement(true);
      if (hit) SelectOnly(hit);
      DownX = x;
      DownY = y;
      BeginDrag();
      Clip();
    }
    return;
  }
  // Resizing needs a single selected control that is neither a mirror nor locked; in other cases
  // the press falls through to the branches below.
  if (pip && panel.SelectionCount() == 1 && !pip->Control->GetMirror() && !pip->Control->IsLocked()) {
    pip->DownX = x;
    pip->DownY = y;
    // The bounds and the handle's point are kept as they were at the press, since the later
    // offsets are measured from there.
    pip->StartRect = pip->Control->GetBoundsRect();
    pip->OrigPoint = TZefaPoint{pip->PageX, pip->PageY};
    Resizing = true;
    ResizePip = pip;
    Clip();
    return;
  }
  if (ZoomToolActive) {
    DownX = x;
    DownY = y;
    Clip();
    return;
  }
  // Ctrl with Alt starts a band even on top of a control, which makes it possible to band-select
  // inside a container.
  if (hit == page || (ctrl && alt)) {
    // Shift keeps the present selection, and the band then toggles within it.
    if (!shift) panel.ClearSelection();
    Selecting = true;
    DownX = x;
    DownY = y;
    Clip();
    if (hit == page) {
      BandContainer = page;
    } else {
      BandContainer = ContainerAtPixel(x, y, TZefaComponent::StaticClass());
      // A band drawn where no container is selects among the page's children.
      if (!BandContainer) BandContainer = page;
    }
    return;
  }
  if (shift && ctrl) {
    // Shift with Ctrl takes the children of the control, Shift with Alt the controls of its class,
    // and Shift alone toggles it. Alt alone leaves the selection as it is. None of these starts a
    // drag.
    panel.SelectChildren(hit);
  } else if (shift && alt) {
    panel.SelectClass(page, hit->ClassType());
  } else if (alt) {
  } else if (shift) {
    panel.ToggleSelection(hit);
  } else {
    SelectOnly(hit);
    DownX = x;
    DownY = y;
    // Must follow SelectOnly, because the drag list is filled from the selection.
    BeginDrag();
    Clip();
  }
}

// Builds the status text for a pointer position. It is snapped like the drag itself when
// SnapToGrid is on, so the text shows where things will land.
std::string TZIDEDesigner::ReadOut(QPoint P) const {
  const TPageDesignerSettings& s = PageDesignerSettings();
  TZefaPage* page = DesignPage();
  int places = 3;
  // At most three decimals are shown, fewer when the grid spacing needs fewer: with 2 the format
  // becomes 0.00, with 0 it is a plain 0.
  if (s.SnapToGrid) places = std::min(3, DecimalPlaces(page ? page->GetGridSpacing() : 0));
  const std::string format = places > 0 ? "0." + std::string(static_cast<size_t>(places), '0') : "0";
  auto* self = const_cast<TZIDEDesigner*>(this);
  const double uf = UnitsFactorNow();
  auto sx = [&](double v) { return s.SnapToGrid ? self->SnapX(v) : v; };
  auto sy = [&](double v) { return s.SnapToGrid ? self->SnapY(v) : v; };
  // The units factor is applied after snapping, so the grid works in internal units whatever the
  // display uses.
  auto fmt = [&](double v) { return FormatFloat(format, v * uf); };
  const double x = sx(self->XI2U(P.x())), y = sy(self->YI2U(P.y()));
  // While a band or outline shows, the text gives its start point and the distance without sign:
  // from 5 back to 2 it reads X 5 and dX 3.
  if (dragShape_) {
    const double x0 = sx(self->XI2U(DownX)), y0 = sy(self->YI2U(DownY));
    return " X = " + fmt(x0) + ", Y = " + fmt(y0) + "     dX = " + fmt(std::fabs(x - x0)) + ", dY = " +
           fmt(std::fabs(y - y0));
  }
  return " X = " + fmt(x) + ", Y = " + fmt(y);
}

void TZIDEDesigner::MouseMove(QPoint P, Qt::MouseButtons B) {
  const int32_t x = P.x(), y = P.y();
  const bool left = B & Qt::LeftButton;
  // A grab without the left button means that the release was not seen here; the mouse is let go
  // so it is not held on.
  if (!left && Clipped) Unclip();
  if (OnStatus) OnStatus(ReadOut(P));
  if (PageDesignerSettings().DisplayRulers) {
    // The rulers begin before the canvas does, so the marker needs the offset to sit level with
    // the pointer.
    HorzMarker = x + kRulerOffsetX;
    VertMarker = y + kRulerOffsetY;
    InvalidateHorzRuler();
    InvalidateVertRuler();
  }
  TZefaPropertyPanel& panel = PropertyPanel();
  if (ZoomToolActive) {
    CanvasCursor = 1;
  } else if (panel.SelectionCount() >= 2) {
    CanvasCursor = 0;
  } else if (TZefaPip* pip = PipAt(x, y); pip && !pip->Control->GetMirror() && !pip->Control->IsLocked()) {
    CanvasCursor = pip->Cursor;
  } else if (TZefaControl* c = ControlAtPixel(x, y)) {
    CanvasCursor = c->GetCursor();
  } else {
    CanvasCursor = 0;
  }
  ApplyCanvasCursor();
  // Readout, rulers and cursor follow the pointer at all times; what comes below is dragging.
  if (!left) return;
  if (Placing) {
    // Taking the smaller and larger values lets the user drag in any direction: from 50 to 20 the
    // corners are 20 and 50.
    QPoint p1 = SnapPixel(QPoint(std::min(x, DownX), std::min(y, DownY)));
    QPoint p2 = SnapPixel(QPoint(std::max(x, DownX), std::max(y, DownY)));
    if (PlaceClass && PlaceClass->InheritsFrom(TZefaControl::StaticClass())) {
      TPoint a{p1.x(), p1.y()}, b{p2.x(), p2.y()};
      if (a.X < b.X)
        TZefaControl::AdjustPlacePoints(*PlaceClass, a, b, 99);
      else
        TZefaControl::AdjustPlacePoints(*PlaceClass, b, a, 99);
      p1 = QPoint(a.X, a.Y);
      p2 = QPoint(b.X, b.Y);
    }
    // Keeps the outline visible when both corners snap to one point. With both at 40 the second
    // becomes 41 and the width 2, which PlaceComponent still treats as a plain click.
    if (p2.x() == p1.x()) p2.rx() += 1;
    if (p2.y() == p1.y()) p2.ry() += 1;
    ShowDragRect(p1.x(), p1.y(), p2.x(), p2.y());
  } else if (Selecting || ZoomToolActive) {
    // One pixel is added on each side, so even a press without movement gives a shape 3 pixels
    // wide. The size limit in LeftUp has to be read with this in mind.
    ShowDragRect(std::min(x, DownX) - 1, std::min(y, DownY) - 1, std::max(x, DownX) + 1, std::max(y, DownY) + 1);
  } else if (Resizing && ResizePip) {
    if (ResizePip->Control->IsLocked()) return;
    // Pixels are divided by the scale to get units, and the distance is snapped, not the resulting
    // edge.
    const double dx = SnapX((x - ResizePip->DownX) / ScaleX), dy = SnapY((y - ResizePip->DownY) / ScaleY);
    ResizePip->Control->PipDragged(ResizePip, dx, dy);
    SetDataChanged(FNE(dx, 0) || FNE(dy, 0));
  } else if (Dragging) {
    // A move still on the edge after a scroll step changes nothing and is
    // skipped; a move off it is always taken, or a timer ticking between any
    // two moves would swallow them all: the scrolling would never stop and
    // the controls would miss where the pointer went.
    const bool onEdge = x <= 0 || y <= 0 || x >= width() - 1 || y >= height() - 1;
    if (ScrollSkip > 0 && onEdge) {
      --ScrollSkip;
      return;
    }
    ScrollSkip = 0;
    AutoScrollCheck(P);
    // Again the distance is snapped and not the position, so controls in a selection keep their
    // places relative to each other.
    const double dx = SnapX((x - DownX) / ScaleX), dy = SnapY((y - DownY) / ScaleY);
    // Called for a zero distance too, which puts the controls back when the pointer returns to
    // where it started.
    MoveSelection(dx, dy);
    if (FNE(dx, 0) || FNE(dy, 0)) PropertyPanel().Modified(false);
  }
}

void TZIDEDesigner::AutoScrollCheck(QPoint P) {
  auto small = [](QScrollBar* b) { return b ? b->singleStep() : 0; };
  // The edges are the first and last pixel: on a canvas 800 wide, 0 scrolls left and 799 right. A
  // missing scroll bar gives a step of 0 and so no scrolling.
  ScrollDX = P.x() <= 0 ? -small(horzBar_) : P.x() >= width() - 1 ? small(horzBar_) : 0;
  ScrollDY = P.y() <= 0 ? -small(vertBar_) : P.y() >= height() - 1 ? small(vertBar_) : 0;
  if ((ScrollDX || ScrollDY) && !timer_.isActive()) {
    // The interval doubles as the mark that the timer is set up. Connecting again at a later start
    // would run several steps per tick.
    if (timer_.interval() != 1) {
      timer_.setInterval(1);
      timer_.setTimerType(Qt::PreciseTimer);
      QObject::connect(&timer_, &QTimer::timeout, this, [this] { Guarded([this] { AutoScrollTick(); }); });
    }
    timer_.start();
  } else if (!ScrollDX && !ScrollDY) {
    timer_.stop();
  }
}

void TZIDEDesigner::AutoScrollTick() {
  // Moves one bar and zeroes its delta through the reference when the end is reached. At 95 of 100
  // with a step of 10 the bar stops at 100, and the next tick clears the delta.
  auto step = [this](QScrollBar* bar, int32_t& delta) {
    if (!delta || !bar) {
      delta = 0;
      return;
    }
    const int pos = bar->value();
    if ((delta < 0 && pos > bar->minimum()) || (delta > 0 && pos < bar->maximum())) {
      bar->setValue(pos + delta);
      // Makes MouseMove skip one move that is still on the edge.
      ScrollSkip = 1;
    } else {
      delta = 0;
    }
  };
  step(horzBar_, ScrollDX);
  step(vertBar_, ScrollDY);
  // Stops once neither direction has anything left to scroll, even if the pointer stays on the
  // edge.
  if (!ScrollDX && !ScrollDY) timer_.stop();
}

// Creates the chosen class in DropContainer, then names, positions and selects it. It needs the
// state left by LeftDown, so it has to run before the release clears it.
void TZIDEDesigner::PlaceComponent(QPoint P) {
  TZefaPage* page = DesignPage();
  if (!page || !DropContainer || !PlaceClass) return;
  TComponent* made = PlaceClass->Create(page);
  auto* n = dynamic_cast<TZefaComponent*>(made);
  if (!n) {
    // The class made something that is no component, so it is freed here before the project is
    // touched.
    if (made) made->free();
    return;
  }
  SetDataChanged(true);
  n->SetParent(DropContainer);
  n->SetName(UniqueComponentName(*n));
  if (auto* c = dynamic_cast<TZefaControl*>(n)) {
    TZefaComponent* parent = c->Parent();
    // Positions are relative to the parent: with the parent at 2 and the release at 5.5, the
    // offset is 3.5 before snapping.
    const double pl = parent ? parent->PageLeft() : 0, pt = parent ? parent->PageTop() : 0;
    const TZefaPoint p0{SnapX(XI2U(P.x()) - pl), SnapY(YI2U(P.y()) - pt)};
    // An outline larger than 2 pixels in either direction counts as drawn and sets the size; a
    // smaller one only sets the position and keeps the class's own size.
    if (dragShape_ && (dragShape_->width() > 2 || dragShape_->height() > 2)) {
      const TZefaPoint p1{SnapX(XI2U(DownX) - pl), SnapY(YI2U(DownY) - pt)};
      c->ResizeTo(p1, p0);
    } else {
      c->SetPos(p0.X, p0.Y);
    }
    c->SetText(c->Name());
    c->Invalidate();
  }
  // Comes after the size test above, because hiding discards the shape.
  HideDragRect();
  if (PageDesignerEventHandler) PageDesignerEventHandler->AfterNewComponent(n);
  AddComponent(n);
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.BeginUpdate();
  panel.ClearSelection();
  panel.Select(n);
  panel.EndUpdate();
  // Not forced, so a repeated placement keeps its class and palette button.
  ResetPlacement(false);
}

// The item on its way from the tree. The drop's mime data is checked only for its format, so the
// item itself travels here.
TTreeDrag TreeDrag;

void TZIDEDesigner::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TZIDEDesigner::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->mimeData()->hasFormat(kTreeDragFormat) && TreeDrag.Item && TreeDragOver(TreeDrag.Item, TreeDrag.Ctrl))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TZIDEDesigner::dropEvent(QDropEvent* Event) {
  const TTreeDrag drag = TreeDrag;
  // Copied and cleared before anything else, so that an item cannot outlive its drag, even if the
  // drop is refused.
  TreeDrag = {};
  if (!Event->mimeData()->hasFormat(kTreeDragFormat) || !drag.Item) return Event->ignore();
  const QPoint p = Event->position().toPoint();
  Guarded([&] { TreeDragDrop(drag.Item, drag.Ctrl, p.x(), p.y()); });
  Event->acceptProposedAction();
  TakeKeys();
}

// Without Ctrl only data fields can be dropped, as TreeDragDrop makes nothing from other items
// then.
bool TZIDEDesigner::TreeDragOver(TZefaComponent* Item, bool Ctrl) {
  return Ctrl || dynamic_cast<TZefaDataField*>(Item) != nullptr;
}

void TZIDEDesigner::TreeDragDrop(TZefaComponent* Item, bool Ctrl, int32_t X, int32_t Y) {
  auto* current = dynamic_cast<TZIDEDesigner*>(CurrentDesigner);
  if (!current || !Item) return;
  TZefaPage* page = current->DesignPage();
  if (!page) return;
  DropContainer = ContainerAtPixel(X, Y, TZefaControl::StaticClass());
  // Empty ground falls back to the page, so a dropped field still gets a parent.
  if (!DropContainer) DropContainer = current->Page;
  TZefaControl* made = nullptr;
  auto* field = dynamic_cast<TZefaDataField*>(Item);
  if (!Ctrl) {
    // The width follows the field's size: a size of 25 gives 2.5.
    if (field && CreateTextControlProc && (made = CreateTextControlProc(page, field))) made->SetWidth(field->GetSize() / 10.0);
  } else if (dynamic_cast<TZefaMemoField*>(Item)) {
    if (CreateDataMemoControlProc) made = CreateDataMemoControlProc(page, Item);
  } else if (field) {
    if (CreateDataTextControlProc && (made = CreateDataTextControlProc(page, field))) made->SetWidth(field->GetSize() / 10.0);
  } else if (auto* control = dynamic_cast<TZefaControl*>(Item)) {
    made = dynamic_cast<TZefaControl*>(control->ClassType().Create(page));
    if (made) {
      made->SetWidth(control->GetWidth());
      made->SetHeight(control->GetHeight());
      // A control dropped with Ctrl yields a new one of the same class and size that mirrors the
      // original.
      made->SetMirror(control);
    }
  }
  // An unset creation hook or an unsuitable item ends here, before the project is marked as
  // changed.
  if (!made) return;
  SetDataChanged(true);
  made->SetParent(DropContainer);
  made->SetName(UniqueComponentName(*made));
  TZefaComponent* parent = made->Parent();
  const double pl = parent ? parent->PageLeft() : 0, pt = parent ? parent->PageTop() : 0;
  made->SetPos(current->SnapX(XI2U(X) - pl), current->SnapY(YI2U(Y) - pt));
  made->Invalidate();
  if (PageDesignerEventHandler) PageDesignerEventHandler->AfterNewComponent(made);
  AddComponent(made);
  SelectOnly(made);
}

void TZIDEDesigner::LeftUp(QPoint P, Qt::KeyboardModifiers M) {
  // A release after centring or a Shift click has no gesture to finish.
  if (!Placing && !Selecting && !Resizing && !Dragging && !ZoomToolActive) return;
  if (ZoomToolActive) {
    // The shape includes the extra pixel on each side: a drag of 2 pixels gives a width of 5 and
    // still zooms in at the point, while 3 pixels give 6 and zoom to the rectangle.
    if (dragShape_ && (dragShape_->width() > 5 || dragShape_->height() > 5)) {
      const QRect r = *dragShape_;
      ZoomToRect(XI2U(r.left()), YI2U(r.top()), XI2U(r.left() + r.width() - 1), YI2U(r.top() + r.height() - 1));
    } else {
      ZoomIn(XI2U(P.x()), YI2U(P.y()));
    }
    // Holding Shift keeps the zoom tool for another use; otherwise it ends and the plug-ins are
    // told.
    ZoomToolActive = M & Qt::ShiftModifier;
    if (!ZoomToolActive) {
      if (PageDesignerEventHandler) PageDesignerEventHandler->AfterZoomToolChange();
      HideDragRect();
    }
  }
  if (Placing) PlaceComponent(P);
  if (Resizing) PropertyPanel().Modified(false);
  if (Selecting && dragShape_) {
    SelectInRect(BandContainer, *dragShape_);
    HideDragRect();
  }
}

void TZIDEDesigner::RightDown(QPoint P, Qt::KeyboardModifiers M) {
  TZefaControl* c = PipAt(P.x(), P.y()) ? PipAt(P.x(), P.y())->Control : ControlAtPixel(P.x(), P.y());
  // A right press on empty ground keeps the selection, so the popup on release still applies to
  // it.
  if (!c) return;
  if (M & Qt::ShiftModifier)
    PropertyPanel().ToggleSelection(c);
  else
    SelectOnly(c);
}

void TZIDEDesigner::RightUp(QPoint P, Qt::KeyboardModifiers M) {
  // With the zoom tool on, the right button zooms out and opens no popup.
  if (ZoomToolActive) {
    ZoomOut();
    ZoomToolActive = M & Qt::ShiftModifier;
    if (!ZoomToolActive && PageDesignerEventHandler) PageDesignerEventHandler->AfterZoomToolChange();
    return;
  }
  if (PropertyPanel().SelectionCount() > 0 && PageDesignerEventHandler) {
    // The popup expects screen coordinates, so the canvas point is converted first.
    TPoint screen{mapToGlobal(P).x(), mapToGlobal(P).y()};
    PageDesignerEventHandler->ShowControlPopup(&screen);
  }
}

}  // namespace zefa
