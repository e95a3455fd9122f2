// On a real X server (run under xvfb-run): the designer's main window driven
// by real pointer and key events from xdotool: the project toolbar's button,
// the Project menu, F9 and Alt+X. The helpers run as processes while the
// event loop spins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/tools/toolbar_project.h"
#include "designer/tools/toolbar_support.h"
#include "platform/services.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;
using namespace zefa::designer;

namespace {

void RunHelper(const QStringList& Args) {
  QProcess p;
  p.start("xdotool", Args);
  QElapsedTimer t;
  t.start();
  while (!p.waitForFinished(5) && t.elapsed() < 10000) QApplication::processEvents();
}

// Spins until Done or the time is up; whether Done came true.
bool SpinUntil(const std::function<bool()>& Done, int Ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return Done();
}

void Click(QWidget* W, QPoint Local) {
  const QPoint g = W->mapToGlobal(Local);
  RunHelper({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click", "1"});
}

struct QuietServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int Default) override {
    ++Boxes;
    return Default;
  }
  int Boxes = 0;
};

int saves = 0;
void CountSave(void*, int32_t Size, intptr_t) {
  if (Size > 0) ++saves;
}

}  // namespace

TEST(ToolbarX11, ButtonsMenuAndKeysFromRealEvents) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto old = platform::InstallServices(std::make_unique<QuietServices>());
  int executed = 0;
  ExecuteReportProc = [&](TZefaReport&) { ++executed; };
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(5, CountSave, nullptr);
  TMainForm& main = *Library().MainForm;
  TZefaProjectManager& pm = *Library().Project;
  main.setGeometry(20, 20, 1200, 600);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QString window = QString::number(main.winId());
  RunHelper({"windowfocus", "--sync", window});

  // The toolbar's New Report button.
  QToolBar* bar = FindToolbar(main, "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  QToolButton* newReport = nullptr;
  for (auto* b : bar->findChildren<QToolButton*>())
    if (b->defaultAction() == ProjectToolbarForm->actnNewReport) newReport = b;
  ASSERT_NE(newReport, nullptr);
  Click(newReport, newReport->rect().center());
  ASSERT_TRUE(SpinUntil([&] { return pm.Reports.size() == 1; }));

  // F9 runs the report.
  RunHelper({"key", "--clearmodifiers", "F9"});
  EXPECT_TRUE(SpinUntil([&] { return executed == 1; }));

  // Project > Save hands the image to the host.
  QMenuBar* menus = main.menuBar();
  QAction* project = menus->actions().value(0);
  ASSERT_NE(project, nullptr);
  Click(menus, menus->actionGeometry(project).center());
  QMenu* menu = ProjectToolbarForm->menuProject;
  ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }));
  Click(menu, menu->actionGeometry(ProjectToolbarForm->actnProjectSave).center());
  EXPECT_TRUE(SpinUntil([&] { return saves == 1; }));

  // Ctrl+X leaves the designer open, Alt+X closes it.
  RunHelper({"key", "--clearmodifiers", "ctrl+x"});
  SpinUntil([] { return false; }, 300);
  EXPECT_TRUE(main.isVisible());
  RunHelper({"key", "--clearmodifiers", "alt+x"});
  EXPECT_TRUE(SpinUntil([&] { return !main.isVisible(); }));

  DesignerFreeImpl();
  ZefaFreeImpl();
  ExecuteReportProc = [](TZefaReport& Report) { Report.Execute(nullptr); };
  platform::InstallServices(std::move(old));
}
