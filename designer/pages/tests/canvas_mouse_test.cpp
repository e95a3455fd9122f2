// Mouse sequences on the canvas: what ends up selected, where controls
// move, what is placed, how the zoom tool zooms and what the read-out says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <string>

#include "designer/pages/page_designer_form.h"
#include "designer/pages/tests/page_fixture.h"
#include "runtime/classes/owned.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/zefa_control.h"

using namespace zefa;
using namespace zefa::testing;

namespace {

void Send(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
          Qt::KeyboardModifiers M) {
  QMouseEvent e(Type, QPointF(P), QPointF(W->mapToGlobal(P)), Button, Buttons, M);
  QApplication::sendEvent(W, &e);
}

// Press at A, move through the points, release at the last one.
void Drag(QWidget* W, QPoint A, std::initializer_list<QPoint> Moves, Qt::KeyboardModifiers M = Qt::NoModifier) {
  Send(W, QEvent::MouseButtonPress, A, Qt::LeftButton, Qt::LeftButton, M);
  QPoint last = A;
  for (QPoint p : Moves) {
    Send(W, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, M);
    last = p;
  }
  Send(W, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton, M);
}

struct MouseFixture : PageFixture {
  MouseFixture() {
    canvas->show();
    PlaceClass = nullptr;
    RepeatPlace = false;
    ZoomToolActive = false;
    a = Add(page, 1, 1);
    b = Add(page, 1, 3);
    project->ClearChanged();
  }
  ~MouseFixture() {
    PlaceClass = nullptr;
    RepeatPlace = false;
    ZoomToolActive = false;
  }
  QPoint At(double X, double Y) { return QPoint(canvas->XU2I(X), canvas->YU2I(Y)); }
  TZefaText* a;
  TZefaText* b;
};

}  // namespace

TEST(CanvasMouse, PressMoveReleaseSequences) {
  // At 75 % one inch is 72 pixels; the grid snaps to 0.1 inch.
  enum Start { kOnA, kOnPage };
  struct Case {
    const char* name;
    Start start;
    int dx, dy;
    Qt::KeyboardModifiers mods;
    bool lockA;
    int selected;     // number of selected components afterwards
    bool aSelected;
    double aLeft, aTop;
    bool changed;
  } cases[] = {
      {"click selects", kOnA, 0, 0, Qt::NoModifier, false, 1, true, 1, 1, false},
      {"drag moves by the snapped offset", kOnA, 48, 25, Qt::NoModifier, false, 1, true, 1.7, 1.3, true},
      {"locked controls stay", kOnA, 48, 25, Qt::NoModifier, true, 1, true, 1, 1, true},
      {"ctrl only centres", kOnA, 48, 25, Qt::ControlModifier, false, 0, false, 1, 1, false},
      {"shift toggles", kOnA, 0, 0, Qt::ShiftModifier, false, 1, true, 1, 1, false},
      {"alt does nothing", kOnA, 48, 25, Qt::AltModifier, false, 0, false, 1, 1, false},
      {"band over both", kOnPage, 150, 200, Qt::NoModifier, false, 2, true, 1, 1, false},
      {"click on the page clears", kOnPage, 0, 0, Qt::NoModifier, false, 0, false, 1, 1, false},
  };
  for (const Case& k : cases) {
    MouseFixture f;
    f.a->SetLocked(k.lockA);
    const QPoint start = k.start == kOnA ? f.At(1.2, 1.1) : f.At(0.5, 0.5);
    Drag(f.canvas.get(), start, {start + QPoint(k.dx / 2, k.dy / 2), start + QPoint(k.dx, k.dy)}, k.mods);
    EXPECT_EQ(PropertyPanel().SelectionCount(), k.selected) << k.name;
    EXPECT_EQ(PropertyPanel().IsSelected(f.a), k.aSelected) << k.name;
    EXPECT_NEAR(f.a->GetLeft(), k.aLeft, 1e-9) << k.name;
    EXPECT_NEAR(f.a->GetTop(), k.aTop, 1e-9) << k.name;
    EXPECT_EQ(f.project->DataChanged, k.changed) << k.name;
    EXPECT_FALSE(f.canvas->Dragging || f.canvas->Selecting || f.canvas->Clipped) << k.name;
    EXPECT_FALSE(f.canvas->DragShape().has_value()) << k.name;
  }
}

