// The program's file commands over scripted dialogs: start-up choices, the
// save question, Save turning into Save As, the history and Reopen list, the
// broadcasts around a load, and a failed load that must never be saved over.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "designer/program/program_start.h"
#include "designer/program/project_files.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_system.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/output/render/render.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {
namespace {

// Points at the running test's log, and is null between tests, so a broadcast that comes during
// set-up or close-down is dropped and does not reach a log that no longer exists.
std::vector<std::string>* events = nullptr;
void Event(const std::string& E) {
  if (events) events->push_back(E);
}

// Answers dialogs from queues like a user would, and writes each box and dialog into the same log
// as the project broadcasts, so their relative order can be checked.
class ScriptedServices : public platform::UiServices {
 public:
  std::vector<std::string> Boxes;           // every message shown
  std::deque<int> Answers;                  // box answers, else the default
  std::deque<std::string> Files;            // dialog answers; "*" cancels
  std::vector<platform::FileDialogRequest> Dialogs;
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Boxes.push_back(Text);
    Event("box " + Text);
    if (Answers.empty()) return Default;
    int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  bool FileDialog(platform::FileDialogRequest& R) override {
    // Copied before an answer is filled in, so a test sees the title, filter and flags just as the
    // program set them.
    Dialogs.push_back(R);
    Event("dialog " + R.Title);
    // A "*" cancels this one dialog and is used up; an empty queue cancels as well and stays
    // empty. Anything else is returned as the chosen name.
    if (Files.empty() || Files.front() == "*") {
      if (!Files.empty()) Files.pop_front();
      return false;
    }
    R.FileName = Files.front();
    Files.pop_front();
    return true;
  }
};

}  // namespace

// Logs the project broadcasts it receives and refuses none of them. The number after the view
// changes is the flag they were given, 1 for true and 0 for false.
class TFileEventRecorder : public TZefaMasterProjectEditor {
  ZF_CLASS(TFileEventRecorder)
 public:
  TFileEventRecorder() = default;
  void AfterProjectOpen() override { Event("AfterProjectOpen"); }
  // The comma operator logs first and then yields true, which lets the operation go on.
  bool BeforeProjectClose() override { return Event("BeforeProjectClose"), true; }
  bool BeforeNewProject() override { return Event("BeforeNewProject"), true; }
  void AfterNewProject() override { Event("AfterNewProject"); }
  bool BeforeProjectSave() override { return Event("BeforeProjectSave"), true; }
  void AfterProjectSave() override { Event("AfterProjectSave"); }
  void PrepareViewChange(bool R) override { Event(std::string("PrepareViewChange ") + (R ? "1" : "0")); }
  void AfterViewChange(bool R) override { Event(std::string("AfterViewChange ") + (R ? "1" : "0")); }
};
ZF_DEFINE_CLASS(TFileEventRecorder, TZefaMasterProjectEditor, "projectfilestest")

namespace {

// Reads in binary, so files can be compared byte for byte. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the program's file commands on a real designer library, with scripted services and a
// settings file in a temporary folder. SetUp only prepares the globals; a test calls Start itself,
// often after making its project files.
class ProjectFilesTest : public ::testing::Test {
 protected:
  std::string dir;
  // Not owned: the installed services own the object, so this is valid until TearDown puts the old
  // ones back.
  ScriptedServices* ui = nullptr;
  std::unique_ptr<platform::UiServices> savedUi;
  std::unique_ptr<platform::SettingsStore> savedStore;
  std::vector<std::string> log;

  void SetUp() override {
    char t[] = "/tmp/zf-files-XXXXXX";
    dir = mkdtemp(t);
    auto s = std::make_unique<ScriptedServices>();
    ui = s.get();
    savedUi = platform::InstallServices(std::move(s));
    savedStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    // The arguments, the active project and the reopen list are process-wide and would carry over
    // from an earlier test.
    ProgramArguments.clear();
    ForgetActiveProject();
    ReopenList.clear();
    // SetUp runs before each test, but the static makes this registration happen once in the
    // process, so the recorder is not queued again for every test.
    static const bool queued = (RegisterProc("IDE", [] {
      RegisterZefaProjectEditor(TFileEventRecorder::StaticClass());
    }), true);
    (void)queued;
    // Set last, so the log starts empty for the test.
    events = &log;
  }
  void TearDown() override {
    // Cut off first, so that closing down the designer does not write into the log.
    events = nullptr;
    // The designer goes before the runtime it is built on, and both go while the test's settings
    // and services are still installed.
    DesignerFreeImpl();
    ZefaFreeImpl();
    ProgramBuild = false;
    ProgramArguments.clear();
    ForgetActiveProject();
    platform::InstallSettingsStore(std::move(savedStore));
    platform::InstallServices(std::move(savedUi));
    std::filesystem::remove_all(dir);
  }

