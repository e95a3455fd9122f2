// The preview form through its actions, edits and keys: paging, the status
// bar, fit and typed zooms, Down across a page boundary, the page and
// sideways keys whichever control has the focus, Go to Page, About, the
// character filter, Save as a byte-identical copy and the refusal to save
// onto the shown file, a damaged snapshot, and the caption after Open.
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <fstream>
#include <iterator>

#include "forms_fixture.h"
#include "runtime/classes/format.h"
#include "runtime/forms/preview_form.h"
#include "runtime/forms/setup_form.h"
#include "runtime/output/tests/snapshot_builder.h"

namespace zefa {
namespace {

using namespace zefa::testing;

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PreviewFixture : ::testing::Test {
  InstalledUi ui;
  TempDir dir;
  std::string snap = dir.File("three.qdr");
  TPKPreviewForm* form = nullptr;

  void SetUp() override {
    WriteSnapshot(snap, 3);
    form = Create<TPKPreviewForm>(nullptr);
    form->Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Window()));
    ASSERT_TRUE(form->OpenSnapshot(snap));
  }
  void TearDown() override {
    if (form) form->free();
  }
  void Trigger(const char* action) {
    QAction* a = form->Action(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  QLineEdit* Edit(const char* name) { return form->Window()->findChild<QLineEdit*>(name); }
  std::string Status() { return form->Window()->statusBar()->currentMessage().toStdString(); }
  QScrollBar* V() { return form->Window()->findChild<QScrollArea*>("ScrollBox1")->verticalScrollBar(); }
  int Page() { return form->FilePreview1()->CurrentPage(); }
  void Key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, k, m); }
  QWidget* ToolButton(const char* action) {
    QWidget* b = form->Window()->findChild<QToolBar*>("ToolBar1")->widgetForAction(form->Action(action));
    EXPECT_NE(b, nullptr) << action;
    return b;
  }
};

TEST_F(PreviewFixture, PagesAndTheTextsThatFollow) {
  EXPECT_EQ(Status(), "Page 1 of 3");
  EXPECT_FALSE(form->Action("actnPage_First")->isEnabled());
  EXPECT_TRUE(form->Action("actnPage_Next")->isEnabled());
  Trigger("actnPage_Next");
  EXPECT_EQ(Status(), "Page 2 of 3");
  EXPECT_EQ(Edit("PageEdit")->text(), "2");
  EXPECT_EQ(form->Window()->findChild<QLabel*>("PageLabel")->text(), "of 3");
  Trigger("actnPage_Last");
  EXPECT_EQ(Page(), 3);
  EXPECT_FALSE(form->Action("actnPage_Next")->isEnabled());
  EXPECT_TRUE(form->Action("actnPage_Previous")->isEnabled());
  Trigger("actnPage_First");
  EXPECT_EQ(Page(), 1);

  // Go to Page: 0 lands on page 1, beyond the last on the last, other text is ignored.
  struct {
    const char* answer;
    int from, page;
  } gotos[] = {{"0", 2, 1}, {"99", 1, 3}, {"two", 2, 2}, {"-1", 2, 2}};
  for (const auto& g : gotos) {
    form->Model()->FilePreview1->PlayPage(g.from);
    ui->InputAnswers.push_back(g.answer);
    Trigger("actnPage_GotoPage");
    EXPECT_EQ(Page(), g.page) << g.answer;
  }

  // A page typed into the edit and applied with Enter.
  Edit("PageEdit")->setFocus();
  Edit("PageEdit")->selectAll();
  QTest::keyClicks(Edit("PageEdit"), "3");
  Key(Edit("PageEdit"), Qt::Key_Return);
  EXPECT_EQ(Page(), 3);
  // "b" goes to page 1 instead of reaching the edit, "e" to the last page.
  QTest::keyClicks(Edit("PageEdit"), "b");
  EXPECT_EQ(Page(), 1);
  QTest::keyClicks(Edit("PageEdit"), "e");
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(Edit("PageEdit")->text(), "3");
  // Other letters are dropped; a small "x" closes the form.
  QTest::keyClicks(Edit("PageEdit"), "qz");
  EXPECT_EQ(Edit("PageEdit")->text(), "3");
  EXPECT_FALSE(form->Closed());
  QTest::keyClicks(Edit("PageEdit"), "x");
  EXPECT_TRUE(form->Closed());
}

