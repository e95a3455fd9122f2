// The project toolbar: the "Project" menu and toolbar with the commands
// that make reports, pages and data objects, run the active report, save the
// project through the host and leave the designer.
#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QMenu;

namespace zefa {
class TZefaReport;
}

namespace zefa::designer {

// Never shown: it holds the actions, the images and the menu.
class TProjectToolbarForm : public QWidget {
 public:
  explicit TProjectToolbarForm(QWidget* Parent = nullptr);
  ~TProjectToolbarForm() override;

  QAction *actnProjectNew, *actnProjectOpen, *actnProjectSave, *actnNewReport, *actnNewGlobalPage,
      *actnNewDataObject, *actnNewReportPage, *actnExecuteReport, *actnProjectSaveAs, *actnProjectImport,
      *actnProjectExport, *actnProjectExit;
  QMenu* menuProject;
  QAction *ProjectNewMI, *ProjectOpenMI, *ProjectReopenMI, *LastOpenedMI, *ProjectSaveMI, *ProjectSaveAsMI,
      *ProjectSep1MI, *ProjectImportMI, *ProjectExportMI, *ProjectSep2MI, *NewReportMI, *NewGlobalPageMI,
      *NewReportPageMI, *NewDataViewMI, *ExecuteReportMI, *N4, *ExitMI;
  // The menu as merging sees it (emptied by the merge).
  TZefaMenu MenuModel;
  std::vector<TOwned<TActionRef>> ShortCutRefs;

  void NewReport();
  void NewGlobalPage();
  void NewReportPage();
  void NewDataObject();
  void ExecuteReport();
  void Save();
  void SaveAs();
  void Exit();
  // The library's start: the file entries hidden, the caption set.
  void Initialize();
  // Before the menu opens: Reopen follows the project history.
  void ProjectMenuOpening();
  // Before the Reopen submenu opens: one entry per file of the history.
  void ReopenMenuOpening();
  // New Report Page and Execute Report need an active report.
  void UpdateStates();
};

// The one form while the designer lives; null otherwise.
extern TProjectToolbarForm* ProjectToolbarForm;

// The designer program's project file commands. Set by the program and in
// its build (ProgramBuild): New, Open, Reopen, Import and Export show and run
// them, and Save and Save As run them in place of the host's callbacks.
// Otherwise (the library) the file entries stay hidden.
struct TProjectFileCommands {
  std::function<void()> New, Open, Save, SaveAs, Import, Export;
  // The Reopen submenu's entries (caption, file name) as it opens, and what
  // choosing one does.
  std::function<std::vector<std::pair<std::string, std::string>>()> ReopenEntries;
  std::function<void(const std::string& FileName)> Reopen;
};
extern TProjectFileCommands ProjectFileCommands;

// The "Data Connections" dialog, shown modally with Owner as its owner: the
// object it made, null when none. Unset (the dialog is not in this build):
// nothing is made.
extern std::function<TComponent*(QWidget* Owner)> DataConnectionDialogProc;
// Runs a report with no output engine (its private copy, the output options,
// the preview or the file); tests replace it.
extern std::function<void(TZefaReport& Report)> ExecuteReportProc;
// Brings the project's compiled scripts up to date before a report runs:
// false when the compile failed (the error has been shown), and the report
// then does not run. Unset (no script engine in this build): nothing to do.
extern std::function<bool()> CompileBeforeExecuteProc;

class TProjectToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TProjectToolbar)
 public:
  TProjectToolbar() = default;
  void CreateItems() override;
};

class TProjectToolbarProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TProjectToolbarProjectEditor)
 public:
  TProjectToolbarProjectEditor() = default;
  bool BeforeAppClose() override { return true; }
  void AddShortCuts() override;
  void Initialize() override;
  void MergeMenu(TZefaMenu* MainMenu) override;
  // Keep the states of New Report Page and Execute Report in step.
  void AfterViewChange(bool) override;
  void AfterProjectOpen() override;
  void AfterNewReport(TZefaReport*) override;
  void AfterReportActivate() override;
  void AfterSelectionChange() override;
};

// Queued under "IDE": the toolbar, then the editor.
void RegisterProjectToolbar();

}  // namespace zefa::designer
