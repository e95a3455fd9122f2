// On a real X server (run under xvfb-run): the component clipboard as other
// programs see it through xclip, and real pointer drags through xdotool.
// The helpers run as processes while the event loop spins, so this program
// can answer their selection requests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "designer/pages/component_clipboard.h"
#include "designer/pages/tests/page_fixture.h"
#include "testing/window_manager.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/forms/guard.h"

using namespace zefa;
using namespace zefa::testing;

namespace {

// Runs a helper to its end with the event loop spinning; its standard output.
QByteArray RunHelper(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  QElapsedTimer t;
  t.start();
  while (!p.waitForFinished(5) && t.elapsed() < 60000) QApplication::processEvents();
  return p.readAllStandardOutput();
}

void Spin(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The whole screen into a picture in the current folder, for a person to
// look at; nothing without ImageMagick's import.
void Screenshot(const QString& Name) {
  if (!QStandardPaths::findExecutable("import").isEmpty()) RunHelper("import", {"-window", "root", Name});
}

struct CountingServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int) override {
    ++boxes;
    return platform::mrOk;
  }
  int boxes = 0;
};

}  // namespace

TEST(X11Session, AnotherProgramReadsAndWritesTheComponentClipboard) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  PageFixture f;
  CurrentDesigner = f.canvas.get();
  auto* a = f.Add(f.page, 1, 1);
  auto* b = f.Add(f.page, 1, 2);
  PropertyPanel().Select(a);
  PropertyPanel().Select(b);
  PropertyPanel().CopySelection();
  const QByteArray read = RunHelper("xclip", {"-selection", "clipboard", "-o", "-t", kComponentClipboardFormat});
  ASSERT_FALSE(read.isEmpty());
  EXPECT_EQ(read[0], 2);

  // A hostile block offered by another program: at most two boxes.
  QTemporaryDir dir;
  QFile file(dir.filePath("block"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(read.left(read.size() / 2));
  file.close();
  RunHelper("xclip", {"-selection", "clipboard", "-t", kComponentClipboardFormat, "-i", file.fileName()});
  Spin(200);
  auto services = std::make_unique<CountingServices>();
  CountingServices* counter = services.get();
  auto old = platform::InstallServices(std::move(services));
  PropertyPanel().ClearSelection();
  Guarded([] { PropertyPanel().PasteSelection(); });
  EXPECT_GE(counter->boxes, 1);
  EXPECT_LE(counter->boxes, 2);
  platform::InstallServices(std::move(old));
  CurrentDesigner = nullptr;
}

TEST(X11Session, APointerDragMovesByTheSnappedAmount) {
  PageFixture f(700, 500);
  f.canvas->move(0, 0);
  f.canvas->show();
  f.canvas->raise();
  auto* a = f.Add(f.page, 1, 1);
  Spin(300);
  const QPoint from = f.canvas->mapToGlobal(QPoint(f.canvas->XU2I(1.2), f.canvas->YU2I(1.1)));
  const QPoint to = from + QPoint(48, 25);  // 0.67 and 0.35 inch at 75 %
  auto xdo = [](const QStringList& Args) { RunHelper("xdotool", Args); };
  xdo({"mousemove", QString::number(from.x()), QString::number(from.y())});
  Spin(100);
  xdo({"mousedown", "1"});
  Spin(100);
  xdo({"mousemove", QString::number(from.x() + 20), QString::number(from.y() + 10)});
  Spin(100);
  xdo({"mousemove", QString::number(to.x()), QString::number(to.y())});
  Spin(100);
  xdo({"mouseup", "1"});
  Spin(200);
  EXPECT_NEAR(a->GetLeft(), 1.7, 1e-9);
  EXPECT_NEAR(a->GetTop(), 1.3, 1e-9);
  EXPECT_FALSE(f.canvas->Clipped);
}

// The pointer held past the canvas's bottom edge during a drag scrolls the
// page; moving back inside or releasing stops it, and so does the end of the
// range. The controls move by the snapped pixel distance from the press, so
// while the view scrolls the dragged one keeps its place on the page.
TEST(X11Session, ADragHeldOnTheEdgeScrollsUntilItComesBackOrEnds) {
  PageFixture f(700, 500);
  QWidget tab;
  auto* grid = new QGridLayout(&tab);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* vert = new QScrollBar(Qt::Vertical);
  auto* horz = new QScrollBar(Qt::Horizontal);
  grid->addWidget(f.canvas.get(), 0, 0);
  grid->addWidget(vert, 0, 1);
  grid->addWidget(horz, 1, 0);
  f.canvas->SetVertScrollBar(vert);
  f.canvas->SetHorzScrollBar(horz);
  // The fixture frees the canvas, so the tab must let it go first, also when
  // a check below ends the test early.
  TScopeGuard unparent([&] {
    f.canvas->SetVertScrollBar(nullptr);
    f.canvas->SetHorzScrollBar(nullptr);
    grid->removeWidget(f.canvas.get());
    f.canvas->setParent(nullptr);
  });
  tab.resize(716, 516);
  tab.move(0, 0);
  tab.show();
  tab.raise();
  f.canvas->SetZoomFactor(100);
  // Long enough that the scrolling is still going when the pointer comes back.
  f.page->SetPageHeight(1000);
  auto* a = f.Add(f.page, 1, 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
  f.canvas->Refresh();
  ASSERT_GT(vert->maximum(), 90000);  // 1002 inches of 96 pixels in about 500

  const QPoint down = f.canvas->mapToGlobal(QPoint(f.canvas->XU2I(1.2), f.canvas->YU2I(1.1)));
  const int downY = f.canvas->YU2I(1.1), edge = f.canvas->height() - 1;
  const QPoint below = f.canvas->mapToGlobal(QPoint(f.canvas->XU2I(1.2), edge + 30));
  auto offset = [&](int Y) { return std::nearbyint((Y - downY) / 96.0 * 10) / 10; };
  auto xdo = [](const QStringList& Args) { RunHelper("xdotool", Args); };
  auto moveTo = [&](QPoint P) { xdo({"mousemove", QString::number(P.x()), QString::number(P.y())}); };
  constexpr int kWait = 10000;

  moveTo(down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas->underMouse(); }, kWait));
  xdo({"mousedown", "1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas->Dragging; }, kWait));
  moveTo(down + QPoint(0, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(a->GetTop() - 1.1) < 1e-9; }, kWait));

  // Held below the edge: the position grows while the control keeps its page
  // place, so on the screen it goes up by what was scrolled.
  ASSERT_EQ(vert->value(), 0);
  const int unscrolled = f.canvas->YU2I(1 + offset(edge));
  moveTo(below);
  ASSERT_TRUE(QTest::qWaitFor([&] { return vert->value() >= 40; }, kWait));
  EXPECT_TRUE(f.canvas->AutoScrolling());
  Screenshot("autoscroll_mid.png");
  const int first = vert->value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vert->value() > first; }, kWait));
  EXPECT_NEAR(a->GetTop(), 1 + offset(edge), 1e-9);
  EXPECT_EQ(f.canvas->YU2I(a->GetTop()) + vert->value(), unscrolled);

  // Back inside: the scrolling stops and the control takes the move.
  ASSERT_TRUE(f.canvas->AutoScrolling());
  moveTo(down + QPoint(0, 96));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.canvas->AutoScrolling(); }, kWait));
  EXPECT_LT(vert->value(), vert->maximum());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(a->GetTop() - 2) < 1e-9; }, kWait));
  int still = vert->value();
  QTest::qWait(100);
  EXPECT_EQ(vert->value(), still);

  // Back on the edge near the end of the range: it stops there by itself.
  vert->setValue(vert->maximum() - 100);
  still = vert->value();
  moveTo(below);
  ASSERT_TRUE(QTest::qWaitFor([&] { return vert->value() > still; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.canvas->AutoScrolling(); }, kWait));
  EXPECT_EQ(vert->value(), vert->maximum());

  xdo({"mouseup", "1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.canvas->Dragging; }, kWait));
  still = vert->value();
  QTest::qWait(100);
  EXPECT_EQ(vert->value(), still);
  EXPECT_FALSE(f.canvas->AutoScrolling() || f.canvas->Clipped);
  EXPECT_NEAR(a->GetTop(), 1 + offset(edge), 1e-9);
  EXPECT_NEAR(a->GetLeft(), 1, 1e-9);
  Screenshot("autoscroll_after.png");
}

// The pointer shape follows real pointer motion under a window manager: the
// control's own cursor over it, the default over the page, the resize cursor
// over a handle of the selected control.
TEST(X11Session, ThePointerShowsWhatAPressWouldDo) {
  constexpr int kWait = 10000;
  TTestWindowManager wm(kWait);
  const bool managed = wm.Running();
  PageFixture f(700, 500);
  f.canvas->move(40, 40);
  f.canvas->show();
  f.canvas->raise();
  f.canvas->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.canvas.get()));
  if (managed) {
    // Framed and placed: the same place twice a fifth of a second apart, so
    // that the pointer goes where the canvas is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas->frameGeometry() != f.canvas->geometry(); }, kWait));
    QRect was;
    for (int i = 0; i < kWait / 200 && f.canvas->frameGeometry() != was; ++i) {
      was = f.canvas->frameGeometry();
      QTest::qWait(200);
    }
  }
  auto* a = f.Add(f.page, 1, 1, 2);
  a->SetCursor(-21);  // crHandPoint
  f.canvas->Refresh();
  auto moveToPixel = [&](QPoint P) {
    const QPoint p = f.canvas->mapToGlobal(P);
    RunHelper("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
  };
  auto moveTo = [&](double X, double Y) { moveToPixel(QPoint(f.canvas->XU2I(X), f.canvas->YU2I(Y))); };
  // What the widget under the pointer shows.
  auto shapeUnderPointer = [&]() -> Qt::CursorShape {
    QWidget* w = QApplication::widgetAt(QCursor::pos());
    if (w != f.canvas.get()) return Qt::BlankCursor;
    return w->testAttribute(Qt::WA_SetCursor) ? w->cursor().shape() : Qt::ArrowCursor;
  };
  moveTo(2, 1.05);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shapeUnderPointer() == Qt::PointingHandCursor; }, kWait));
  moveTo(5, 2.5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shapeUnderPointer() == Qt::ArrowCursor; }, kWait));
  PropertyPanel().Select(a);
  f.canvas->Refresh();
  // The handle in the middle of the text's left side.
  ASSERT_FALSE(f.canvas->Pips().empty());
  const TRect r = f.canvas->Pips().front()->GetScreenRect();
  const QPoint handle((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  moveToPixel(handle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shapeUnderPointer() == Qt::SizeHorCursor; }, kWait));
  // Two selected: the default pointer, also over the handle, once the canvas
  // has seen the move (until then it shows the handle's).
  auto* b = f.Add(f.page, 1, 3);
  PropertyPanel().Select(b);
  moveToPixel(handle + QPoint(1, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shapeUnderPointer() == Qt::ArrowCursor; }, kWait));
  PropertyPanel().ClearSelection();
}
