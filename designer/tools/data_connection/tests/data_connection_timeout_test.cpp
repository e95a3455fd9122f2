// The time-out dialog and the main window that reads it on every tick.
#include <gtest/gtest.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "designer/core/main_form.h"
#include "designer/tools/data_connection/data_connection_timeout.h"

namespace zefa::designer {
namespace {

// Clicks through the time-out dialog, first alone and then through the main window that polls it.
// The first test checks the two flags the buttons set; the second feeds TimeoutStatus successive
// counts and reads its answers: 0 to go on, 1 to abort, 2 while paused. The dialog hook is global,
// so the second test installs it first and clears it last.
TEST(DataConnectionTimeout, PauseTogglesAndAbortStays) {
  TDataConErrorForm form;
  EXPECT_EQ(form.windowTitle(), "Data Connection Timeout");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.Label1->text(), "Continuing to retry for:");
  EXPECT_FALSE(form.Aborted || form.Paused);
  form.PauseButton->click();
  EXPECT_TRUE(form.Paused);
  EXPECT_EQ(form.PauseButton->text(), "&Resume");
  form.PauseButton->click();
  EXPECT_FALSE(form.Paused);
  EXPECT_EQ(form.PauseButton->text(), "&Pause");
  form.AbortButton->click();
  form.PauseButton->click();
  form.AbortButton->click();
  EXPECT_TRUE(form.Aborted);
}

// Abort is read before Pause: an aborted wait ends even while paused.
TEST(DataConnectionTimeout, MainWindowReadsAbortBeforePause) {
  InstallTimeoutDialog();
  {
    TMainForm main;
    EXPECT_EQ(main.TimeoutStatus(50, 600, 9, "Orders", true), 0);
    auto* form = dynamic_cast<TDataConErrorForm*>(main.TimeoutDialog());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->MainLabel->text().toStdString(),
              "Timeout error while attempting to perform Open operation on data connection \"Orders\".");
    EXPECT_EQ(main.TimeoutStatus(75, 600, 9, "Orders", false), 0);
    // 600 - 75 leaves 525: the bar takes that number as it is, and the label shows a tenth of it,
    // 52.5, as 53.
    EXPECT_EQ(form->TimeLabel->text(), "53 seconds");
    EXPECT_EQ(form->TimePB->value(), 525);
    form->PauseButton->click();
    EXPECT_EQ(main.TimeoutStatus(76, 600, 9, "Orders", false), 2);
    form->AbortButton->click();
    EXPECT_EQ(main.TimeoutStatus(77, 600, 9, "Orders", false), 1);
    // A count of -1 ends the wait, so the dialog is gone afterwards although Abort was clicked.
    EXPECT_EQ(main.TimeoutStatus(-1, 600, 9, "Orders", false), 0);
    EXPECT_EQ(main.TimeoutDialog(), nullptr);
  }
  MakeTimeoutDialog = nullptr;
}

}  // namespace
}  // namespace zefa::designer
