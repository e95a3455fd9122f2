// The program's own windows as a user sees them: their captions, texts and
// sizes, translated through the hook like every other form.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <string>

#include "designer/program/import_export.h"
#include "designer/program/splash_form.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"

namespace zefa::designer {
namespace {

// Pictures for a person to look at, not compared: ZF_SCREENSHOT_DIR=DIR.
void Shot(QWidget& W, const char* Name) {
  // Without the variable no picture is taken, so ordinary test runs write no files.
  if (const char* dir = std::getenv("ZF_SCREENSHOT_DIR"))
    W.grab().save(QString::fromStdString(std::string(dir) + "/" + Name + ".png"));
}

TEST(ProgramForms, SplashWindow) {
  TSplashForm splash;
  EXPECT_EQ(splash.windowTitle(), "Loading Zefa");
  EXPECT_EQ(splash.size(), QSize(320, 200));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.Label1->text(), "Loading...");
  EXPECT_EQ(splash.Label1->pos(), QPoint(24, 160));
  // pixelSize is -1 for a font sized in points, so this also requires that the size was set in
  // pixels and does not vary with the screen's resolution.
  EXPECT_EQ(splash.Label1->font().pixelSize(), 16);
  EXPECT_TRUE(splash.Label1->font().bold());
  EXPECT_EQ(splash.Image1->pixmap().size(), QSize(320, 200));
  Shot(splash, "splash");
}

TEST(ProgramForms, DialogTextsPassTheTranslationHook) {
  // The hook is a global shared by the whole process, so the old one is kept and put back below.
  auto saved = TransHook;
  // Changes one text and passes the others through, so the dialog must show both a translated
  // caption and untouched ones.
  TransHook = [](const std::string& Text) { return Text == "Replace All" ? std::string("Alle ersetzen") : Text; };
  {
    // Built while the hook is installed, because the captions are expected to be translated
    // already when the dialog exists.
    TImportProjectDialog d;
    EXPECT_EQ(d.findChild<QLabel*>("Panel1")->text(), "Report Import");
    EXPECT_EQ(d.OkBtn->text(), "OK");
    EXPECT_EQ(d.ReplaceAllBtn->text(), "Alle ersetzen");
    EXPECT_EQ(d.IgnoreAllBtn->text(), "Ignore All");
    EXPECT_EQ(d.CurrPanel->text(), "Current Item");
    d.CurrPanel->setText("Current Item: Report1");
    Shot(d, "import_dialog");
  }
  TransHook = saved;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TExportDialog e(*pm);
  EXPECT_EQ(e.findChild<QLabel*>("CaptionPanel")->text(), "Report Export");
  // Each of the buttons is looked up by its object name, since several of them share the same
  // caption.
  for (const char* name : {"AllBtn", "BitBtn5", "BitBtn7"}) EXPECT_EQ(e.findChild<QPushButton*>(name)->text(), "All");
  for (const char* name : {"NoneBtn", "BitBtn6", "BitBtn8"}) EXPECT_EQ(e.findChild<QPushButton*>(name)->text(), "None");
  EXPECT_EQ(e.CancelBtn->text(), "Cancel");
  pm->NewReport();
  pm->NewReport();
  // The first dialog was made before the two reports were added, so a second one is built to show
  // them. The boxes are ticked only for the picture.
  TExportDialog filled(*pm);
  filled.CheckAll(0, true);
  Shot(filled, "export_dialog");
  std::string title;
  TZefaEventDesigner().GetTitle(title);
  EXPECT_EQ(title, "Event Editor");
}

}  // namespace
}  // namespace zefa::designer
