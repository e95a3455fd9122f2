/*
 * Holds the commands of the Project menu and toolbar and runs them on the project manager and its
 * active report. A triggered action calls a form method inside the guard; the creating commands
 * let the event handler refuse, commit the panel edit, clear the selection, make the item and
 * report it. File commands go through FileCommand, which yields the program's function or null,
 * and saving then falls back to the library's callbacks. The plug-in classes reach the form
 * through ProjectToolbarForm, so it must be built before they are asked for buttons, shortcuts or
 * the menu.
 */
#include "designer/tools/toolbars/toolbar_project.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "designer/core/command_pictures.h"
#include "designer/core/designer_library.h"
#include "designer/core/designer_parts.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/inspector/shortcuts.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_project_item.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

TProjectToolbarForm* ProjectToolbarForm = nullptr;
TProjectFileCommands ProjectFileCommands;
std::function<TComponent*(QWidget* Owner)> DataConnectionDialogProc;
// This hook starts with a working default, while the two dialog and compile hooks around it start
// empty and are tested before use.
std::function<void(TZefaReport& Report)> ExecuteReportProc = [](TZefaReport& Report) { Report.Execute(nullptr); };
std::function<bool()> CompileBeforeExecuteProc;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Gives null both when there is no manager and when it is of another class, so callers test the
// result before using it.
TZefaProjectManager* Pm() { return dynamic_cast<TZefaProjectManager*>(ProjectManager); }

// The program's file commands, only in the program's build.
const std::function<void()>* FileCommand(std::function<void()> TProjectFileCommands::*Command) {
  // The member pointer picks one command out of the shared struct, so the build and the "is it
  // set" test live in one place. The result points into the global struct: use it at once and do
  // not keep it, as the command may be replaced.
  const auto& run = ProjectFileCommands.*Command;
  return ProgramBuild && run ? &run : nullptr;
}

// Creating an item starts from a stored panel edit and an empty selection.
void PrepareNewItem() {
  CommitPanelEdit();
  PropertyPanel().ClearSelection();
}

// A menu entry is its action: hiding either hides both.
QAction* MenuEntry(QMenu* Menu, QAction* Action) {
  // Returns the same action it was given, so ProjectSaveMI and actnProjectSave, for example, are
  // one object under two names.
  Menu->addAction(Action);
  return Action;
}

QAction* MenuSeparator(QMenu* Menu, const char* Name) {
  QAction* sep = Menu->addSeparator();
  sep->setObjectName(Name);
  return sep;
}

}  // namespace

