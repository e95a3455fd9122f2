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
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/services.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_report.h"
#include "testing/x_input.h"

using namespace zefa;
using namespace zefa::designer;

namespace {

using zefa::testing::SpinUntil;
void RunHelper(const QStringList& Args) { zefa::testing::RunXdotool(Args); }

void Click(QWidget* W, QPoint Local) {
  const QPoint g = W->mapToGlobal(Local);
  // xdotool takes screen coordinates, so the point is mapped first; this assumes that Qt's units
  // equal X pixels. With --sync the click waits until the pointer has arrived.
  RunHelper({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click", "1"});
}

// A bar that a first start places in the palette shows once its tab is
// chosen, as a user would choose it.
void ShowBar(QToolBar* Bar) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so a tab page is recognised by that
  // parent and the tab widget above it. The walk goes on to the window, which also opens the outer
  // tabs when they are nested.
  for (QWidget* page = Bar; page && page->parentWidget(); page = page->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        tabs && qobject_cast<QStackedWidget*>(page->parentWidget()))
      tabs->setCurrentWidget(page);
  // The layout has to settle before a caller works out where to click.
  QApplication::processEvents();
}

// Answers each message box with its default button at once, as a real box would wait for a user
// and stall the test.
struct QuietServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int Default) override {
    ++Boxes;
    return Default;
  }
  int Boxes = 0;
};

// The host callback is a plain function that cannot capture, so the count is kept outside the
// test.
int saves = 0;
void CountSave(void*, int32_t Size, intptr_t) {
  if (Size > 0) ++saves;
}

}  // namespace

TEST(ToolbarX11, ButtonsMenuAndKeysFromRealEvents) {
  // xdotool's events reach X windows only; on another platform plug-in the waits below would just
  // time out.
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto old = platform::InstallServices(std::make_unique<QuietServices>());
  int executed = 0;
  // The lambda refers to a local variable, so the procedure is replaced again before the test
  // ends.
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
  // Key events go to the window with the X focus, and without a window manager nothing else gives
  // it to the main window.
  RunHelper({"windowfocus", "--sync", window});

  // The toolbar's New Report button.
  QToolBar* bar = FindToolbar(main, "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  // The button must be on screen before its position can be clicked.
  ShowBar(bar);
  QToolButton* newReport = nullptr;
  for (auto* b : bar->findChildren<QToolButton*>())
    if (b->defaultAction() == ProjectToolbarForm->actnNewReport) newReport = b;
  ASSERT_NE(newReport, nullptr);
  Click(newReport, newReport->rect().center());
  // The click arrives through the X server some time later, so the result is awaited. It is
  // asserted because F9 below needs a report to run.
  ASSERT_TRUE(SpinUntil([&] { return pm.Reports.size() == 1; }));

  // F9 runs the report.
  RunHelper({"key", "--clearmodifiers", "F9"});
  EXPECT_TRUE(SpinUntil([&] { return executed == 1; }));

  // Project > Save hands the image to the host.
  QMenuBar* menus = main.menuBar();
  // value(0) gives null for an empty menu bar, which the assertion below reports instead of a
  // crash. The Project menu has to be the first one.
  QAction* project = menus->actions().value(0);
  ASSERT_NE(project, nullptr);
  Click(menus, menus->actionGeometry(project).center());
  QMenu* menu = ProjectToolbarForm->menuProject;
  // The entry can be clicked only after the popup is on screen.
  ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }));
  Click(menu, menu->actionGeometry(ProjectToolbarForm->actnProjectSave).center());
  EXPECT_TRUE(SpinUntil([&] { return saves == 1; }));

  // Ctrl+X leaves the designer open, Alt+X closes it.
  RunHelper({"key", "--clearmodifiers", "ctrl+x"});
  // The condition never holds, so this is a plain wait of 300 ms that gives a wrong reaction to
  // Ctrl+X time to show.
  SpinUntil([] { return false; }, 300);
  EXPECT_TRUE(main.isVisible());
  RunHelper({"key", "--clearmodifiers", "alt+x"});
  EXPECT_TRUE(SpinUntil([&] { return !main.isVisible(); }));

  DesignerFreeImpl();
  ZefaFreeImpl();
  ExecuteReportProc = [](TZefaReport& Report) { Report.Execute(nullptr); };
  platform::InstallServices(std::move(old));
}

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "runtime/model/text_components.h"
#include "runtime/model/zefa_page.h"

namespace {

std::vector<uint8_t> savedImage;
void KeepSave(void* Buffer, int32_t Size, intptr_t) {
  // The bytes are copied so that the image outlives the designer that saved it and can be loaded
  // in the next cycle.
  savedImage.assign(static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer) + Size);
}

