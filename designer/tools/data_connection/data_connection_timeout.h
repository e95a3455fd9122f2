// "Data Connection Timeout": shown by the main window while a host's data
// connection keeps a command waiting. It holds only the user's two choices;
// the main window fills its texts and progress and reads the choices on
// every tick.
#pragma once
#include <QtWidgets/QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zefa::designer {

class TDataConErrorForm : public QDialog {
 public:
  explicit TDataConErrorForm(QWidget* Parent = nullptr);

  QLabel* MainLabel;
  QLabel* Label1;
  QLabel* TimeLabel;
  QProgressBar* TimePB;
  QPushButton* AbortButton;
  QPushButton* PauseButton;
  bool Aborted = false;
  bool Paused = false;

  void AbortButtonClick();
  void PauseButtonClick();
};

// Makes the main window show this dialog instead of its plain notice.
void InstallTimeoutDialog();

}  // namespace zefa::designer
