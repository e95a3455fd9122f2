// The designer program keeps its project in a file: the Project menu's file
// commands (New, Open, Save, Save As, Reopen, Exit), the question before a
// changed project is closed, the recent-projects list and the project
// remembered for the next start.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/model/event_broadcasters.h"

namespace zefa::designer {

// The program's arguments after Qt took its own; the first names the
// project to open, made absolute so that the history and the remembered
// project hold full names.
extern std::vector<std::string> ProgramArguments;

// True only for an existing regular file (not a folder, FIFO or device).
bool ExistingFile(const std::string& Name);

// The file dialogs of the file commands: "*" when the user cancelled.
std::string OpenFileDialog(const std::string& DefaultExt, const std::string& Filter, const std::string& Title,
                           const std::string& InitialName);
std::string SaveFileDialog(const std::string& DefaultExt, const std::string& Filter, const std::string& Title,
                           const std::string& InitialName);

// The project to open at start-up: the first argument when it names an
// existing file (else "File not found: %s" and the remembered one), else
// the settings value "ActiveProject". A found name is kept for later calls.
std::string GetActiveProject();
void SetActiveProject(const std::string& Name);
// Forgets the kept name (a later call looks again).
void ForgetActiveProject();

// One entry of the Reopen submenu: its caption and the name it opens.
struct TReopenEntry {
  std::string Caption;
  std::string FileName;
};

// The file commands over the global project manager. Each answers whether
// it did what it was asked; a cancel anywhere leaves the project as it was.
class TProjectFiles {
 public:
  void SetCaption(const std::string& FileName);
  void AddToHistory(const std::string& Name);
  bool CloseProject();
  bool SaveProjectAs();
  bool SaveProject();
  bool NewProject();
  bool OpenProject(const std::string& Name);
  void OpenActiveProject();
  // The plug-ins' Initialize: opens the remembered project or a new one.
  void StartUp();
  // The Reopen submenu as it is when it opens: "&0 " + the first entry,
  // then "&n " over the later entries whose files exist.
  std::vector<TReopenEntry> ReopenEntries() const;
  // What the main window's close records: the file name, or "" for the
  // untitled project.
  void RecordActiveProject();

  // Shows a report snapshot file (the preview); set by the program.
  std::function<void(const std::string& FileName)> PreviewFile;

 private:
  void CommitPanelEdit();
  void ClearSelection();
  void ShowActivePageTab();
  // A fresh untitled project in place of the current one, without asking.
  void FreshProject();
};

TProjectFiles& ProjectFiles();

// The plug-in through which the file commands take part in the designer's
// events: Initialize opens the start-up project, BeforeAppClose asks to save.
class TProgramProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TProgramProjectEditor)
 public:
  TProgramProjectEditor() = default;
  void Initialize() override;
  bool BeforeAppClose() override;
};

void RegisterProgramProjectEditor();

}  // namespace zefa::designer