// The actions are made first, then connected, then put in the menu. The menu model is filled from
// the finished menu, and the global pointer is set last, so the plug-ins cannot find a half-built
// form.
TProjectToolbarForm::TProjectToolbarForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ProjectToolbarForm");
  const char* c = "Project";
  actnProjectNew = MakeAction(this, "actnProjectNew", "&New", "New Project", c, 0);
  actnProjectOpen = MakeAction(this, "actnProjectOpen", "&Open...", "Open Project", c, 1);
  actnProjectOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  actnProjectSave = MakeAction(this, "actnProjectSave", "&Save", "Save Project", c, 2);
  actnProjectSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  actnNewReport = MakeAction(this, "actnNewReport", "New &Report", "New Report", c, 3);
  actnNewGlobalPage = MakeAction(this, "actnNewGlobalPage", "New &Global Page", "New Global Page", c, 4);
  actnNewDataObject = MakeAction(this, "actnNewDataObject", "New &Data Object", "New Data Object", c, 5);
  actnNewReportPage = MakeAction(this, "actnNewReportPage", "New Report &Page", "New Report Page", c, 6);
  actnExecuteReport = MakeAction(this, "actnExecuteReport", "Execute Report", "Execute Report", c, 7);
  actnExecuteReport->setShortcut(QKeySequence(Qt::Key_F9));
  actnProjectSaveAs = MakeAction(this, "actnProjectSaveAs", "Save &As...", "Save Project As...", c, -1);
  actnProjectImport = MakeAction(this, "actnProjectImport", "&Import...", "Import into Project", c, -1);
  actnProjectExport = MakeAction(this, "actnProjectExport", "&Export...", "Export from Project", c, -1);
  actnProjectExit = MakeAction(this, "actnProjectExit", "E&xit", "Exit Project", c, -1);
  actnProjectExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  // The form's keys only show in the menu; the shortcut table runs them.
  for (QAction* a : findChildren<QAction*>()) a->setShortcutContext(Qt::WidgetShortcut);

  auto run = [this](QAction* Action, void (TProjectToolbarForm::*Handler)()) {
    connect(Action, &QAction::triggered, this, [this, Handler] { Guarded([&] { (this->*Handler)(); }); });
  };
  run(actnNewReport, &TProjectToolbarForm::NewReport);
  run(actnNewGlobalPage, &TProjectToolbarForm::NewGlobalPage);
  run(actnNewReportPage, &TProjectToolbarForm::NewReportPage);
  run(actnNewDataObject, &TProjectToolbarForm::NewDataObject);
  run(actnExecuteReport, &TProjectToolbarForm::ExecuteReport);
  run(actnProjectSave, &TProjectToolbarForm::Save);
  run(actnProjectSaveAs, &TProjectToolbarForm::SaveAs);
  run(actnProjectExit, &TProjectToolbarForm::Exit);
  // New, Open, Import and Export belong to the designer program; in the
  // library they do nothing.
  auto file = [this](QAction* Action, std::function<void()> TProjectFileCommands::*Command) {
    // Only the member pointer is captured and the command is looked up at the click, so the
    // program may set its commands after this form has been built.
    connect(Action, &QAction::triggered, this, [Command] {
      Guarded([&] {
        if (const auto* run = FileCommand(Command)) (*run)();
      });
    });
  };
  file(actnProjectNew, &TProjectFileCommands::New);
  file(actnProjectOpen, &TProjectFileCommands::Open);
  file(actnProjectImport, &TProjectFileCommands::Import);
  file(actnProjectExport, &TProjectFileCommands::Export);

  menuProject = new QMenu(Q(Trans("&Project")), this);
  menuProject->setObjectName("Project1");
  connect(menuProject, &QMenu::aboutToShow, this, [this] { Guarded([&] { ProjectMenuOpening(); }); });
  ProjectNewMI = MenuEntry(menuProject, actnProjectNew);
  ProjectOpenMI = MenuEntry(menuProject, actnProjectOpen);
  auto* reopen = new QMenu(Q(Trans("Reopen Proje&ct")), menuProject);
  reopen->setObjectName("ReopenMenu");
  ProjectReopenMI = reopen->menuAction();
  ProjectReopenMI->setObjectName("ProjectReopenMI");
  ProjectReopenMI->setIcon(CommandIcon("ProjectReopenMI"));
  // A hidden entry that stays in the submenu for good; ReopenMenuOpening spares it when it clears
  // the others.
  LastOpenedMI = reopen->addAction(QString());
  LastOpenedMI->setObjectName("LastOpenedMI");
  LastOpenedMI->setVisible(false);
  connect(reopen, &QMenu::aboutToShow, this, [this] { Guarded([&] { ReopenMenuOpening(); }); });
  menuProject->addMenu(reopen);
  ProjectSaveMI = MenuEntry(menuProject, actnProjectSave);
  ProjectSaveAsMI = MenuEntry(menuProject, actnProjectSaveAs);
  ProjectSep1MI = MenuSeparator(menuProject, "ProjectSep1MI");
  ProjectImportMI = MenuEntry(menuProject, actnProjectImport);
  ProjectExportMI = MenuEntry(menuProject, actnProjectExport);
  ProjectSep2MI = MenuSeparator(menuProject, "ProjectSep2MI");
  NewReportMI = MenuEntry(menuProject, actnNewReport);
  NewGlobalPageMI = MenuEntry(menuProject, actnNewGlobalPage);
  NewReportPageMI = MenuEntry(menuProject, actnNewReportPage);
  NewDataViewMI = MenuEntry(menuProject, actnNewDataObject);
  ExecuteReportMI = MenuEntry(menuProject, actnExecuteReport);
  N4 = MenuSeparator(menuProject, "N4");
  ExitMI = MenuEntry(menuProject, actnProjectExit);
  std::vector<std::pair<QAction*, uint8_t>> entries;
  // Reads the menu's own list, separators and the Reopen submenu included, so an entry added below
  // this loop would be missing from the merged menu.
  for (QAction* a : menuProject->actions()) entries.emplace_back(a, 10);
  FillMenuModel(MenuModel, menuProject, 10, entries);
  UpdateStates();
  ProjectToolbarForm = this;
}

