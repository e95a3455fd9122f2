// The status form: Cancel aborts the report that is running and does nothing
// between steps; the running report writes its status into the form's label;
// the Ok wait runs an event loop until the button is pressed.
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "forms_fixture.h"
#include "runtime/forms/status_form.h"
#include "runtime/classes/exceptions.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa {
namespace {

using namespace zefa::testing;

QPushButton* Button(TPKStatusForm* f) { return f->Dialog()->findChild<QPushButton*>("CancelButton"); }

TEST(StatusForm, CancelAbortsTheRunningReportAndNothingBetweenSteps) {
  auto previous = platform::InstallServices(std::make_unique<ScriptedUi>());
  TempDir dir;
  PlainJob job;
  TPKStatusForm* form = Create<TPKStatusForm>(nullptr);
  form->ReportSystem = &job;
  form->Show();
  // Between steps there is no report: the click does nothing.
  QTest::mouseClick(Button(form), Qt::LeftButton);
  EXPECT_FALSE(form->Closed());

  TReportFiler* filer = Create<TReportFiler>(nullptr);
  filer->StreamMode = smFile;
  filer->FileName = dir.File("long.qdr");
  filer->SetStatusLabel(form->StatusLabel());
  job.Running = filer;
  constexpr int kPages = 100000;
  int pages = 0;
  filer->OnPrint = [&](TObject*) {
    for (pages = 1; pages <= kPages && !filer->Aborted(); ++pages) {
      filer->SetYPos(1);
      filer->PrintLeft("Line", 1);
      filer->NewPage();
    }
  };
  QTimer::singleShot(100, Button(form), [&] { QTest::mouseClick(Button(form), Qt::LeftButton); });
  // Aborted in the middle of a page, the report's code is unwound by the
  // silent abort; between pages the loop sees Aborted and ends.
  try {
    filer->Execute();
  } catch (const EAbort&) {
  }
  EXPECT_TRUE(filer->Aborted());
  EXPECT_LT(pages, kPages);
  EXPECT_FALSE(form->StatusLabel()->Caption().empty()) << "the report wrote its status";
  EXPECT_EQ(form->Dialog()->findChild<QLabel*>("StatusLabel")->text().toStdString(), form->StatusLabel()->Caption());
  job.Running = nullptr;
  filer->free();
  form->free();
  platform::InstallServices(std::move(previous));
}

TEST(StatusForm, WaitForOkRunsUntilTheButtonIsPressed) {
  PlainJob job;
  TPKStatusForm* form = Create<TPKStatusForm>(nullptr);
  form->ReportSystem = &job;
  form->Show();
  bool sawOk = false;
  QTimer::singleShot(20, Button(form), [&] {
    sawOk = Button(form)->text() == "Ok";
    QTest::mouseClick(Button(form), Qt::LeftButton);
  });
  form->WaitForOK();
  EXPECT_TRUE(sawOk);
  EXPECT_TRUE(form->Closed());
  form->free();
}

}  // namespace
}  // namespace zefa
