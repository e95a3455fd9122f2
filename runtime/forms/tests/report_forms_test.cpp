// The report system's default form handlers driving the forms in whole jobs:
// Cancel in the setup form aborts the job, the setup form's file choice
// writes the snapshot there, Cancel in the status form stops a long job and
// leaves no temporary file, soWaitForOK waits for "Ok", and the preview
// destination shows the snapshot with its page count, caption and size and
// saves it as a PDF that qpdf accepts.
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "forms_fixture.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/string_list.h"
#include "runtime/forms/report_forms.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render.h"
#include "runtime/output/job/report_form_hooks.h"
#include "runtime/output/job/report_system.h"

namespace zefa {
namespace {

using namespace zefa::testing;

void PrintPages(TObject* Sender, int Pages) {
  auto* r = static_cast<TBaseReport*>(Sender);
  for (int k = 1; k <= Pages && !r->Aborted(); ++k) {
    r->SetYPos(1);
    r->PrintLeft("Page " + std::to_string(k), 1);
    if (k < Pages) r->NewPage();
  }
}

void Click(QWidget* Form, const char* Button) {
  auto* b = Form->findChild<QAbstractButton*>(QLatin1String(Button));
  ASSERT_NE(b, nullptr) << Button;
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

struct ReportForms : ::testing::Test {
  InstalledUi ui;
  FakePrinters printers{{"Office"}};
  TempDir dir;
  TReportSystem* rs = nullptr;
  std::string oldTmp;
  TReportFormHandlers saved = ReportFormHandlers;

  void SetUp() override {
    InstallReportForms();
    if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
    // Temporary snapshots go where the test can see that none is left.
    setenv("TMPDIR", dir.path.c_str(), 1);
    rs = Create<TReportSystem>(nullptr);
  }
  void TearDown() override {
    rs->free();
    if (oldTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp.c_str(), 1);
    ReportFormHandlers = saved;
  }
  size_t FilesInDir() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++n;
    return n;
  }
};

TEST_F(ReportForms, SetupCancelAbortsAndOKWritesTheChosenFile) {
  int printed = 0;
  rs->OnPrint = [&](TObject* s) {
    ++printed;
    PrintPages(s, 2);
  };
  rs->TitleSetup = "Choose";
  std::string caption;
  WhenShown("PKSetupForm", [&](QWidget* w) {
    caption = w->windowTitle().toStdString();
    Click(w, "CancelBB");
    return true;
  });
  rs->Execute();
  EXPECT_TRUE(rs->Aborted);
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(caption, "Choose");

  const std::string name = dir.File("report");
  WhenShown("PKSetupForm", [&](QWidget* w) {
    Click(w, "FileRB");
    w->findChild<QLineEdit*>("editFileName")->setText(QString::fromStdString(name));
    Click(w, "bbtnOK");
    return true;
  });
  rs->Execute();
  EXPECT_FALSE(rs->Aborted);
  EXPECT_EQ(printed, 1);
  EXPECT_TRUE(std::filesystem::exists(name + ".qdr"));
  EXPECT_EQ(FilesInDir(), 1u) << "the snapshot went straight into the chosen file";
}

TEST_F(ReportForms, StatusCancelStopsALongJobAndLeavesNoTemporaryFile) {
  rs->SystemSetups = 0;
  rs->SystemFiler()->StreamMode = smTempFile;
  bool previewed = false;
  rs->OverridePreview = [&](TReportSystem*, TOverrideMode, TComponent*&) { previewed = true; };
  constexpr int kPages = 200000;
  rs->OnPrint = [](TObject* s) { PrintPages(s, kPages); };
  std::string label;
  WhenShown("PKStatusForm", [&](QWidget* w) {
    label = w->findChild<QLabel*>("StatusLabel")->text().toStdString();
    if (label.empty()) return false;  // wait until the report has written its status
    Click(w, "CancelButton");
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  // The report's own code is unwound by the silent abort, which reaches the caller.
  try {
    rs->Execute();
  } catch (const EAbort&) {
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(rs->Aborted);
  EXPECT_FALSE(previewed);
  EXPECT_FALSE(label.empty());
  EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(ReportForms, WaitForOkHoldsTheJobUntilOkIsPressed) {
  rs->SystemSetups = 0;
  rs->DefaultDest = rdPrinter;
  rs->SystemOptions |= SystemOptionBit(soWaitForOK);
  rs->OnPrint = [](TObject* s) { PrintPages(s, 1); };
  bool sawOk = false;
  WhenShown("PKStatusForm", [&](QWidget* w) {
    auto* b = w->findChild<QPushButton*>("CancelButton");
    if (b->text() != "Ok") return false;
    sawOk = true;
    Click(w, "CancelButton");
    return true;
  });
  rs->Execute();
  EXPECT_TRUE(sawOk);
  EXPECT_FALSE(rs->Aborted);
  EXPECT_EQ(printers.service->Documents.size(), 1u);
}

TEST_F(ReportForms, PreviewShowsTheJobAndSavesItAsPDF) {
  TPKRenderPDF* pdf = Create<TPKRenderPDF>(nullptr);
  pdf->SetActive(true);
  TStringList renders;
  GetRenderList(renders);
  const int pdfIndex = renders.IndexOfObject(pdf);
  ASSERT_GE(pdfIndex, 0);
  rs->SystemSetups = 0;
  rs->TitlePreview = "Seen";
  rs->SystemPreview()->FormWidth = 700;
  rs->SystemPreview()->FormHeight = 500;
  rs->OnPrint = [](TObject* s) { PrintPages(s, 3); };
  int shows = 0;
  rs->OnPreviewShow = [&](TObject*) { ++shows; };
  const std::string out = dir.File("saved.pdf");
  std::string status, caption;
  int width = 0;
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    auto* win = static_cast<QMainWindow*>(w);
    status = win->statusBar()->currentMessage().toStdString();
    caption = win->windowTitle().toStdString();
    width = win->width();
    // While the first page is being played the action is dropped: try again.
    ui->FileAnswers.assign(1, {true, "", "", pdfIndex + 2, "", out});
    win->findChild<QAction*>("actnFile_Save")->trigger();
    if (!std::filesystem::exists(out)) return false;
    win->close();
    return true;
  });
  rs->Execute();
  pdf->free();
  EXPECT_EQ(status, "Page 1 of 3");
  EXPECT_EQ(caption, "Seen");
  EXPECT_EQ(width, 700);
  EXPECT_EQ(shows, 1);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(std::system(("qpdf --check '" + out + "' > /dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(FilesInDir(), 1u) << "only the saved PDF: the temporary snapshot is gone";
}

// Print from a job's preview whose snapshot lives in memory: the range-mode
// setup form comes first (ssAllowPreviewSetup), the copies the printer makes
// itself go to the device once, and the preview pages on afterwards.
TEST_F(ReportForms, PrintFromTheJobsPreview) {
  rs->SystemSetups = SystemSetupBit(ssAllowPreviewSetup) | SystemSetupBit(ssAllowCopies);
  rs->SystemFiler()->StreamMode = smMemory;
  rs->OnPrint = [](TObject* s) { PrintPages(s, 3); };
  bool rangeShown = false;
  std::string after;
  WhenShown("PKSetupForm", [&](QWidget* s) {
    rangeShown = true;
    s->findChild<QLineEdit*>("CopiesED")->setText("2");
    Click(s, "bbtnOK");
    return true;
  });
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    auto* win = static_cast<QMainWindow*>(w);
    if (!rangeShown) {
      // Dropped while the first page is being played: tried again.
      win->findChild<QAction*>("actnFile_Print")->trigger();
      return false;
    }
    win->findChild<QAction*>("actnPage_Next")->trigger();
    after = win->statusBar()->currentMessage().toStdString();
    if (after != "Page 2 of 3") return false;
    win->close();
    return true;
  });
  rs->Execute();
  EXPECT_TRUE(rangeShown);
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  EXPECT_EQ(printers.service->Documents[0].Pages.size(), 3u);
  EXPECT_EQ(printers.service->Documents[0].Mode.Copies, 2);
  EXPECT_EQ(after, "Page 2 of 3");
}

// On a printer that makes no copies itself the preview plays the snapshot
// once per copy.
TEST_F(ReportForms, PreviewRepeatsCopiesTheDeviceCannotMake) {
  printers.service->PrinterList[0].Caps.MaxCopies = 1;
  GlobalDevice().Reset();
  rs->SystemSetups = SystemSetupBit(ssAllowPreviewSetup) | SystemSetupBit(ssAllowCopies);
  rs->OnPrint = [](TObject* s) { PrintPages(s, 2); };
  bool printed = false;
  WhenShown("PKSetupForm", [&](QWidget* s) {
    printed = true;
    s->findChild<QLineEdit*>("CopiesED")->setText("3");
    Click(s, "bbtnOK");
    return true;
  });
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    if (!printed) {
      w->findChild<QAction*>("actnFile_Print")->trigger();
      return false;
    }
    return w->close();
  });
  rs->Execute();
  ASSERT_EQ(printers.service->Documents.size(), 3u);
  for (const auto& d : printers.service->Documents) {
    EXPECT_EQ(d.Pages.size(), 2u);
    EXPECT_EQ(d.Mode.Copies, 1);
  }
}

// The non-modal preview, in the window state SystemPreview asks for.
TEST_F(ReportForms, NonModalPreviewWaitsUntilItCloses) {
  rs->SystemSetups = 0;
  rs->SystemOptions &= ~SystemOptionBit(soPreviewModal);
  rs->OnPrint = [](TObject* s) { PrintPages(s, 2); };
  const struct {
    TWindowState state;
    Qt::WindowStates want;
  } states[] = {{wsMaximized, Qt::WindowMaximized}, {wsMinimized, Qt::WindowMinimized}, {wsNormal, Qt::WindowNoState}};
  for (const auto& s : states) {
    rs->SystemPreview()->FormState = s.state;
    bool modal = true;
    Qt::WindowStates state;
    WhenShown("PKPreviewForm", [&](QWidget* w) {
      modal = w->isModal();
      state = w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
      return w->close();
    });
    rs->Execute();
    EXPECT_FALSE(modal) << int(s.state);
    EXPECT_EQ(state, s.want) << int(s.state);
    EXPECT_FALSE(rs->Aborted) << int(s.state);
  }
}

// A program with windows that never installs the forms still gets them: unit
// start-up registered them, and this process has a QApplication. On another
// thread the same job runs headless instead of making widgets there.
TEST(ReportFormsByDefault, PreviewJobReachesThePreviewFormWithoutAnInstall) {
  InstalledUi ui;
  FakePrinters printers{{"Office"}};
  TReportSystem* rs = Create<TReportSystem>(nullptr);
  rs->SystemSetups = 0;
  rs->DefaultDest = rdPreview;
  rs->OnPrint = [](TObject* s) { PrintPages(s, 2); };
  std::string status;
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    status = static_cast<QMainWindow*>(w)->statusBar()->currentMessage().toStdString();
    if (status.empty()) return false;
    return w->close();
  });
  rs->Execute();
  EXPECT_EQ(status, "Page 1 of 2");
  EXPECT_FALSE(rs->Aborted);
  StopPollers();

  int shown = 0;
  WhenShown("PKPreviewForm", [&](QWidget* w) {
    ++shown;
    return w->close();
  });
  bool aborted = true;
  std::thread worker([&] {
    rs->Execute();
    aborted = rs->Aborted;
  });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(aborted);
  EXPECT_EQ(shown, 0);
  rs->free();
}

}  // namespace
}  // namespace zefa