TEST_F(PreviewFixture, ZoomsFitAndTyped) {
  Trigger("actnZoom_PageWidth");
  const double fit = form->FilePreview1()->FitWidthZoom();
  EXPECT_DOUBLE_EQ(form->FilePreview1()->ZoomFactor(), fit);
  EXPECT_EQ(Edit("ZoomEdit")->text().toStdString(), FloatToStrFixed(fit, 1));
  Trigger("actnZoom_In");
  EXPECT_DOUBLE_EQ(form->FilePreview1()->ZoomFactor(), fit + 10);

  QLineEdit* zoom = Edit("ZoomEdit");
  zoom->setFocus();
  zoom->selectAll();
  QTest::keyClicks(zoom, "250");
  Key(zoom, Qt::Key_Return);
  EXPECT_EQ(zoom->text(), "200.0");
  EXPECT_DOUBLE_EQ(form->FilePreview1()->ZoomFactor(), 200);
  // One decimal at most while nothing is selected.
  zoom->setText("75.5");
  zoom->setCursorPosition(4);
  QTest::keyClicks(zoom, "7");
  EXPECT_EQ(zoom->text(), "75.5");
  // "+" and "-" zoom instead of reaching the edit.
  QTest::keyClicks(zoom, "-");
  EXPECT_DOUBLE_EQ(form->FilePreview1()->ZoomFactor(), 190);
}

TEST_F(PreviewFixture, DownAtTheBottomOfAPageGoesToTheTopOfTheNext) {
  Trigger("actnPage_Next");
  QWidget* box = form->Window()->findChild<QScrollArea*>("ScrollBox1");
  box->setFocus();
  ASSERT_GT(V()->maximum(), 0) << "a page at 100% is taller than the box";
  Key(box, Qt::Key_End);
  EXPECT_EQ(V()->value(), V()->maximum());
  Key(box, Qt::Key_Down);
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(V()->value(), 0);
  Key(box, Qt::Key_Down);
  EXPECT_EQ(Page(), 3);
  EXPECT_GT(V()->value(), 0) << "Down scrolls within the page";
  Key(box, Qt::Key_End);
  Key(box, Qt::Key_Down);
  EXPECT_EQ(Page(), 3) << "nothing after the last page";
  Key(box, Qt::Key_Home);
  Key(box, Qt::Key_Up);
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(V()->value(), V()->maximum()) << "Up from the top shows the previous page's bottom";
  // The form sees the keys first also while a tool button has the focus.
  QWidget* button = ToolButton("actnPage_Previous");
  button->setFocus();
  Key(button, Qt::Key_Down);
  EXPECT_EQ(Page(), 3) << "Down at the bottom of page 2, sent to a tool button";
  EXPECT_EQ(V()->value(), 0);
  QTest::keyClicks(button, "b");
  EXPECT_EQ(Page(), 1);
  Key(button, Qt::Key_Space);
  EXPECT_EQ(Page(), 1) << "a character outside the filter is dropped, not a click";
  // Esc closes the form.
  Key(box, Qt::Key_Escape);
  EXPECT_TRUE(form->Closed());
}