TProjectToolbarForm::~TProjectToolbarForm() {
  if (ProjectToolbarForm == this) ProjectToolbarForm = nullptr;
}

// PrepareViewChange and AfterViewChange must stay paired, so the lambda runs on success and on
// failure alike. AfterNewReport gets the new report, or null when making it failed. A refusal or a
// missing manager returns before the pair is opened, so nothing has to be closed then.
void TProjectToolbarForm::NewReport() {
  if (ProjectItemEventHandler && !ProjectItemEventHandler->BeforeNewReport()) return;
  TZefaProjectManager* pm = Pm();
  if (!pm) return;
  if (ProjectEventHandler) ProjectEventHandler->PrepareViewChange(false);
  TZefaReport* report = nullptr;
  auto after = [&report] {
    if (ProjectEventHandler) ProjectEventHandler->AfterViewChange(false);
    if (ProjectItemEventHandler) ProjectItemEventHandler->AfterNewReport(report);
  };
  try {
    PrepareNewItem();
    report = pm->NewReport();
  } catch (...) {
    // The view change closes and the tools hear of the failure before the
    // error goes on.
    report = nullptr;
    after();
    // Goes on to the guard around the action, which is why nothing is shown here.
    throw;
  }
  after();
}

// No view change is opened here, so an error needs no closing step: it leaves at once and
// AfterNewGlobalPage is not called.
void TProjectToolbarForm::NewGlobalPage() {
  if (ProjectItemEventHandler && !ProjectItemEventHandler->BeforeNewGlobalPage()) return;
  TZefaProjectManager* pm = Pm();
  if (!pm) return;
  PrepareNewItem();
  TZefaPage* page = pm->NewGlobalPage();
  if (ProjectItemEventHandler) ProjectItemEventHandler->AfterNewGlobalPage(page);
}

void TProjectToolbarForm::NewReportPage() {
  TZefaProjectManager* pm = Pm();
  // A shortcut runs this also while the action is disabled.
  if (!pm || !pm->ActiveReport) return;
  // Asked after the check for an active report, so the handler hears only of a page that can be
  // made.
  if (ProjectItemEventHandler && !ProjectItemEventHandler->BeforeNewReportPage()) return;
  PrepareNewItem();
  TZefaPage* page = pm->ActiveReport->NewPage();
  if (ProjectItemEventHandler) ProjectItemEventHandler->AfterNewReportPage(page);
}

// The dialog makes the object and this method only selects and reports it. With no dialog set, or
// when it returns null or something that is not a TZefaComponent, the method ends with the
// selection empty, because PrepareNewItem has already cleared it.
void TProjectToolbarForm::NewDataObject() {
  if (ProjectItemEventHandler && !ProjectItemEventHandler->BeforeNewDataObject()) return;
  PrepareNewItem();
  TComponent* made = DataConnectionDialogProc ? DataConnectionDialogProc(this) : nullptr;
  auto* object = dynamic_cast<TZefaComponent*>(made);
  if (!object) return;
  TZefaPropertyPanel& panel = PropertyPanel();
  // Cleared a second time because the dialog ran in between: the new object is then the only one
  // selected, whatever was selected meanwhile.
  panel.ClearSelection();
  panel.Select(object);
  // The panel shows the new object's Name, selected: what is typed next
  // names it, whichever window the closed dialogs left active.
  if (QLineEdit* edit = DesignerParts().ValueEdit(); edit && edit->isVisible()) {
    // The window is activated before the focus is set, because a line edit gets the keys only
    // while its window is the active one.
    edit->window()->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
  }
  // A component that is not a TZefaDataObject stays selected in the panel but is not reported to
  // the handler.
  if (auto* data = dynamic_cast<TZefaDataObject*>(object))
    if (ProjectItemEventHandler) ProjectItemEventHandler->AfterNewDataObject(data);
}

