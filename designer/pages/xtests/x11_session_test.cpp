// On a real X server (run under xvfb-run): the component clipboard as other
// programs see it through xclip, and a real pointer drag through xdotool.
// The helpers run as processes while the event loop spins, so this program
// can answer their selection requests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "designer/pages/component_clipboard.h"
#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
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
  while (!p.waitForFinished(5) && t.elapsed() < 10000) QApplication::processEvents();
  return p.readAllStandardOutput();
}

void Spin(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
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