// Page Up and Page Down move by the box's height, Ctrl+Left and Ctrl+Right by
// the horizontal step, with Shift by the box's width; each stops at the ends.
// Left and Right without Ctrl are not the form's. Sent to a tool button, so
// the keys are the form's whatever has the focus.
TEST_F(PreviewFixture, PageAndSidewaysKeysScrollTheBox) {
  QLineEdit* zoom = Edit("ZoomEdit");
  zoom->setFocus();
  zoom->selectAll();
  QTest::keyClicks(zoom, "200");
  Key(zoom, Qt::Key_Return);
  QScrollArea* box = form->Window()->findChild<QScrollArea*>("ScrollBox1");
  QScrollBar* h = box->horizontalScrollBar();
  ASSERT_GT(h->maximum(), box->width()) << "at 200% the page is wider than two boxes";
  ASSERT_GT(V()->maximum(), box->height());
  QWidget* button = ToolButton("actnZoom_In");
  button->setFocus();
  const int height = box->height(), width = box->width(), step = h->singleStep();
  struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int v, h;  // the bars' positions before the key
    int wantV, wantH;
  } cases[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 0, 0, height, 0},
      {Qt::Key_PageDown, Qt::NoModifier, V()->maximum() - 1, 0, V()->maximum(), 0},
      {Qt::Key_PageUp, Qt::NoModifier, height + 3, 0, 3, 0},
      {Qt::Key_PageUp, Qt::NoModifier, 3, 0, 0, 0},
      {Qt::Key_Right, Qt::ControlModifier, 0, 0, 0, step},
      {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, 0, width},
      {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 0, h->maximum() - 1, 0, h->maximum()},
      {Qt::Key_Left, Qt::ControlModifier, 0, step + 2, 0, 2},
      {Qt::Key_Left, Qt::ControlModifier, 0, 1, 0, 0},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 0, width + 2, 0, 2},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 0, 2, 0, 0},
      {Qt::Key_Right, Qt::NoModifier, 0, 5, 0, 5},
  };
  for (const auto& c : cases) {
    V()->setValue(c.v);
    h->setValue(c.h);
    Key(button, c.key, c.mods);
    EXPECT_EQ(V()->value(), c.wantV) << QKeySequence(c.key | c.mods).toString().toStdString();
    EXPECT_EQ(h->value(), c.wantH) << QKeySequence(c.key | c.mods).toString().toStdString();
    EXPECT_EQ(Page(), 1);
  }
}

// About: a message box with the application's title, the one the form found
// when it was made.
TEST_F(PreviewFixture, AboutShowsTheApplicationsTitle) {
  const QString was = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Zefa Reports"));
  form->free();
  form = Create<TPKPreviewForm>(nullptr);
  QCoreApplication::setApplicationName(was);
  Trigger("actnHelp_About");
  EXPECT_EQ(ui->Messages, std::vector<std::string>{"Zefa Reports"});
}

TEST_F(PreviewFixture, SaveWritesAByteIdenticalCopyAndNeverOntoTheShownFile) {
  const std::string copy = dir.File("copy.qdr");
  ui->FileAnswers.push_back({true, "", "", 1, "", copy});
  Trigger("actnFile_Save");
  ASSERT_EQ(ui->FileAsked.size(), 1u);
  EXPECT_EQ(ui->FileAsked[0].Filter.substr(0, 33), "Zefa Snapshot Files (*.qdr)|*.qdr");
  EXPECT_EQ(ReadFile(copy), ReadFile(snap));
  EXPECT_EQ(Page(), 1);
  Trigger("actnPage_Next");
  EXPECT_EQ(Page(), 2) << "the preview still reads its stream";

  // A file that cannot be made: the error's message, and the preview reads on.
  ui->FileAnswers.push_back({true, "", "", 1, "", dir.File("no/such/folder/x.qdr")});
  Trigger("actnFile_Save");
  ASSERT_EQ(ui->Messages.size(), 1u);
  Trigger("actnPage_Next");
  EXPECT_EQ(Page(), 3);
  ui->Messages.clear();

  const std::string before = ReadFile(snap);
  ui->FileAnswers.push_back({true, "", "", 1, "", snap});
  Trigger("actnFile_Save");
  EXPECT_EQ(ui->Messages.size(), 1u);
  EXPECT_EQ(ReadFile(snap), before);
}

