// Printing from the preview on the CUPS PDF queue: the selection 2-4,7 chosen
// in the range-mode setup form of a 9-page snapshot prints those four pages.
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>
#include <unistd.h>

#include "forms_fixture.h"
#include "platform/print_service.h"
#include "runtime/classes/owned.h"
#include "runtime/forms/preview_form.h"
#include "runtime/output/tests/cups_queue.h"

namespace zefa {
namespace {

using namespace zefa::testing;
namespace fs = std::filesystem;

using zefa::testing::PdfDir;
using zefa::testing::Shell;

// The PDF cups-pdf wrote for the job ("...-job_<id>.pdf"), once poppler can
// read it; empty after a minute.
std::string WaitForPdf(int job) {
  const std::string suffix = "-job_" + std::to_string(job) + ".pdf";
  // Polls up to 240 times with 250 ms between rounds, about 60 seconds in all, because the PDF
  // appears some time after the job was submitted.
  for (int i = 0; i < 240; ++i) {
    std::error_code ec;
    // With the error code passed in, a folder that does not exist yet gives an empty loop instead
    // of an exception, and the next round looks again.
    for (const auto& e : fs::directory_iterator(PdfDir(), ec)) {
      const std::string name = e.path().filename().string();
      // The size test keeps the subtraction from wrapping round on short names. Since the suffix
      // starts with "-job_", job 7 does not match "x-job_17.pdf". A file still being written
      // yields no "Pages:" line and is left for a later round.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          Shell("pdfinfo '" + e.path().string() + "' 2>/dev/null").find("Pages:") != std::string::npos)
        return e.path().string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return {};
}

TEST(PreviewPrint, SelectionFromTheSetupFormPrintsThosePages) {
  auto previous = platform::InstallPrintService(platform::MakeCupsPrintService());
  GlobalDevice().Reset();
  auto reinstall = [&previous] {
    GlobalDevice().Reset();
    platform::InstallPrintService(std::move(previous));
    GlobalDevice().Reset();
  };
  // Runs on every way out, including the skip below and a failed ASSERT. The lambda holds
  // `previous` by reference and moves it away, so `previous` has to be declared before the guard.
  TScopeGuard restore(reinstall);
  const auto names = platform::PrintServices().Printers();
  if (std::find(names.begin(), names.end(), "Q") == names.end())
    GTEST_SKIP() << "CUPS is not running with the test queue Q (run scripts/start-cups.sh as root)";
  ASSERT_TRUE(GlobalDevice().SelectPrinterByName("Q", true));

  InstalledUi ui;
  TempDir dir;
  const std::string snap = dir.File("nine.qdr");
  WriteSnapshot(snap, 9);
  PlainJob job;
  TPKPreviewForm* form = Create<TPKPreviewForm>(nullptr);
  // The print action brings up the setup form only when the preview has a report system; without
  // one it prints directly.
  form->SetReportSystem(&job);
  form->Window()->show();
  ASSERT_TRUE(form->OpenSnapshot(snap));

  bool setupShown = false;
  // Set up before the print action is triggered, since the form is shown and answered inside that
  // call.
  WhenShown("PKSetupForm", [&](QWidget* w) {
    setupShown = true;
    auto* sel = w->findChild<QAbstractButton*>("SelectionRB");
    // Clicked 6 pixels from the left edge, not in the centre: a Qt radio button reacts only over
    // its indicator and label, and the widget may be wider than both.
    QTest::mouseClick(sel, Qt::LeftButton, Qt::NoModifier, QPoint(6, sel->height() / 2));
    w->findChild<QLineEdit*>("SelectionED")->setText("2-4,7");
    QTest::mouseClick(w->findChild<QAbstractButton*>("bbtnOK"), Qt::LeftButton);
    return true;
  });
  // Taken before printing, so that a print that submitted nothing fails at the comparison below
  // instead of picking up an older job's PDF.
  const int before = platform::LastCupsJobId();
  form->Action("actnFile_Print")->trigger();
  form->free();
  EXPECT_TRUE(setupShown);
  EXPECT_EQ(ui->Messages, std::vector<std::string>{});
  const int jobId = platform::LastCupsJobId();
  ASSERT_GT(jobId, before);
  const std::string pdf = WaitForPdf(jobId);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << jobId << " in " << PdfDir();
  // The newline after the 4 keeps counts such as 40 from matching.
  EXPECT_TRUE(std::regex_search(Shell("pdfinfo '" + pdf + "'"), std::regex("Pages:\\s+4\n")));
  std::string pages;
  for (int p = 1; p <= 4; ++p) {
    // Extracts one page at a time, so the joined string proves the order as well as the choice:
    // PDF pages 1 to 4 must hold snapshot pages 2, 3, 4 and 7.
    std::string text = Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\f'; }), text.end());
    pages += text + ";";
  }
  EXPECT_EQ(pages, "Page 2;Page 3;Page 4;Page 7;");
  // The PDF lies in the queue's output folder, which TempDir does not clean up.
  fs::remove(pdf);
}

}  // namespace
}  // namespace zefa
