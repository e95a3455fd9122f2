// TPKPreviewForm, "Report Preview": the thin Qt view over TPreviewFormModel,
// a main window with the actions' menu and tool bar, the page and zoom
// edits, a status bar and the scroll box that shows the page.
#pragma once
#include <memory>
#include <string>

#include "runtime/classes/component.h"
#include "runtime/forms/preview_form_model.h"

class QMainWindow;
class QAction;

namespace zefa {

class TPKPreviewForm : public TComponent {
 public:
  explicit TPKPreviewForm(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  TFormJob* ReportSystem() const { return FModel->ReportSystem; }
  void SetReportSystem(TFormJob* Job) { FModel->ReportSystem = Job; }
  TFilePreview* FilePreview1() const { return FModel->FilePreview1; }
  TFilePrinter* FilePrinter1() const { return FModel->FilePrinter1; }
  TPreviewFormModel* Model() const { return FModel.get(); }
  QMainWindow* Window() const { return FWindow; }
  QAction* Action(const char* Name) const;

  void SetCaption(const std::string& Caption);
  void StartPreview();
  bool OpenSnapshot(const std::string& FileName);
  // Shows the form; ShowModal returns when it closes.
  void Show();
  void ShowModal();
  // Runs an event loop until the form has closed (the non-modal wait).
  void WaitClosed();
  bool Closed() const { return FModel->Closed(); }

  // Shows FileName in a modal preview form without a report system, freed
  // when it closes.
  static void PreviewFile(const std::string& FileName);

 private:
  class TView;
  void Refresh();
  void UpdateActions();

  QMainWindow* FWindow = nullptr;
  std::unique_ptr<TView> FView;
  std::unique_ptr<TPreviewFormModel> FModel;
};

}  // namespace zefa
