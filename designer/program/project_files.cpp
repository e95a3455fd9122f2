/*
 * Runs the designer's file commands on the one project manager held by the library object, and
 * keeps the names that go with it: the recent list, the window caption and the project remembered
 * in the settings. New and Open go through CloseProject, which asks about unsaved changes and may
 * call SaveProject, which in turn falls back to SaveProjectAs. An answer of false means the
 * command stopped, and the calling command stops too. Unloading, loading and filling a project run
 * inside ViewChange, so the event handler hears of it before and after. FreshProject replaces the
 * manager object itself.
 */
#include "designer/program/project_files.h"

#include <QtWidgets/QMainWindow>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/inspector/property_rows.h"
#include "designer/pages/property_panel.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

std::vector<std::string> ProgramArguments;

namespace {

// Empty means that no name is kept. GetActiveProject fills it, ForgetActiveProject clears it, and
// SetActiveProject leaves it as it is.
std::string activeProjectCache;

// Throws while the library holds no project manager, so callers need no null check. Fetch the
// reference again after FreshProject, which destroys the old manager.
TZefaProjectManager& Project() {
  if (!Library().Project) throw EZefaException("The designer's runtime has not been created.");
  return *Library().Project;
}

// A cancel comes back as "*", which stays distinct from the empty name that makes OpenProject ask
// for a file.
std::string RunFileDialog(bool Save, const std::string& DefaultExt, const std::string& Filter,
                          const std::string& Title, const std::string& InitialName) {
  platform::FileDialogRequest r;
  r.Save = Save;
  r.DefaultExt = DefaultExt;
  r.Filter = Filter;
  r.FilterIndex = 1;
  r.Title = Title;
  r.FileName = InitialName;
  r.MustExist = !Save;
  r.OverwritePrompt = Save;
  r.RefuseReadOnly = Save;
  if (!platform::Services().FileDialog(r)) return "*";
  return r.FileName;
}

// Saving in place needs a file whose mode lets someone write it; the
// process's own rights are not asked (root may write anything).
bool WritableFile(const std::string& Name) {
  struct stat st {};
  if (stat(Name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // One write bit is enough: mode 0644 passes through the owner's bit, while 0444 fails and sends
  // SaveProject to Save As.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Ext includes the dot. The lengths are compared first so that std::equal cannot read past the end
// of Ext: "a.QDR" gives ".QDR", four characters like ".qdr", and matches.
bool HasSuffixIgnoringCase(const std::string& Name, const std::string& Ext) {
  const std::string ext = std::filesystem::path(Name).extension().string();
  return ext.size() == Ext.size() &&
         std::equal(ext.begin(), ext.end(), Ext.begin(), [](char a, char b) { return tolower(a) == tolower(b); });
}

// Brackets a change of the designer's view of the project; the closing
// broadcast goes out also when the change raised.
// A folder, FIFO or device named as a project would block or fail deep in
// the reader: only a regular file is read.
void LoadProjectFile(TZefaProjectManager& Project) {
  if (!ExistingFile(Project.FileName)) throw EZefaException(Format(Trans("File not found: %s"), {Project.FileName}));
  Project.Load();
}

// The guard is built after PrepareViewChange, so AfterViewChange follows a throw from Change but
// not one from PrepareViewChange. Both calls get the same Rebuild value.
template <class F>
void ViewChange(bool Rebuild, F&& Change) {
  if (ProjectEventHandler) ProjectEventHandler->PrepareViewChange(Rebuild);
  TScopeGuard after([Rebuild] {
    if (ProjectEventHandler) ProjectEventHandler->AfterViewChange(Rebuild);
  });
  Change();
}

// Ends with cursor 0, not the one shown before, so do not nest it. The destructor also runs when a
// save throws.
struct TBusyCursor {
  TBusyCursor() { platform::Services().SetScreenCursor(-11); }
  ~TBusyCursor() { platform::Services().SetScreenCursor(0); }
};

}  // namespace

bool ExistingFile(const std::string& Name) {
  std::error_code error;
  // The error_code overload makes a path that cannot be examined answer false instead of throwing.
  return !Name.empty() && std::filesystem::is_regular_file(Name, error);
}

std::string OpenFileDialog(const std::string& DefaultExt, const std::string& Filter, const std::string& Title,
                           const std::string& InitialName) {
  return RunFileDialog(false, DefaultExt, Filter, Title, InitialName);
}

std::string SaveFileDialog(const std::string& DefaultExt, const std::string& Filter, const std::string& Title,
                           const std::string& InitialName) {
  return RunFileDialog(true, DefaultExt, Filter, Title, InitialName);
}

// Tries the kept name, then the first argument, then the settings. When all are empty nothing is
// kept, and the next call searches again.
std::string GetActiveProject() {
  if (!activeProjectCache.empty()) return activeProjectCache;
  std::string name;
  if (!ProgramArguments.empty()) {
    if (ExistingFile(ProgramArguments[0]))
      name = ProgramArguments[0];
    else
      platform::Services().MessageBox(platform::MsgKind::Error,
                                      Format(Trans("File not found: %s"), {ProgramArguments[0]}), platform::mbOK,
                                      platform::mrOk);
  }
  if (name.empty()) name = platform::Settings().ReadString(kSettingsRoot, "ActiveProject").value_or("");
  activeProjectCache = name;
  return name;
}

// Saves the store at once and throws if that fails. A name already kept by GetActiveProject goes
// on being answered until ForgetActiveProject is called.
void SetActiveProject(const std::string& Name) {
  platform::SettingsStore& store = platform::Settings();
  store.WriteString(kSettingsRoot, "ActiveProject", Name);
  if (!store.Save())
    throw EZefaException(Format(Trans("The settings could not be saved: %s"), {store.LastError()}));
}

void ForgetActiveProject() { activeProjectCache.clear(); }

TProjectFiles& ProjectFiles() {
  static TProjectFiles files;
  return files;
}

// Does nothing before the main form exists. An empty name leaves the title alone, without the " -
// ".
void TProjectFiles::SetCaption(const std::string& FileName) {
  if (!Library().MainForm) return;
  const std::string caption = FileName.empty() ? ZefaTitle : ZefaTitle + " - " + FileName;
  Library().MainForm->setWindowTitle(QString::fromStdString(caption));
}

// Keeps the newest name first and each name once: adding C to A, B, C gives C, A, B.
void TProjectFiles::AddToHistory(const std::string& Name) {
  std::vector<std::string>& list = ReopenList;
  if (list.empty()) {
    list.push_back(Name);
    return;
  }
  if (list.front() == Name) return;
  // Names keep their case: two files that differ only in it are two entries.
  auto found = std::find(list.begin() + 1, list.end(), Name);
  if (found != list.end()) list.erase(found);
  list.insert(list.begin(), Name);
  // A call adds at most one name, so dropping one entry keeps a list that was within kReopenMax
  // inside it.
  if (list.size() > kReopenMax) list.pop_back();
}

// Moves a value still being typed in the property panel into the project, so that a save or the
// question about changes takes it into account.
void TProjectFiles::CommitPanelEdit() {
  if (CurrentDesigner) PropertyPanelForm().Rows().CommitEdit();
}

void TProjectFiles::ClearSelection() { PropertyPanel().ClearSelection(); }

void TProjectFiles::ShowActivePageTab() {
  TZefaProjectManager& pm = Project();
  if (pm.ActiveReport && Library().MainForm) Library().MainForm->ShowPageTab(pm.ActiveReport->ActivePageName);
}

// The handler may refuse first, then the user is asked, and only then is the project unloaded. A
// save that was cancelled also answers false, so unsaved work stays loaded.
bool TProjectFiles::CloseProject() {
  if (ProjectEventHandler && !ProjectEventHandler->BeforeProjectClose()) return false;
  TZefaProjectManager& pm = Project();
  if (pm.DataChanged) {
    const int answer = platform::Services().MessageBox(
        platform::MsgKind::Confirmation, Trans("Save changes to project") + " " + pm.FileName + "?",
        platform::mbYesNoCancel, platform::mrYes);
    if (answer == platform::mrYes) {
      if (!SaveProject()) return false;
    } else if (answer != platform::mrNo) {
      // Every answer other than Yes and No counts as a cancel.
      return false;
    }
  }
  ViewChange(false, [&] { pm.Unload(); });
  return true;
}

bool TProjectFiles::SaveProjectAs() {
  if (ProjectEventHandler && !ProjectEventHandler->BeforeProjectSave()) return false;
  CommitPanelEdit();
  TZefaProjectManager& pm = Project();
  const std::string title = Trans(Format("Save %s As", {pm.FileName}));
  const std::string filter = Trans("Zefa Project") + " (*.zef)|*.zef";
  const std::string name = SaveFileDialog("zef", filter, title, pm.FileName);
  if (name == "*") return false;
  pm.FileName = name;
  PropertyPanel().Modified(false);
  pm.SetDataChanged(true);
  {
    TBusyCursor busy;
    // The name has already changed by now, so the guard brings the caption into line with it even
    // when Save throws.
    TScopeGuard caption([&] { SetCaption(pm.FileName); });
    pm.Save();
  }
  if (ProjectEventHandler) ProjectEventHandler->AfterProjectSave();
  return true;
}

bool TProjectFiles::SaveProject() {
  TZefaProjectManager& pm = Project();
  // A project never saved, or one whose file cannot be written in place, needs a new name.
  // BeforeProjectSave is left to SaveProjectAs here, so the handler is asked once.
  if (!pm.Saved || !WritableFile(pm.FileName)) {
    CommitPanelEdit();
    return SaveProjectAs();
  }
  if (ProjectEventHandler && !ProjectEventHandler->BeforeProjectSave()) return false;
  CommitPanelEdit();
  {
    TBusyCursor busy;
    pm.Save();
  }
  if (ProjectEventHandler) ProjectEventHandler->AfterProjectSave();
  return true;
}

// Discards the current project without a question, so callers settle unsaved changes first. The
// final ClearChanged lets the new project be closed without being asked about.
void TProjectFiles::FreshProject() {
  TDesignerLibrary& lib = Library();
  // The global pointer is cleared before its object is destroyed, so nothing called during the
  // destruction finds a dying manager through it.
  if (ProjectManager == lib.Project.get()) ProjectManager = nullptr;
  lib.Project.reset();
  lib.Project.reset(Create<TZefaProjectManager>(nullptr));
  lib.Project->SetName("ZefaProject");
  ProjectManager = lib.Project.get();
  ViewChange(true, [&] { lib.Project->New(); });
  SetCaption(lib.Project->FileName);
  lib.Project->ClearChanged();
}

bool TProjectFiles::NewProject() {
  if (ProjectEventHandler && !ProjectEventHandler->BeforeNewProject()) return false;
  CommitPanelEdit();
  ClearSelection();
  if (!CloseProject()) return false;
  FreshProject();
  if (ProjectEventHandler) ProjectEventHandler->AfterNewProject();
  // Project() is called afresh because FreshProject has replaced the manager.
  AddToHistory(Project().FileName);
  return true;
}

// An empty Name shows the file dialog. The project is closed only after a file has been chosen, so
// cancelling the dialog leaves it loaded.
bool TProjectFiles::OpenProject(const std::string& Name) {
  CommitPanelEdit();
  std::string name = Name;
  if (name.empty()) {
    const std::string filter = Trans("Zefa Project") + " (*.zef)|*.zef" + "|" + Trans("Report File") + " (*.qdr)|*.qdr";
    name = OpenFileDialog("zef", filter, Trans("Open"), "");
    // A report file picked in the dialog is only previewed: the answer is false and the current
    // project stays open. A .qdr passed in as Name does not take this path.
    if (name != "*" && HasSuffixIgnoringCase(name, ".qdr")) {
      if (PreviewFile) PreviewFile(name);
      return false;
    }
  }
  if (name == "*") return false;
  ClearSelection();
  if (!CloseProject()) return false;
  TZefaProjectManager& pm = Project();
  pm.FileName = name;
  try {
    ViewChange(true, [&] {
      LoadProjectFile(pm);
      ShowActivePageTab();
    });
  } catch (...) {
    // What did load must never be saved over the file that failed: the
    // designer goes on with an untitled project, and the error is told.
    FreshProject();
    // FreshProject has destroyed the manager that pm refers to, so this path must leave the
    // function without using pm.
    throw;
  }
  if (ProjectEventHandler) ProjectEventHandler->AfterProjectOpen();
  SetCaption(pm.FileName);
  AddToHistory(pm.FileName);
  // Comes last, so changes marked by the load or by the handler do not lead to a save question
  // later.
  pm.ClearChanged();
  return true;
}

// A project already open under the same name is left alone, and a manager without a file name is
// not asked to close. A failed load is thrown to the caller; StartUp deals with it.
void TProjectFiles::OpenActiveProject() {
  const std::string name = GetActiveProject();
  TZefaProjectManager& pm = Project();
  if (name.empty() || name == pm.FileName) return;
  if (!pm.FileName.empty() && !CloseProject()) return;
  pm.FileName = name;
  ViewChange(true, [&] {
    LoadProjectFile(pm);
    ShowActivePageTab();
  });
  pm.ClearChanged();
  if (ProjectEventHandler) ProjectEventHandler->AfterProjectOpen();
}

void TProjectFiles::StartUp() {
  const std::string name = GetActiveProject();
  if (!name.empty()) {
    bool opened = false;
    try {
      OpenActiveProject();
      ShowActivePageTab();
      opened = true;
    } catch (const std::exception&) {
      // A project that cannot be opened at start-up is passed over quietly.
    }
    if (!opened) {
      // Nothing of the failed load may be asked about or saved.
      Project().ClearChanged();
      NewProject();
    }
    // The name is kept by now, so this call cannot show the "File not found" box a second time.
    AddToHistory(GetActiveProject());
  } else {
    NewProject();
  }
  if (ApplicationEventHandler) ApplicationEventHandler->GetAppTitle();
  SetCaption(Project().FileName);
}

// The first entry is listed even if its file is missing. Later ones are numbered only when shown:
// with A, B, C and B missing, the captions are "&0 A" and "&1 C".
std::vector<TReopenEntry> TProjectFiles::ReopenEntries() const {
  std::vector<TReopenEntry> entries;
  if (ReopenList.empty()) return entries;
  auto caption = [](int N, const std::string& Name) {
    // A "&" of the name is shown, not taken as the item's accelerator.
    std::string shown;
    // For example, "R&D.zef" as entry 1 becomes "&1 R&&D.zef".
    for (char c : Name) shown += c == '&' ? std::string("&&") : std::string(1, c);
    return "&" + std::to_string(N) + " " + shown;
  };
  entries.push_back({caption(0, ReopenList[0]), ReopenList[0]});
  int n = 1;
  for (size_t i = 1; i < ReopenList.size(); ++i)
    if (ExistingFile(ReopenList[i])) entries.push_back({caption(n++, ReopenList[i]), ReopenList[i]});
  return entries;
}

// The untitled project is recorded as an empty name, so the next start makes a new project instead
// of looking for a file called "Project1.zef".
void TProjectFiles::RecordActiveProject() {
  const std::string& name = Project().FileName;
  // Written with the settings the close saves next; a failure is told there.
  platform::Settings().WriteString(kSettingsRoot, "ActiveProject", name == "Project1.zef" ? std::string() : name);
}

ZF_DEFINE_CLASS(TProgramProjectEditor, TZefaMasterProjectEditor, "project_files")

void TProgramProjectEditor::Initialize() { ProjectFiles().StartUp(); }

// Saying yes also unloads the project, since CloseProject does both.
bool TProgramProjectEditor::BeforeAppClose() { return ProjectFiles().CloseProject(); }

void RegisterProgramProjectEditor() { RegisterZefaProjectEditor(TProgramProjectEditor::StaticClass()); }

}  // namespace zefa::designer