void TProjectToolbarForm::ExecuteReport() {
  TZefaProjectManager* pm = Pm();
  if (!pm || !pm->ActiveReport) return;
  if (ReportActionEventHandler && !ReportActionEventHandler->BeforeReportPrint()) return;
  // Committed before the compile, so that a value still being typed in the panel is part of what
  // gets compiled and run.
  CommitPanelEdit();
  // A failed compile leaves the last good modules in place; running them
  // would print a report the scripts on screen no longer describe.
  if (CompileBeforeExecuteProc && !CompileBeforeExecuteProc()) return;
  if (ExecuteReportProc) ExecuteReportProc(*pm->ActiveReport);
  if (ReportActionEventHandler) ReportActionEventHandler->AfterReportPrint();
}

// The program's own command wins over the host's callback; only one of the two runs.
void TProjectToolbarForm::Save() {
  if (const auto* run = FileCommand(&TProjectFileCommands::Save))
    (*run)();
  else
    CallSaveProc(Library().SaveProc);
}

void TProjectToolbarForm::SaveAs() {
  if (const auto* run = FileCommand(&TProjectFileCommands::SaveAs))
    (*run)();
  else
    CallSaveProc(Library().SaveAsProc);
}

void TProjectToolbarForm::Exit() {
  // close() sends the form a close event, which may refuse it, so the designer can still be open
  // when this returns.
  if (Library().MainForm) Library().MainForm->close();
}

// Whether New is set stands for the whole group: with it the method leaves the entries and the
// caption alone, without it the file entries go, even if Open or Import were set.
void TProjectToolbarForm::Initialize() {
  // The program's file commands set the caption themselves.
  if (FileCommand(&TProjectFileCommands::New)) return;
  for (QAction* a : {ProjectNewMI, ProjectOpenMI, ProjectReopenMI, ProjectSep1MI, ProjectImportMI, ProjectExportMI,
                     ProjectSep2MI})
    a->setVisible(false);
  // The menu entries hidden above are these same actions, so their toolbar buttons follow too.
  actnProjectNew->setVisible(false);
  actnProjectOpen->setVisible(false);
  actnProjectImport->setVisible(false);
  actnProjectExport->setVisible(false);
  // Called before ZefaTitle is read, so a title the handler puts there reaches the caption. With
  // no file the caption is the title alone; otherwise the title, " - " and the file name.
  if (ApplicationEventHandler) ApplicationEventHandler->GetAppTitle();
  TZefaProjectManager* pm = Pm();
  const std::string file = pm ? pm->FileName : std::string();
  if (Library().MainForm) Library().MainForm->setWindowTitle(Q(file.empty() ? ZefaTitle : ZefaTitle + " - " + file));
}

void TProjectToolbarForm::ProjectMenuOpening() {
  ProjectReopenMI->setEnabled(!ReopenList.empty());
  // Catches a change of the active report that came without one of the events the plug-in listens
  // to.
  UpdateStates();
}

void TProjectToolbarForm::ReopenMenuOpening() {
  QMenu* reopen = ProjectReopenMI->menu();
  // The entries of the last opening go first, or they would be doubled at each opening. actions()
  // returns its list by value, so deleting an action, which also takes it out of the menu, does
  // not disturb the loop.
  for (QAction* a : reopen->actions())
    if (a != LastOpenedMI) delete a;
  if (!ProgramBuild || !ProjectFileCommands.ReopenEntries) return;
  for (const auto& entry : ProjectFileCommands.ReopenEntries()) {
    QAction* a = reopen->addAction(Q(entry.first));
    // The file name is copied into the lambda, because the list it comes from is gone once this
    // method returns.
    connect(a, &QAction::triggered, this, [name = entry.second] {
      Guarded([&] {
        if (ProjectFileCommands.Reopen) ProjectFileCommands.Reopen(name);
      });
    });
  }
}

// Only shows the state: a shortcut can still run the methods, so NewReportPage and ExecuteReport
// test for an active report themselves.
void TProjectToolbarForm::UpdateStates() {
  TZefaProjectManager* pm = Pm();
  const bool report = pm && pm->ActiveReport;
  actnNewReportPage->setEnabled(report);
  actnExecuteReport->setEnabled(report);
}

// ---- Plug-ins --------------------------------------------------------------------