TEST(CanvasMouse, DragOfASelectionMovesAllUnlocked) {
  MouseFixture f;
  PropertyPanel().Select(f.a);
  PropertyPanel().Select(f.b);
  f.b->SetLocked(true);
  Drag(f.canvas.get(), f.At(1.2, 1.1), {f.At(2.2, 1.1)});
  EXPECT_EQ(PropertyPanel().SelectionCount(), 2);  // a press on a selected one keeps the rest
  EXPECT_NEAR(f.a->GetLeft(), 2, 1e-9);
  EXPECT_NEAR(f.b->GetLeft(), 1, 1e-9);
}

TEST(CanvasMouse, BandSelectsInOneRebuild) {
  MouseFixture f;
  const QPoint from = f.At(0.5, 0.5);
  Send(f.canvas.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Send(f.canvas.get(), QEvent::MouseMove, f.At(3, 4), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  ASSERT_TRUE(f.canvas->DragShape().has_value());
  // The band shows on the painted canvas, XOR silver over white.
  QImage img = f.Paint();
  EXPECT_NE(PixelColor(img, f.canvas->DragShape()->left(), f.canvas->YU2I(2)), TColor(0x00FFFFFF));
  const int64_t before = PropertyPanel().RebuildCount();
  Send(f.canvas.get(), QEvent::MouseButtonRelease, f.At(3, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(PropertyPanel().RebuildCount() - before, 1);
  EXPECT_EQ(PropertyPanel().SelectionCount(), 2);
}

TEST(CanvasMouse, PlacingByClickAndByDrag) {
  struct Case {
    const char* name;
    int dx, dy;
    bool repeat;
    double left, top, width;
  } cases[] = {
      {"click places at the snapped point", 0, 0, false, 4, 5, -1},
      {"drag gives the dragged rectangle", 144, 36, false, 4, 5, 2},
      {"shift keeps placing", 0, 0, true, 4, 5, -1},
  };
  for (const Case& k : cases) {
    MouseFixture f;
    PlaceClass = &TZefaText::StaticClass();
    RepeatPlace = k.repeat;
    const QPoint at = f.At(4.02, 5.03);
    Drag(f.canvas.get(), at, {at + QPoint(k.dx, k.dy)});
    auto* n = dynamic_cast<TZefaText*>(f.page->FindComponent("Text3"));
    ASSERT_NE(n, nullptr) << k.name;
    EXPECT_EQ(n->GetText(), "Text3") << k.name;
    EXPECT_NEAR(n->GetLeft(), k.left, 1e-9) << k.name;
    EXPECT_NEAR(n->GetTop(), k.top, 1e-9) << k.name;
    if (k.width > 0) {
      EXPECT_NEAR(n->GetWidth(), k.width, 1e-9) << k.name;
    }
    EXPECT_EQ(PropertyPanel().SelectionCount(), 1) << k.name;
    EXPECT_TRUE(PropertyPanel().IsSelected(n)) << k.name;
    EXPECT_TRUE(f.project->DataChanged) << k.name;
    EXPECT_EQ(PlaceClass != nullptr, k.repeat) << k.name;
  }
}

// The palette button that chose the class comes back up once the component
// is placed, its page's pointer down; with Shift it stays down.
TEST(CanvasMouse, ThePaletteButtonComesBackUpAfterAPlacement) {
  for (const bool repeat : {false, true}) {
    MouseFixture f;
    QWidget palette;
    auto* pointer = new TZefaDesignButton("", &palette);
    auto* text = new TZefaDesignButton("TZefaText", &palette);
    TScopeGuard forget([] {
      PlaceClass = nullptr;
      RepeatPlace = false;
      CurrentDesignButton = nullptr;
    });
    QTest::mouseClick(text, Qt::LeftButton, repeat ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_TRUE(text->isChecked()) << "a click leaves the button down";
    const QPoint at = f.At(4.02, 5.03);
    Drag(f.canvas.get(), at, {at});
    EXPECT_NE(f.page->FindComponent("Text3"), nullptr);
    EXPECT_EQ(text->isChecked(), repeat);
    EXPECT_EQ(pointer->isChecked(), !repeat);
  }
}

TEST(CanvasMouse, ZoomToolZoomsInAtThePointOrToTheBand) {
  // The band is the mouse distance plus its one-pixel margins and the end pixel.
  struct Case {
    int dx, dy;
    bool shift;
    double low, high;
  } cases[] = {
      {2, 2, false, 100, 100},     // band 5 x 5: one step in at the point
      {3, 0, true, 1600, 1600},    // band 6 wide: zoom to the band
      {288, 144, false, 230, 235}, // a 4-inch band: 899 pixels over 4.03 inches
  };
  for (const Case& k : cases) {
    MouseFixture f;
    ZoomToolActive = true;
    const QPoint at = f.At(2, 2);
    Drag(f.canvas.get(), at, {at + QPoint(k.dx, k.dy)}, k.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_GE(f.canvas->ZoomFactor, k.low) << k.dx;
    EXPECT_LE(f.canvas->ZoomFactor, k.high) << k.dx;
    EXPECT_EQ(ZoomToolActive, k.shift) << k.dx;
    EXPECT_EQ(PropertyPanel().SelectionCount(), 0) << k.dx;
  }
}

TEST(CanvasMouse, ReadOutShowsUnitsAndDistances) {
  MouseFixture f;
  std::string status;
  f.canvas->OnStatus = [&](const std::string& s) { status = s; };
  Send(f.canvas.get(), QEvent::MouseMove, f.At(2.5, 1.32), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(status, " X = 2.5, Y = 1.3");  // snapped to 0.1 inch, one decimal
  EXPECT_EQ(f.canvas->HorzMarker, f.canvas->XU2I(2.5) + 27);
  EXPECT_EQ(f.canvas->VertMarker, f.canvas->YU2I(1.32) + 2);
  PageDesignerSettings().SnapToGrid = false;
  const QPoint from = f.At(0.5, 0.5);
  Send(f.canvas.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Send(f.canvas.get(), QEvent::MouseMove, from + QPoint(36, 72), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  Send(f.canvas.get(), QEvent::MouseMove, from + QPoint(36, 72), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(status, " X = 0.500, Y = 0.500     dX = 0.500, dY = 1.000");
  Send(f.canvas.get(), QEvent::MouseButtonRelease, from + QPoint(36, 72), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

TEST(CanvasMouse, DropOfAControlWithCtrlMakesAMirror) {
  MouseFixture f;
  CurrentDesigner = f.canvas.get();
  EXPECT_TRUE(TZIDEDesigner::TreeDragOver(f.a, true));
  EXPECT_FALSE(TZIDEDesigner::TreeDragOver(f.a, false));
  const QPoint at = f.At(4.03, 6.02);
  f.canvas->TreeDragDrop(f.a, true, at.x(), at.y());
  auto* made = dynamic_cast<TZefaText*>(f.page->FindComponent("Text3"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMirror(), f.a);
  EXPECT_NEAR(made->GetLeft(), 4, 1e-9);
  EXPECT_NEAR(made->GetTop(), 6, 1e-9);
  EXPECT_EQ(PropertyPanel().Selection(0), made);
  EXPECT_TRUE(f.project->DataChanged);
  // Without Ctrl a control is no data field: nothing is made.
  f.canvas->TreeDragDrop(f.a, false, at.x(), at.y());
  EXPECT_EQ(f.page->FindComponent("Text4"), nullptr);
  CurrentDesigner = nullptr;
}

// A Ctrl-drag of a data field out of the project tree drops through Qt's
// drag events: a data text for the field where it was let go. Drags of
// another kind, or with no tree item, are refused.
TEST(CanvasMouse, AFieldDraggedFromTheTreeBecomesADataText) {
  MouseFixture f;
  CurrentDesigner = f.canvas.get();
  auto* view = dynamic_cast<TZefaDataView*>(f.project->NewDataObject(TZefaDataView::StaticClass()));
  ASSERT_NE(view, nullptr);
  view->SetName("Orders");
  auto* field = Create<TZefaStringField>(view);
  field->SetParent(view);
  field->SetFieldName("Country");
  field->SetSize(20);
  QMimeData tree, other;
  tree.setData(kTreeDragFormat, "node");
  other.setText("Country");
  const QPoint at = f.At(2.02, 4.01);
  auto enter = [&](const QMimeData& Data) {
    QDragEnterEvent e(at, Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.canvas.get(), &e);
    return e.isAccepted();
  };
  EXPECT_FALSE(enter(tree)) << "no drag from the tree runs";
  TreeDrag = {field, true};
  EXPECT_FALSE(enter(other));
  EXPECT_TRUE(enter(tree));
  QDropEvent drop(at, Qt::MoveAction, &tree, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.canvas.get(), &drop);
  EXPECT_EQ(TreeDrag.Item, nullptr);
  ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
  auto* made = dynamic_cast<TZefaDataText*>(PropertyPanel().Selection(0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Page(), f.page);
  EXPECT_EQ(made->GetDataField(), "Country");
  EXPECT_NEAR(made->GetLeft(), 2, 1e-9);
  EXPECT_NEAR(made->GetTop(), 4, 1e-9);
  EXPECT_NEAR(made->GetWidth(), 2, 1e-9);
  CurrentDesigner = nullptr;
}

// Pips are drawn in the canvas's own pixels and hit there too, wherever the
// canvas sits inside its parent.
TEST(CanvasMouse, APipIsHitWhereItIsDrawnWhereverTheCanvasSits) {
  PageFixture f;
  auto* text = f.Add(f.page, 1, 1, 2, 0.5);
  auto parent = std::make_unique<QWidget>();
  f.canvas->setParent(parent.get());
  f.canvas->move(30, 40);
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(text);
  ASSERT_FALSE(f.canvas->Pips().empty());
  const TZefaPip& first = *f.canvas->Pips().front();
  const int x = f.canvas->XU2I(first.PageX), y = f.canvas->YU2I(first.PageY);
  EXPECT_EQ(f.canvas->PipAt(x, y), &first);
  EXPECT_EQ(f.canvas->PipAt(x + 30, y + 40), nullptr);
  PropertyPanel().ClearSelection();
  f.canvas->setParent(nullptr);
}

// A drag resting on the canvas's bottom edge scrolls the page with the
// timer; the offset stays measured in pixels from the press, so the dragged
// control keeps its page place and goes up the screen by what was scrolled.
TEST(CanvasMouse, AutoScrollRunsOnlyWhileTheDragRestsOnTheEdge) {
  enum End { kBackInside, kReleasedOnTheEdge, kHeldToTheEnd };
  for (End end : {kBackInside, kReleasedOnTheEdge, kHeldToTheEnd}) {
    MouseFixture f;
    QScrollBar horz, vert;
    f.canvas->SetHorzScrollBar(&horz);
    f.canvas->SetVertScrollBar(&vert);
    TScopeGuard forget([&] {
      f.canvas->SetHorzScrollBar(nullptr);
      f.canvas->SetVertScrollBar(nullptr);
    });
    f.canvas->Refresh();
    ASSERT_GT(vert.maximum(), 100);  // 13 inches of 72 pixels in 700
    QWidget* w = f.canvas.get();
    const QPoint down = f.At(1.2, 1.1);
    const int edge = w->height() - 1;
    auto offset = [&](int Y) { return std::nearbyint((Y - down.y()) / 72.0 * 10) / 10; };
    Send(w, QEvent::MouseButtonPress, down, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(w, QEvent::MouseMove, down + QPoint(0, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(f.canvas->AutoScrolling()) << end;
    // Past the edge: the grabbed pointer counts as on it.
    Send(w, QEvent::MouseMove, QPoint(down.x(), edge + 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(f.canvas->AutoScrolling()) << end;
    const int onScreen = f.canvas->YU2I(f.a->GetTop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vert.value() >= 30; }, 10000)) << end;
    EXPECT_NEAR(f.a->GetTop(), 1 + offset(edge), 1e-9) << end;
    EXPECT_EQ(f.canvas->YU2I(f.a->GetTop()) + vert.value(), onScreen) << end;
    QPoint last(down.x(), edge);
    if (end == kBackInside) {
      last = down + QPoint(0, 72);
      Send(w, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      EXPECT_FALSE(f.canvas->AutoScrolling()) << end;
      EXPECT_NEAR(f.a->GetTop(), 2, 1e-9) << end;
    } else if (end == kHeldToTheEnd) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !f.canvas->AutoScrolling(); }, 10000)) << end;
      EXPECT_EQ(vert.value(), vert.maximum()) << end;
    }
    Send(w, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(f.canvas->AutoScrolling()) << end;
    const int stopped = vert.value();
    QTest::qWait(30);
    EXPECT_EQ(vert.value(), stopped) << end;
    EXPECT_LE(vert.value(), vert.maximum()) << end;
    EXPECT_NEAR(f.a->GetTop(), 1 + offset(last.y()), 1e-9) << end;
    EXPECT_FALSE(f.canvas->Clipped || f.canvas->Dragging) << end;
  }
}

// The pointer shows what a press would do: the zoom cursor with the zoom
// tool, the pip's resize cursor over a pip of the one selected unlocked
// control, the control's own cursor over a control, and the default pointer
// over the page and whenever several components are selected.
TEST(CanvasMouse, ThePointerFollowsTheCursorRule) {
  const QCursor zoom(QPixmap(16, 16), 3, 3);
  RegisteredCursorProc = [&](int16_t C) { return C == 1 ? &zoom : nullptr; };
  enum Over { kPage, kA, kPipOfA };
  struct Case {
    const char* name;
    Over over;
    bool zoomTool, bothSelected, lockA, mirrorA;
    int16_t aCursor;
    Qt::CursorShape shape;  // ArrowCursor with WA_SetCursor off: the default
  } cases[] = {
      {"page", kPage, false, false, false, false, -21, Qt::ArrowCursor},
      {"control", kA, false, false, false, false, -21, Qt::PointingHandCursor},
      {"control default", kA, false, false, false, false, 0, Qt::ArrowCursor},
      {"pip", kPipOfA, false, false, false, false, -21, Qt::SizeHorCursor},
      {"pip of locked", kPipOfA, false, false, true, false, -21, Qt::PointingHandCursor},
      {"pip of mirror", kPipOfA, false, false, false, true, -21, Qt::PointingHandCursor},
      {"two selected", kA, false, true, false, false, -21, Qt::ArrowCursor},
      {"zoom tool", kA, true, false, false, false, -21, Qt::BitmapCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFixture f;
    f.a->SetWidth(2);
    f.a->SetCursor(c.aCursor);
    f.a->SetLocked(c.lockA);
    if (c.mirrorA) f.a->SetMirror(f.b);
    PropertyPanel().Select(f.a);
    if (c.bothSelected) PropertyPanel().Select(f.b);
    ZoomToolActive = c.zoomTool;
    // From a point of the page first, so that every case changes the pointer.
    QPoint p = c.over == kPage ? f.At(5, 6) : f.At(2, 1.05);
    if (c.over == kPipOfA) {
      // A text has a handle in the middle of each side; one pixel inside the
      // left one is on the control too.
      ASSERT_FALSE(f.canvas->Pips().empty());
      const TRect r = f.canvas->Pips().front()->GetScreenRect();
      p = QPoint((r.Left + r.Right) / 2 + 1, (r.Top + r.Bottom) / 2);
      ASSERT_NE(f.canvas->ControlAtPixel(p.x(), p.y()), nullptr);
    }
    Send(f.canvas.get(), QEvent::MouseMove, f.At(6, 8), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(f.canvas.get(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const bool set = f.canvas->testAttribute(Qt::WA_SetCursor);
    EXPECT_EQ(set ? f.canvas->cursor().shape() : Qt::ArrowCursor, c.shape);
    EXPECT_EQ(set, c.shape != Qt::ArrowCursor);
    EXPECT_EQ(f.canvas->cursor().hotSpot() == QPoint(3, 3), c.zoomTool);
    if (c.mirrorA) f.a->SetMirror(nullptr);
  }
  RegisteredCursorProc = nullptr;
}