QString PdfText(const QString& File) {
  QProcess p;
  p.start("pdftotext", {File, "-"});
  p.waitForFinished(20000);
  // simplified() turns each run of white space, line and page breaks included, into one space, so
  // the texts compare by their words. If pdftotext fails, the text is empty and the caller's check
  // for the greeting fails.
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Once "Output Options" is up: File, the name typed, PDF chosen, OK clicked.
void AnswerOutputOptions(const QString& File, bool* Answered) {
  // Looks for the dialog every 50 ms until it is the active modal widget. Timers also fire in the
  // event loop of a modal dialog, so the answer can be given while the F9 command is still waiting
  // for it.
  auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!form || form->objectName() != "PKSetupForm") {
    QTimer::singleShot(50, [File, Answered] { AnswerOutputOptions(File, Answered); });
    return;
  }
  auto* fileRB = form->findChild<QRadioButton*>("FileRB");
  // A radio button may be wider than the part that reacts to clicks, so the click goes near the
  // left edge, on the indicator.
  Click(fileRB, QPoint(8, fileRB->height() / 2));
  auto* name = form->findChild<QLineEdit*>("editFileName");
  Click(name, name->rect().center());
  // Selecting everything first makes the typed name replace any text already in the field.
  RunHelper({"key", "--clearmodifiers", "ctrl+a"});
  RunHelper({"type", "--delay", "5", File});
  auto* format = form->findChild<QComboBox*>("cboxFormat");
  format->setCurrentIndex(format->findText("Adobe Acrobat (PDF)"));
  auto* ok = form->findChild<QPushButton*>("bbtnOK");
  Click(ok, ok->rect().center());
  *Answered = true;
}

}  // namespace

TEST(ToolbarX11, ExecuteThroughOutputOptionsToPdfSaveAndLoadAgain) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QTemporaryDir dir;
  QString texts[2];
  // The first cycle builds a report, prints it and saves the project; the second loads that image
  // into a newly created library and must print the same text. Both the library and the designer
  // are freed in between, so the report passes through savedImage alone.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(9, KeepSave, nullptr);
    TMainForm& main = *Library().MainForm;
    TZefaProjectManager& pm = *Library().Project;
    if (cycle == 0) {
      ProjectToolbarForm->actnNewReport->trigger();
      ASSERT_EQ(pm.Reports.size(), 1u);
      auto* page = dynamic_cast<TZefaPage*>(pm.Reports[0]->Child(0));
      auto* text = Create<TZefaText>(page);
      text->SetParent(page);
      text->SetName("Greeting");
      text->SetLeft(1);
      text->SetTop(1);
      text->SetWidth(5);
      text->SetText("Hello from the project toolbar");
    } else {
      DesignerLoadImpl(savedImage.data(), static_cast<int32_t>(savedImage.size()));
      ASSERT_EQ(pm.Reports.size(), 1u);
    }
    main.setGeometry(20, 20, 1200, 600);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    RunHelper({"windowfocus", "--sync", QString::number(main.winId())});
    const QString pdf = dir.filePath(QString("run%1.pdf").arg(cycle));
    bool answered = false;
    // The timer is started before F9 is sent, so it is already running when the dialog opens.
    QTimer::singleShot(50, [pdf, &answered] { AnswerOutputOptions(pdf, &answered); });
    RunHelper({"key", "--clearmodifiers", "F9"});
    ASSERT_TRUE(SpinUntil([&] { return answered && QFile::exists(pdf) && QFile(pdf).size() > 0; }, 20000));
    // A size above zero shows only that writing has begun; the extra 300 ms let the file be
    // finished before it is checked.
    SpinUntil([] { return false; }, 300);
    // execute() returns a negative value when qpdf cannot be started or crashes, so a missing tool
    // fails here too.
    EXPECT_EQ(QProcess::execute("qpdf", {"--check", pdf}), 0);
    texts[cycle] = PdfText(pdf);
    EXPECT_TRUE(texts[cycle].contains("Hello from the project toolbar")) << texts[cycle].toStdString();
    if (cycle == 0) {
      // Saving calls KeepSave, which fills the image that the second cycle loads.
      ProjectToolbarForm->actnProjectSave->trigger();
      ASSERT_FALSE(savedImage.empty());
    }
    // Without a window manager the focus goes back to whatever is under the
    // pointer when "Output Options" closes, which need not be the main window.
    RunHelper({"windowfocus", "--sync", QString::number(main.winId())});
    RunHelper({"key", "--clearmodifiers", "alt+x"});
    EXPECT_TRUE(SpinUntil([&] { return !main.isVisible(); }));
    DesignerFreeImpl();
    ZefaFreeImpl();
  }
  // Each text was already checked for the greeting, so two empty results cannot pass as equal.
  EXPECT_EQ(texts[0], texts[1]);
}
