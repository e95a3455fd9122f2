// TPKSetupForm, "Output Options": the thin Qt view over TSetupFormModel. It
// is a component so that the report system's handlers can own it; its dialog
// is built and translated when the component is made, filled when shown.
#pragma once
#include <memory>
#include <string>

#include "runtime/classes/component.h"
#include "runtime/forms/setup_form_model.h"

class QDialog;

namespace zefa {

class TFormJob;
class TFilePrinter;

class TPKSetupForm : public TComponent {
 public:
  explicit TPKSetupForm(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  // Set by the creator before the form is shown.
  TFormJob* ReportSystem = nullptr;
  bool RangeMode = false;
  TFilePrinter* FilePrinter = nullptr;
  void SetCaption(const std::string& Caption);

  // Fills the form (FormShow); ShowModal does it first.
  void FormShow();
  // Shows the form modally; true when it closed with OK.
  bool ShowModal();

  QDialog* Dialog() const { return FDialog; }
  TSetupFormModel* Model() const { return FModel.get(); }

 private:
  class TView;
  void Refresh();
  void OKClick();

  QDialog* FDialog = nullptr;
  std::unique_ptr<TView> FView;
  std::unique_ptr<TSetupFormModel> FModel;
  bool FRefreshing = false;
};

}  // namespace zefa