  // The program's start-up without its window and loop.
  void Start() {
    // Set before the start-up calls, so they all see that the program and not the library is
    // starting; TearDown clears it again.
    ProgramBuild = true;
    ZefaStartImpl(0);
    QueueProgramRegisters();
    CreateRuntimeObjects();
    DesignerCreateImpl(0, nullptr, nullptr);
    // Comes last, because it needs the main form, which exists only after DesignerCreateImpl.
    ConnectProgramWindow(*Library().MainForm);
  }
  // Usable only between Start and the close-down, since the library holds no project outside that
  // time.
  TZefaProjectManager& Pm() { return *Library().Project; }
  std::string Caption() { return Library().MainForm->windowTitle().toStdString(); }
  // A project file with one report named Report.
  std::string MakeProject(const std::string& Name, const std::string& Report = "Orders") {
    // A test may make its files before Start, so the registers are called here first. The project
    // is built and saved by a manager of its own, apart from the designer's project.
    CallRegisters("ZFCL");
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    pm->NewReport()->SetFullName(Report);
    pm->FileName = dir + "/" + Name;
    pm->Save();
    return pm->FileName;
  }
  std::string Active() { return platform::Settings().ReadString(kSettingsRoot, "ActiveProject").value_or("<none>"); }
  // Copies the entries added after an earlier log.size(), so a test can look at one command
  // without the events of the start-up.
  std::vector<std::string> Since(size_t From) { return {log.begin() + static_cast<long>(From), log.end()}; }
};

TEST_F(ProjectFilesTest, StartUpChoosesTheProjectToOpen) {
  const std::string a = MakeProject("a.zef", "FromArgument");
  const std::string r = MakeProject("r.zef", "FromRegistry");
  // The first 40 bytes of a good project: a file that exists but cannot be loaded.
  std::ofstream(dir + "/cut.zef", std::ios::binary) << ReadAll(a).substr(0, 40);
  std::ofstream(dir + "/empty.zef", std::ios::binary).flush();
  std::filesystem::create_directory(dir + "/folder.zef");
  // Opening a pipe that has no writer would block the reader, so the start-up has to refuse it by
  // its kind, before opening it.
  mkfifo((dir + "/pipe.zef").c_str(), 0600);
  struct Case {
    const char* What;
    std::string Argument;  // "" = none
    std::string Registry;  // the remembered project, "" = none
    bool ExpectMessage;
    std::string ExpectOpened;  // "" = untitled
  };
  // An argument wins over the remembered project. A missing one, a folder or a pipe is reported
  // and the remembered project is tried next, so "missing argument" ends with r. Cut or empty
  // files do exist, so they are not reported as missing. A remembered name that is no regular file
  // is passed over without that message.
  const std::vector<Case> cases = {
      {"existing argument", a, r, false, a},
      {"missing argument", dir + "/gone.zef", r, true, r},
      {"folder argument", dir + "/folder.zef", "", true, ""},
      {"fifo argument", dir + "/pipe.zef", "", true, ""},
      {"truncated argument", dir + "/cut.zef", "", false, ""},
      {"empty argument", dir + "/empty.zef", "", false, ""},
      {"remembered project", "", r, false, r},
      {"remembered fifo", "", dir + "/pipe.zef", false, ""},
      {"remembered folder", "", dir + "/folder.zef", false, ""},
      {"nothing", "", "", false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new settings file for each case, settings0.ini, settings1.ini and so on, so nothing
    // remembered by one start reaches the next. The store replaced here is dropped; the one from
    // before the test stays in savedStore.
    platform::InstallSettingsStore(
        std::make_unique<platform::SettingsStore>(dir + "/settings" + std::to_string(n++) + ".ini"));
    ui->Boxes.clear();
    ProgramArguments.clear();
    ForgetActiveProject();
    ReopenList.clear();
    if (!c.Argument.empty()) ProgramArguments.push_back(c.Argument);
    if (!c.Registry.empty()) platform::Settings().WriteString(kSettingsRoot, "ActiveProject", c.Registry);
    Start();
    // Only this exact text as the first box counts. A load failure told in other words leaves it
    // false, which is what the cut and empty files expect.
    const bool said = !ui->Boxes.empty() && ui->Boxes[0] == "File not found: " + c.Argument;
    EXPECT_EQ(said, c.ExpectMessage);
    EXPECT_FALSE(Pm().DataChanged);
    if (c.ExpectOpened.empty()) {
      // The untitled project has a name too, so it is Saved being false that marks it as having no
      // file.
      EXPECT_EQ(Pm().FileName, "Project1.zef");
      EXPECT_FALSE(Pm().Saved);
      EXPECT_EQ(Caption(), ZefaTitle + " - Project1.zef");
    } else {
      EXPECT_EQ(Pm().FileName, c.ExpectOpened);
      EXPECT_TRUE(Pm().Saved);
      // Asserted and not just expected, because front() on an empty list is undefined.
      ASSERT_FALSE(ReopenList.empty());
      EXPECT_EQ(ReopenList.front(), c.ExpectOpened);
      EXPECT_EQ(Caption(), ZefaTitle + " - " + c.ExpectOpened);
    }
    // Each case ends with a full close-down, so the next Start begins with no library.
    DesignerFreeImpl();
    ZefaFreeImpl();
  }
}

// The program's start-up makes the runtime objects as the library's does,
// and its report runs offer each output once.
TEST_F(ProjectFilesTest, TheProgramOffersEachOutputOnceAndHasItsRuntimeObjects) {
  ProgramBuild = true;
  ZefaStartImpl(0);
  QueueProgramRegisters();
  // Uses the program's own creation step in place of the separate calls in Start, so the runtime
  // objects checked at the end must come from it.
  CreateProgramDesigner();
  // The package list hook is a global; clearing it when the test ends keeps it from loading a list
  // in the starts of later tests.
  TScopeGuard noList([] { LoadPackageListProc = nullptr; });
  TOwned<TStringList> list(Create<TStringList>());
  GetRenderList(*list);
  std::vector<std::string> names;
  for (int i = 0; i < list->Count(); ++i) names.push_back(list->Strings(i));
  // Exactly one: 0 would mean the output was not registered, 2 that both the library's and the
  // program's start-up registered it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Adobe Acrobat (PDF)"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Web Page (HTML)"), 1);
  EXPECT_NE(GBaseReport, nullptr);
  EXPECT_NE(ZefaDataSystem, nullptr);
}

TEST_F(ProjectFilesTest, HistoryKeepsCaseAndTenNewestFirst) {
  TProjectFiles& f = ProjectFiles();
  // Adds 0 to 10, eleven names for ten places, so 0.zef falls off the end: 10.zef is in front and
  // 1.zef is last.
  for (int i = 0; i < 11; ++i) f.AddToHistory("/p/" + std::to_string(i) + ".zef");
  ASSERT_EQ(ReopenList.size(), 10u);
  EXPECT_EQ(ReopenList.front(), "/p/10.zef");
  EXPECT_EQ(ReopenList.back(), "/p/1.zef");  // the oldest went
  // A name already in the list moves to the front and is not added a second time, so the length
  // stays at ten and nothing is pushed out.
  f.AddToHistory("/p/5.zef");
  EXPECT_EQ(ReopenList.front(), "/p/5.zef");
  EXPECT_EQ(std::count(ReopenList.begin(), ReopenList.end(), "/p/5.zef"), 1);
  f.AddToHistory("/p/5.zef");
  EXPECT_EQ(ReopenList.size(), 10u);
  // Names that differ only in case are different files.
  f.AddToHistory("/p/A.zef");
  f.AddToHistory("/p/a.zef");
  EXPECT_EQ(ReopenList[0], "/p/a.zef");
  EXPECT_EQ(ReopenList[1], "/p/A.zef");
}

TEST_F(ProjectFilesTest, ReopenListsTheFirstAlwaysAndNumbersOnlyExistingFiles) {
  const std::string a = MakeProject("a.zef"), b = MakeProject("b & c.zef"), gone = dir + "/gone.zef";
  // The first and third names do not exist. The first is listed all the same, the third is left
  // out, and the numbers count the entries shown, not places in the list: &0, &1 and &2 for four
  // names.
  ReopenList = {gone, a, gone + "2", b};
  const auto entries = ProjectFiles().ReopenEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Caption, "&0 " + gone);
  EXPECT_EQ(entries[1].Caption, "&1 " + a);
  // In a menu text a single ampersand marks a shortcut key, so one in a file name is doubled for
  // display. FileName keeps the real name, which is the one to open.
  EXPECT_EQ(entries[2].Caption, "&2 " + dir + "/b && c.zef");
  EXPECT_EQ(entries[2].FileName, b);
  ReopenList.clear();
  EXPECT_TRUE(ProjectFiles().ReopenEntries().empty());
}

TEST_F(ProjectFilesTest, OpenBroadcastsInOrderAndTheQdrGoesToThePreview) {
  const std::string a = MakeProject("a.zef");
  Start();
  std::vector<std::string> previewed;
  // Replaces the preview with a recorder, so no preview window is needed to see which file was
  // handed over.
  ProjectFiles().PreviewFile = [&](const std::string& N) { previewed.push_back(N); };
  // The upper-case ending shows that the kind of file is told without regard to case.
  ui->Files = {dir + "/shot.QDR"};
  const std::string before = Pm().FileName;
  // The name comes from the dialog. False means that no project was opened: the report file goes
  // to the preview and the current project stays.
  EXPECT_FALSE(ProjectFiles().OpenProject(""));
  EXPECT_EQ(previewed, std::vector<std::string>{dir + "/shot.QDR"});
  EXPECT_EQ(Pm().FileName, before);
  ASSERT_EQ(ui->Dialogs.size(), 1u);
  EXPECT_EQ(ui->Dialogs[0].Title, "Open");
  EXPECT_EQ(ui->Dialogs[0].Filter, "Zefa Project (*.zef)|*.zef|Report File (*.qdr)|*.qdr");
  EXPECT_EQ(ui->Dialogs[0].DefaultExt, "zef");
  EXPECT_TRUE(ui->Dialogs[0].MustExist);

  const size_t from = log.size();
  ASSERT_TRUE(ProjectFiles().OpenProject(a));
  // The whole sequence is compared, so extra events fail too. The old project is closed under the
  // pair with 0, the new one is loaded under the pair with 1, and AfterProjectOpen comes only when
  // the view is back. The new-project events do not appear.
  EXPECT_EQ(Since(from), (std::vector<std::string>{"BeforeProjectClose", "PrepareViewChange 0", "AfterViewChange 0",
                                                    "PrepareViewChange 1", "AfterViewChange 1", "AfterProjectOpen"}));
  EXPECT_EQ(Caption(), ZefaTitle + " - " + a);
  EXPECT_EQ(ReopenList.front(), a);
}

TEST_F(ProjectFilesTest, FailedOpenLeavesAnUntitledProjectAndTheFileIsNeverWritten) {
  const std::string a = MakeProject("a.zef");
  const std::string bad = dir + "/bad.zef";
  std::ofstream(bad, std::ios::binary) << ReadAll(a).substr(0, 60);
  const std::string badBytes = ReadAll(bad);
  Start();
  // A good project is opened first, so the checks below show that a failed load does not fall back
  // to it.
  ASSERT_TRUE(ProjectFiles().OpenProject(a));
  const size_t from = log.size();
  // The error reaches the caller; OpenProject puts the project and the view in order before
  // letting it out.
  EXPECT_ANY_THROW(ProjectFiles().OpenProject(bad));
  const auto seen = Since(from);
  // Guards the two indexes below. Entries 0 to 2 are the close of the old project, so the pair
  // around the load is at 3 and 4.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[3], "PrepareViewChange 1");
  EXPECT_EQ(seen[4], "AfterViewChange 1") << "the view is given back also when the load raised";
  EXPECT_EQ(Pm().FileName, "Project1.zef");
  EXPECT_FALSE(Pm().Saved);
  EXPECT_FALSE(Pm().DataChanged);
  EXPECT_EQ(Caption(), ZefaTitle + " - Project1.zef");
  // Save now asks for a name; cancelling it writes nothing.
  Pm().SetDataChanged(true);
  ui->Files = {"*"};
  // The failed file's name was dropped with the load, so there is no file to save to and the save
  // goes to the dialog. Cancelling that makes the save itself return false.
  EXPECT_FALSE(ProjectFiles().SaveProject());
  EXPECT_EQ(ReadAll(bad), badBytes);
}

TEST_F(ProjectFilesTest, SaveQuestionAnswers) {
  const std::string a = MakeProject("a.zef"), b = MakeProject("b.zef");
  Start();
  ASSERT_TRUE(ProjectFiles().OpenProject(a));
  const std::string question = "Save changes to project " + a + "?";

  // Cancel: nothing changes, and the next close asks again.
  Pm().SetDataChanged(true);
  ui->Answers = {platform::mrCancel};
  // The question comes before anything is closed, so Cancel leaves the old project open and still
  // marked as changed.
  EXPECT_FALSE(ProjectFiles().OpenProject(b));
  EXPECT_EQ(Pm().FileName, a);
  EXPECT_TRUE(Pm().DataChanged);
  EXPECT_EQ(ui->Boxes.back(), question);
  ui->Answers = {platform::mrCancel};
  // Quitting the program goes through the same question, and Cancel stops the quit. With the one
  // before, that makes two boxes.
  EXPECT_FALSE(ApplicationEventHandler->BeforeAppClose());
  EXPECT_EQ(ui->Boxes.size(), 2u);

  // No: opened without saving.
  const std::string aBytes = ReadAll(a);
  ui->Answers = {platform::mrNo};
  EXPECT_TRUE(ProjectFiles().OpenProject(b));
  // The bytes are compared because No must discard the changes without touching the file.
  EXPECT_EQ(ReadAll(a), aBytes);

  // Yes on a project never saved: Save As; cancelling it keeps the project.
  ASSERT_TRUE(ProjectFiles().NewProject());
  Pm().SetDataChanged(true);
  // Two replies are needed here: Yes to the question, then the cancelled dialog. Cancelling the
  // second counts as cancelling the whole open.
  ui->Answers = {platform::mrYes};
  ui->Files = {"*"};
  EXPECT_FALSE(ProjectFiles().OpenProject(b));
  EXPECT_EQ(Pm().FileName, "Project1.zef");
  EXPECT_TRUE(Pm().DataChanged);
  ASSERT_FALSE(ui->Dialogs.empty());
  EXPECT_EQ(ui->Dialogs.back().Title, "Save Project1.zef As");
  EXPECT_EQ(ui->Dialogs.back().Filter, "Zefa Project (*.zef)|*.zef");
  // The two flags leave it to the dialog to confirm replacing a file and to turn down one that
  // cannot be written.
  EXPECT_TRUE(ui->Dialogs.back().OverwritePrompt);
  EXPECT_TRUE(ui->Dialogs.back().RefuseReadOnly);

  // Yes, then a name: saved there, then the other project opens.
  const std::string c = dir + "/c.zef";
  ui->Answers = {platform::mrYes};
  ui->Files = {c};
  EXPECT_TRUE(ProjectFiles().OpenProject(b));
  EXPECT_TRUE(ExistingFile(c));
  // The save gave the project the name c.zef for a moment, but the open then goes on, so b is the
  // project at the end.
  EXPECT_EQ(Pm().FileName, b);
}

TEST_F(ProjectFilesTest, SaveOfAReadOnlyOrVanishedFileAsksForANewName) {
  Start();
  // Both rounds run in one started program, so the second open also closes the project saved by
  // the first.
  for (const std::string how : {"read-only", "deleted"}) {
    SCOPED_TRACE(how);
    const std::string a = MakeProject(how + ".zef");
    ASSERT_TRUE(ProjectFiles().OpenProject(a));
    const std::string bytes = ReadAll(a);
    // The file is changed behind the program's back, after it was opened, so the save has to look
    // at the file again and cannot rely on its state at opening.
    if (how == "read-only") chmod(a.c_str(), 0444);
    else std::filesystem::remove(a);
    Pm().SetDataChanged(true);
    const size_t dialogs = ui->Dialogs.size();
    const std::string target = dir + "/" + how + "-copy.zef";
    ui->Files = {target};
    ASSERT_TRUE(ProjectFiles().SaveProject());
    // Exactly one dialog more: the save turned into Save As once and did not try the old name
    // again.
    EXPECT_EQ(ui->Dialogs.size(), dialogs + 1);
    EXPECT_EQ(Pm().FileName, target);
    EXPECT_TRUE(ExistingFile(target));
    if (how == "read-only") {
      // The read-only file must keep its old content; the changes went only to the copy.
      EXPECT_EQ(ReadAll(a), bytes);
    }
    EXPECT_EQ(Caption(), ZefaTitle + " - " + target);
  }
  // A writable file saves in place, with no dialog.
  const size_t dialogs = ui->Dialogs.size();
  Pm().SetDataChanged(true);
  // The open project is now deleted-copy.zef, written in the last round and still writable, so the
  // ordinary save applies.
  ASSERT_TRUE(ProjectFiles().SaveProject());
  EXPECT_EQ(ui->Dialogs.size(), dialogs);
  EXPECT_FALSE(Pm().DataChanged);
}

TEST_F(ProjectFilesTest, ProjectMenuReopensByTheNameEachEntryWasMadeFrom) {
  const std::string a = MakeProject("a & b.zef"), b = MakeProject("b.zef");
  Start();
  // One Project menu: the project toolbar's, with the program's file entries.
  ASSERT_TRUE(ProjectToolbarForm);
  TProjectToolbarForm& f = *ProjectToolbarForm;
  for (QAction* entry : {f.ProjectNewMI, f.ProjectOpenMI, f.ProjectReopenMI, f.ProjectSaveMI, f.ProjectSaveAsMI,
                         f.ProjectImportMI, f.ProjectExportMI, f.ExitMI})
    EXPECT_TRUE(entry->isVisible()) << entry->text().toStdString();
  QMenu* reopen = f.ProjectReopenMI->menu();
  ASSERT_TRUE(reopen);
  EXPECT_EQ(reopen->title().toStdString(), "Reopen Proje&ct");
  ASSERT_TRUE(ProjectFiles().OpenProject(a));
  ASSERT_TRUE(ProjectFiles().OpenProject(b));
  // Called directly, since the menu is not opened on a screen here; this is what fills in the
  // entries.
  f.ReopenMenuOpening();
  // The menu may hold hidden actions as well, so only the visible ones are counted as entries.
  std::vector<QAction*> shown;
  for (QAction* act : reopen->actions())
    if (act->isVisible()) shown.push_back(act);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0]->text().toStdString(), "&0 " + b);
  EXPECT_EQ(shown[1]->text().toStdString(), "&1 " + dir + "/a && b.zef");
  // The caption has a number and a doubled ampersand, so the name could not be read back from it;
  // opening a proves that the entry uses the stored name.
  shown[1]->trigger();
  EXPECT_EQ(Pm().FileName, a);
  // Reopening counts as an opening, so a moves from second place to the front.
  EXPECT_EQ(ReopenList.front(), a);
  // Save runs the program's save (in place, no host callback), New its new project.
  Pm().SetDataChanged(true);
  f.actnProjectSave->trigger();
  EXPECT_FALSE(Pm().DataChanged);
  f.actnProjectNew->trigger();
  EXPECT_EQ(Pm().FileName, "Project1.zef");
}

TEST_F(ProjectFilesTest, CloseRecordsTheActiveProject) {
  const std::string a = MakeProject("a.zef");
  Start();
  ProjectFiles().RecordActiveProject();
  EXPECT_EQ(Active(), "");  // the untitled project
  ASSERT_TRUE(ProjectFiles().OpenProject(a));
  // The project has no changes, so no question is asked and closing the window records it at once.
  Library().MainForm->close();
  EXPECT_EQ(Active(), a);
  // A new store reads the file from disk, so the value must have been saved and not only kept in
  // the store in memory.
  platform::SettingsStore reread(dir + "/settings.ini");
  EXPECT_EQ(reread.ReadString(kSettingsRoot, "ActiveProject").value_or(""), a);
}

}  // namespace
}  // namespace zefa::designer
