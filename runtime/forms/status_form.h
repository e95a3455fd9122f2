// TPKStatusForm, "Report Status": the running report writes its progress into
// the form's label; Cancel aborts that report. At the end of a job the
// report system may turn the button into "Ok" and wait for it.
#pragma once
#include <string>

#include "runtime/classes/component.h"

class QDialog;
class QEventLoop;
class QLabel;
class QPushButton;

namespace zefa {

class TFormJob;
class TPKStatusLabel;

class TPKStatusForm : public TComponent {
 public:
  explicit TPKStatusForm(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  TFormJob* ReportSystem = nullptr;
  void SetCaption(const std::string& Caption);

  // The label the running report writes its status into (owned by the form).
  TPKStatusLabel* StatusLabel() const { return FStatusLabel; }
  // Sets the button's caption (translated by the caller).
  void SetButtonCaption(const std::string& Caption);
  void Show();
  // Turns the button into Ok and runs an event loop until it is pressed.
  void WaitForOK();
  // The button: Cancel aborts the running report (nothing between steps);
  // Ok ends the wait.
  void CancelButtonClick();
  bool Closed() const { return FClosed; }

  QDialog* Dialog() const { return FDialog; }

 private:
  QDialog* FDialog = nullptr;
  QLabel* FLabel = nullptr;
  QPushButton* FButton = nullptr;
  TPKStatusLabel* FStatusLabel = nullptr;
  bool FOkMode = false;
  bool FClosed = false;
  QEventLoop* FWait = nullptr;
};

}  // namespace zefa