TEST_F(PreviewFixture, OpenSetsTheCaptionAndADamagedFileLeavesAnEmptyPreview) {
  const std::string other = dir.File("other.qdr");
  WriteSnapshot(other, 2);
  form->Model()->AppTitle = "Zefa";
  ui->FileAnswers.push_back({false, "", "", 1, "", other});
  Trigger("actnFile_Open");
  EXPECT_EQ(form->Window()->windowTitle(), "Zefa - [ other.qdr ]");
  EXPECT_EQ(Status(), "Page 1 of 2");

  const std::string bad = dir.File("bad.qdr");
  std::ofstream(bad, std::ios::binary) << "not a snapshot at all";
  EXPECT_FALSE(form->OpenSnapshot(bad));
  EXPECT_FALSE(ui->Messages.empty());
  // A value that refers to itself: the decoder's format error, shown after
  // the file's name.
  zefa::testing::SnapshotBuilder looping;
  looping.Header(1);
  looping.Page(1);
  looping.Byte(37), looping.Str("Self");
  const int32_t self = static_cast<int32_t>(looping.b.size());
  looping.Byte(4), looping.Byte(254), looping.Int(self);
  looping.Byte(82);
  const std::string loop = dir.File("loop.qdr");
  std::ofstream(loop, std::ios::binary) << looping.b;
  EXPECT_FALSE(form->OpenSnapshot(loop));
  ASSERT_FALSE(ui->Messages.empty());
  EXPECT_EQ(ui->Messages.back(),
            "The file \"" + loop + "\" is damaged or incomplete: Unexpected code found in report file.");
  EXPECT_FALSE(form->Action("actnFile_Save")->isEnabled());
  EXPECT_FALSE(form->Action("actnPage_Next")->isEnabled());
  Trigger("actnPage_Next");
  Trigger("actnZoom_In");
  Trigger("actnFile_Print");
  EXPECT_FALSE(form->OpenSnapshot(dir.File("missing.qdr")));
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

using namespace zefa::testing;

// PreviewFile without a report system: a modal form that opens the file,
// pages, prints without a setup form and is freed on close; closed at once
// (perhaps while its first page is being played) it goes just as well.
TEST(PreviewFile, OpensPagesAndIsFreedOnClose) {
  InstalledUi ui;
  TempDir dir;
  const std::string snap = dir.File("four.qdr");
  WriteSnapshot(snap, 4);
  std::string status;
  // Actions that arrive while a page is being played are dropped: each step
  // is tried again until it took.
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    auto* win = static_cast<QMainWindow*>(w);
    if (status.empty()) {
      win->findChild<QAction*>("actnPage_Next")->trigger();
      if (win->statusBar()->currentMessage() == "Page 2 of 4") status = "Page 2 of 4";
      return false;
    }
    win->findChild<QAction*>("actnFile_Print")->trigger();
    if (ui->Messages.empty()) return false;
    win->close();
    return true;
  });
  TPKPreviewForm::PreviewFile(snap);
  EXPECT_EQ(status, "Page 2 of 4");
  EXPECT_EQ(ui->Messages, std::vector<std::string>{"No printers are defined, aborting print job."});

  WhenShown("PKPreviewForm", [&](QWidget* w) { return w->close(); });
  TPKPreviewForm::PreviewFile(snap);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "PKPreviewForm");

  // A file that is no snapshot: the player's message and an empty preview.
  const std::string bad = dir.File("bad.qdr");
  std::ofstream(bad, std::ios::binary) << "QDR? no";
  ui->Messages.clear();
  WhenShown("PKPreviewForm", [&](QWidget* w) { return w->close(); });
  TPKPreviewForm::PreviewFile(bad);
  EXPECT_FALSE(ui->Messages.empty());
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

using namespace zefa::testing;

// A picture of the preview for a person to look at (run under xvfb-run with
// QT_QPA_PLATFORM=xcb and ZF_SCREENSHOT_DIR set); nothing is compared.
TEST(PreviewScreenshot, WrittenWhenAsked) {
  const char* out = std::getenv("ZF_SCREENSHOT_DIR");
  if (!out || !*out) GTEST_SKIP() << "ZF_SCREENSHOT_DIR is not set";
  InstalledUi ui;
  TempDir dir;
  const std::string snap = dir.File("report.qdr");
  WriteSnapshot(snap, 3);
  TPKPreviewForm* form = Create<TPKPreviewForm>(nullptr);
  form->Model()->AppTitle = "Zefa";
  form->Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Window()));
  ASSERT_TRUE(form->OpenSnapshot(snap));
  form->Action("actnPage_Next")->trigger();
  QTest::qWait(200);
  EXPECT_TRUE(form->Window()->grab().save(QString::fromUtf8(out) + "/preview.png"));
  form->free();

  FakePrinters printers({"Office"});
  PlainJob job;
  TPKSetupForm* setup = Create<TPKSetupForm>(nullptr);
  setup->ReportSystem = &job;
  setup->FormShow();
  setup->Dialog()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(setup->Dialog()));
  EXPECT_TRUE(setup->Dialog()->grab().save(QString::fromUtf8(out) + "/setup.png"));
  setup->free();
}

}  // namespace
}  // namespace zefa