ZF_DEFINE_CLASS(TProjectToolbar, TZefaProjectToolbar, "toolbar_project")
ZF_DEFINE_CLASS(TProjectToolbarProjectEditor, TZefaMasterProjectEditor, "toolbar_project")

void TProjectToolbar::CreateItems() {
  // Without the form the toolbar stays empty and gets no caption.
  TProjectToolbarForm* f = ProjectToolbarForm;
  if (!f) return;
  Caption = Trans("Project");
  const TBitmap bitmap(ToolbarPicture("project_open"));
  SetBitmap(&bitmap);
  for (QAction* a : {f->actnProjectNew, f->actnProjectOpen, f->actnProjectSave}) AddButton(a, nullptr, -2, 0, 0);
  AddSeparator(true);
  for (QAction* a : {f->actnNewReport, f->actnNewGlobalPage, f->actnNewDataObject, f->actnNewReportPage})
    AddButton(a, nullptr, -2, 0, 0);
  AddSeparator(true);
  AddButton(f->actnExecuteReport, nullptr, -2, 0, 0);
  // Only the host's callbacks make the save commands.
  const bool save = Library().SaveProc || FileCommand(&TProjectFileCommands::Save),
             saveAs = Library().SaveAsProc || FileCommand(&TProjectFileCommands::SaveAs);
  // The callbacks are read at this moment, so the host has to set them before the toolbar's items
  // are made; the save commands are hidden otherwise. Save and Save As are judged apart, so a host
  // with only SaveProc shows Save alone.
  f->actnProjectSave->setVisible(save);
  f->ProjectSaveMI->setVisible(save);
  f->actnProjectSaveAs->setVisible(saveAs);
  f->ProjectSaveAsMI->setVisible(saveAs);
}

void TProjectToolbarProjectEditor::AddShortCuts() {
  TProjectToolbarForm* f = ProjectToolbarForm;
  if (!f) return;
  // Dropped first, so that building the table again does not leave the references of the earlier
  // rows behind.
  f->ShortCutRefs.clear();
  AddShortCutRows({{"Project Menu Actions", nullptr},
                   {"New Project", f->actnProjectNew, scCtrl | 'N'},
                   {"Open Project", f->actnProjectOpen, scCtrl | 'O'},
                   {"Save Project", f->actnProjectSave, scCtrl | 'S'},
                   {"Save Project As", f->actnProjectSaveAs},
                   {"Import Into Project", f->actnProjectImport},
                   {"Export From Project", f->actnProjectExport},
                   {"New Report", f->actnNewReport},
                   {"New Global Page", f->actnNewGlobalPage},
                   {"New Report Page", f->actnNewReportPage},
                   {"New Data View", f->actnNewDataObject},
                   {"Execute Report", f->actnExecuteReport, 120},
                   {"Exit Program", f->actnProjectExit, scAlt | 'X'}},
                  f->ShortCutRefs);
}

void TProjectToolbarProjectEditor::Initialize() {
  if (ProjectToolbarForm) ProjectToolbarForm->Initialize();
}

void TProjectToolbarProjectEditor::MergeMenu(TZefaMenu* MainMenu) {
  // The merge empties MenuModel and only the form's constructor fills it, so one form serves one
  // merge; a second would find no entries.
  if (ProjectToolbarForm && MainMenu) MergeMainMenu(*MainMenu, ProjectToolbarForm->MenuModel);
}

// The flag is ignored, since the states depend only on the manager's active report. The handlers
// below pass through here as well, so a new condition in UpdateStates takes effect for all of
// these events.
void TProjectToolbarProjectEditor::AfterViewChange(bool) {
  if (ProjectToolbarForm) ProjectToolbarForm->UpdateStates();
}
void TProjectToolbarProjectEditor::AfterProjectOpen() { AfterViewChange(false); }
void TProjectToolbarProjectEditor::AfterNewReport(TZefaReport*) { AfterViewChange(false); }
void TProjectToolbarProjectEditor::AfterReportActivate() { AfterViewChange(false); }
void TProjectToolbarProjectEditor::AfterSelectionChange() { AfterViewChange(false); }

void RegisterProjectToolbar() {
  RegisterZefaProjectToolbar(TProjectToolbar::StaticClass());
  RegisterZefaProjectEditor(TProjectToolbarProjectEditor::StaticClass());
}

}  // namespace zefa::designer
