// Copying project items between project files: the export dialog (three
// check lists, the chosen items written to a new file) and the import
// command with its dialog for each item whose name is taken.
#pragma once
#include <QtWidgets/QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace zefa {
class TZefaProjectItem;
class TZefaProjectManager;
}

namespace zefa::designer {

class TExportDialog : public QDialog {
 public:
  explicit TExportDialog(TZefaProjectManager& Project, QWidget* Parent = nullptr);

  // Lists by tag: 0 reports, 1 global pages, 2 data objects.
  QListWidget* List(int Tag) const { return lists_[static_cast<size_t>(Tag)]; }
  void CheckAll(int Tag, bool Checked);
  // OK is enabled exactly when a line of any column is checked.
  void UpdateOk();
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  // The checked items, reports first, each column in list order.
  std::vector<TZefaProjectItem*> Checked() const;
  // After OK: asks for the file and writes the checked items to it; false
  // (nothing written) when the file dialog was cancelled.
  bool ExportChecked();
  std::string ExportFileName;

 private:
  TZefaProjectManager& project_;
  std::vector<QListWidget*> lists_;
};

// Runs the export dialog over the project; true when a file was written.
bool ExportCommand(TZefaProjectManager& Project, QWidget* Parent = nullptr);

class TImportProjectDialog : public QDialog {
 public:
  // The dialog's answers.
  enum { Ok = 1, ReplaceAll = 2, IgnoreAll = 0 };
  explicit TImportProjectDialog(QWidget* Parent = nullptr);
  QLabel* CurrPanel;
  QPushButton* OkBtn;
  QPushButton* ReplaceAllBtn;
  QPushButton* IgnoreAllBtn;
};

// The running import's dialog; null between imports.
extern TImportProjectDialog* ImportDialog;
// Shows the dialog and answers which button closed it (Esc and closing the
// window are Ignore All); tests replace it.
extern std::function<int(TImportProjectDialog& Dialog)> RunImportDialog;

// Asks for a file and imports its items into the project; false when the
// file dialog was cancelled. Errors of reading pass on to the caller.
bool ImportCommand(TZefaProjectManager& Project, QWidget* Parent = nullptr);

}  // namespace zefa::designer
