// Export of chosen items and import with its answers to taken names, over
// real project files.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "designer/program/import_export.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {
namespace {

// Plays the user in file dialogs: each request is recorded and answered with the next name in
// Files. A "*" is not removed, so it cancels every later dialog until the test sets Files again;
// an empty queue cancels too.
class FileAnswers : public platform::UiServices {
 public:
  std::deque<std::string> Files;
  std::vector<platform::FileDialogRequest> Dialogs;
  bool FileDialog(platform::FileDialogRequest& R) override {
    Dialogs.push_back(R);
    if (Files.empty() || Files.front() == "*") return false;
    R.FileName = Files.front();
    Files.pop_front();
    return true;
  }
};

// Flattens a project into comparable lines, reports first, then global pages, then data objects,
// with a prefix that keeps equal names of different kinds apart.
std::vector<std::string> Names(const TZefaProjectManager& Pm) {
  std::vector<std::string> n;
  for (auto* r : Pm.Reports) n.push_back("R:" + r->Name());
  for (auto* p : Pm.GlobalPages) n.push_back("G:" + p->Name());
  for (auto* d : Pm.DataObjects) n.push_back("D:" + d->Name());
  return n;
}

// Gives each test its own folder and scripted file dialogs. ui points into the installed services,
// so it is valid only until TearDown puts the saved ones back.
class ImportExportTest : public ::testing::Test {
 protected:
  std::string dir;
  FileAnswers* ui = nullptr;
  std::unique_ptr<platform::UiServices> saved;
  void SetUp() override {
    char t[] = "/tmp/zf-impexp-XXXXXX";
    // mkdtemp replaces the X characters in t itself, so t must be a writable array.
    dir = mkdtemp(t);
    auto s = std::make_unique<FileAnswers>();
    ui = s.get();
    saved = platform::InstallServices(std::move(s));
    CallRegisters("ZFCL");
  }
  void TearDown() override {
    // The tests put lambdas that refer to their own local variables into this global, so it must
    // be reset before the next test.
    RunImportDialog = [](TImportProjectDialog& D) { return D.exec(); };
    platform::InstallServices(std::move(saved));
    std::filesystem::remove_all(dir);
  }
  // Reports Report1, Report2; no global page; data views DataView1, DataView2.
  TOwned<TZefaProjectManager> Project() {
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    pm->NewReport();
    pm->NewReport();
    pm->NewDataObject(TZefaDataView::StaticClass());
    pm->NewDataObject(TZefaDataView::StaticClass());
    return pm;
  }
  // Loads the file into a separate manager, so the checks see what was written and not the objects
  // in memory.
  TOwned<TZefaProjectManager> Read(const std::string& File) {
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    pm->FileName = File;
    pm->Load();
    return pm;
  }
};

// OK follows the number of checked lines over all three lists: it starts disabled, and "All" on
// the empty global pages column checks nothing and leaves it so.
TEST_F(ImportExportTest, ExportDialogEnablesOkOnlyWithACheckedLine) {
  auto pm = Project();
  TExportDialog d(*pm);
  EXPECT_EQ(d.windowTitle(), "Report Export");
  EXPECT_EQ(d.List(0)->count(), 2);
  EXPECT_EQ(d.List(1)->count(), 0);
  EXPECT_EQ(d.List(2)->count(), 2);
  EXPECT_FALSE(d.OkBtn->isEnabled());
  d.findChild<QPushButton*>("BitBtn5")->click();  // "All" of the empty column
  EXPECT_FALSE(d.OkBtn->isEnabled());
  d.findChild<QPushButton*>("AllBtn")->click();
  EXPECT_TRUE(d.OkBtn->isEnabled());
  d.findChild<QPushButton*>("NoneBtn")->click();
  EXPECT_FALSE(d.OkBtn->isEnabled());
  // One data object is enough; no report has to be checked.
  d.List(2)->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(d.OkBtn->isEnabled());
  for (const char* name : {"Panel4", "Panel5", "Panel6"}) EXPECT_TRUE(d.findChild<QLabel*>(name)) << name;
  EXPECT_EQ(d.findChild<QLabel*>("Panel5")->text(), "Global Pages");
}

TEST_F(ImportExportTest, OneDataObjectExportsAloneAndACancelWritesNothing) {
  auto pm = Project();
  TExportDialog d(*pm);
  d.List(2)->item(1)->setCheckState(Qt::Checked);
  ui->Files = {"*"};
  EXPECT_FALSE(d.ExportChecked());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(ui->Dialogs.size(), 1u);
  EXPECT_EQ(ui->Dialogs[0].Title, "Export Selected Items As");
  EXPECT_EQ(ui->Dialogs[0].Filter, "Zefa Project (*.zef)|*.zef");
  EXPECT_TRUE(ui->Dialogs[0].Save);
  const std::string out = dir + "/one.zef";
  ui->Files = {out};
  ASSERT_TRUE(d.ExportChecked());
  // Only the checked data view is in the file: no report and no DataView1 comes along.
  EXPECT_EQ(Names(*Read(out)), std::vector<std::string>{"D:DataView2"});
  // Order: reports, then data objects, each in list order.
  d.List(0)->item(1)->setCheckState(Qt::Checked);
  d.List(2)->item(0)->setCheckState(Qt::Checked);
  // DataView2 is still checked from the export above, so three items are expected, in list order
  // and not in the order of checking.
  EXPECT_EQ(d.Checked(), (std::vector<TZefaProjectItem*>{pm->Reports[1], pm->DataObjects[0], pm->DataObjects[1]}));
}

// Imports a file whose four names are all taken and varies the dialog's answers. In these cases 1
// keeps both items, with the imported one renamed (DataView1 becomes DataView11), 0 does the same
// for all the rest without asking, and 2 replaces all the rest.
TEST_F(ImportExportTest, ImportAnswers) {
  // The file: DataView1, DataView2 and Report1, Report2: every name taken.
  const std::string file = dir + "/all.zef";
  {
    auto src = Project();
    src->FileName = file;
    src->Save();
  }
  struct Case {
    const char* What;
    std::vector<int> Answers;  // per dialog shown
    size_t Dialogs;
    std::vector<std::string> After;
  };
  // In the last case DataView1 is answered with 1 and arrives as DataView11. The 2 given for
  // DataView2 then covers Report1 and Report2 as well, so five names remain after two dialogs.
  const std::vector<Case> cases = {
      {"OK to each", {1, 1, 1, 1}, 4,
       {"R:Report1", "R:Report2", "R:Report11", "R:Report21", "D:DataView1", "D:DataView2", "D:DataView11",
        "D:DataView21"}},
      {"Ignore All at the first", {0}, 1,
       {"R:Report1", "R:Report2", "R:Report11", "R:Report21", "D:DataView1", "D:DataView2", "D:DataView11",
        "D:DataView21"}},
      {"Replace All at the second", {1, 2}, 2,
       {"R:Report1", "R:Report2", "D:DataView1", "D:DataView2", "D:DataView11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto pm = Project();
    std::vector<std::string> captions;
    size_t shown = 0;
    RunImportDialog = [&](TImportProjectDialog& D) {
      captions.push_back(D.CurrPanel->text().toStdString());
      // Once the answers run out, 1 is given, so a surplus dialog shows up as a wrong count of
      // captions and not as a read past the end.
      return shown < c.Answers.size() ? c.Answers[shown++] : 1;
    };
    ui->Files = {file};
    ASSERT_TRUE(ImportCommand(*pm));
    EXPECT_EQ(captions.size(), c.Dialogs);
    // Data objects are imported before reports, so the first conflict is about DataView1.
    EXPECT_EQ(captions.front(), "Current Item: DataView1");
    auto names = Names(*pm);
    // Both sides are sorted because the test is about which names exist, not about their order.
    std::sort(names.begin(), names.end());
    auto want = c.After;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    // The dialog and the conflict handler must be gone after the import, or a later load could
    // call into a finished one.
    EXPECT_FALSE(ImportDialog);
    EXPECT_FALSE(pm->OnImportConflict);
  }
  EXPECT_EQ(ui->Dialogs.back().Title, "Open Import File");
  EXPECT_TRUE(ui->Dialogs.back().MustExist);
}

// Covers three imports in a row on one project: a name that is free, a file cut in half, and a
// cancelled file dialog. The last two must leave the list of names as it was.
TEST_F(ImportExportTest, ImportOfNewNamesShowsNoDialogAndABrokenFileChangesNothing) {
  auto pm = Project();
  const std::string file = dir + "/new.zef";
  {
    TOwned<TZefaProjectManager> src(Create<TZefaProjectManager>(nullptr));
    src->SetName("ZefaProject");
    src->NewReport()->SetName("Other");
    src->FileName = file;
    src->Save();
  }
  int shown = 0;
  // Counts the calls and answers 1; the count must stay at 0 because "Other" clashes with nothing.
  RunImportDialog = [&](TImportProjectDialog&) { return ++shown, 1; };
  ui->Files = {file};
  ASSERT_TRUE(ImportCommand(*pm));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(pm->Reports.back()->Name(), "Other");

  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string cut = dir + "/cut.zef";
  // The temporary stream is closed at the end of this statement, so the half file is fully on disk
  // before the import reads it.
  std::ofstream(cut, std::ios::binary) << bytes.str().substr(0, bytes.str().size() / 2);
  const auto before = Names(*pm);
  ui->Files = {cut};
  // The error must reach the caller, and the checks after it show that no item of the broken file
  // stayed behind and the dialog was released.
  EXPECT_THROW(ImportCommand(*pm), Exception);
  EXPECT_EQ(Names(*pm), before);
  EXPECT_FALSE(ImportDialog);
  ui->Files = {"*"};
  EXPECT_FALSE(ImportCommand(*pm));
  EXPECT_EQ(Names(*pm), before);
}

}  // namespace
}  // namespace zefa::designer
