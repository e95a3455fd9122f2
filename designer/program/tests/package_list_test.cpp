// The start-up package list: the settings key, the one-time list file, the
// question for a package that no longer loads, and the order of loading;
// the preferences' Add and Remove and the restart they ask for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/packages.h"
#include "designer/inspector/preferences_form.h"
#include "designer/program/package_list.h"
#include "platform/services.h"
#include "platform/settings_store.h"

namespace zefa::designer {
namespace {

// Answers dialogs and message boxes from queues, so no window opens and the test decides each
// reply. With an empty queue a file dialog counts as cancelled and a message box returns its own
// default.
class AnsweringServices : public platform::UiServices {
 public:
  std::vector<std::string> Boxes;
  std::deque<int> Answers;
  std::deque<std::string> Files;
  bool FileDialog(platform::FileDialogRequest& Request) override {
    if (Files.empty()) return false;
    Request.FileName = Files.front();
    Files.pop_front();
    return true;
  }
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    // Recorded before the answer is chosen, so boxes that fall back to the default are counted
    // too.
    Boxes.push_back(Text);
    if (Answers.empty()) return Default;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

const std::string kKey = std::string(kSettingsRoot) + "Packages";

// Gives each test its own folder, current directory, settings file and scripted services. The
// services and the settings store are process-wide, so the previous ones are kept and put back in
// TearDown.
class PackageListTest : public ::testing::Test {
 protected:
  std::string dir, oldCwd;
  // Not owned: it points at the installed services and is valid until TearDown replaces them.
  AnsweringServices* ui = nullptr;
  std::unique_ptr<platform::UiServices> savedUi;
  std::unique_ptr<platform::SettingsStore> savedStore;

  void SetUp() override {
    char t[] = "/tmp/zf-pkglist-XXXXXX";
    dir = mkdtemp(t);
    oldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    // The list file names packages relative to the current folder.
    std::filesystem::copy_file(ZF_TEST_PACKAGE_WORKING, dir + "/working.so");
    std::filesystem::copy_file(ZF_TEST_PACKAGE_BARE, dir + "/bare.so");
    auto s = std::make_unique<AnsweringServices>();
    // The pointer is taken before the move, because afterwards s is empty.
    ui = s.get();
    savedUi = platform::InstallServices(std::move(s));
    savedStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    ZefaCreateImpl(nullptr, 0);
    PackagesChanged = false;
  }
  // The designer is freed while the test's services and store are still installed. Then the
  // globals go back, and the folder is deleted last.
  void TearDown() override {
    ZefaFreeImpl();
    PackagesChanged = false;
    platform::InstallSettingsStore(std::move(savedStore));
    platform::InstallServices(std::move(savedUi));
    // The process must leave the folder before it is removed; otherwise its current directory
    // would no longer exist and the next SetUp could not read it.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }
  // A later start: the package records are forgotten, the file re-read.
  void Start() {
    ZefaFreeImpl();
    ZefaCreateImpl(nullptr, 0);
    platform::SettingsStore store(dir + "/settings.ini");
    LoadPackageList(store);
  }
  // File names without their folder, in the order of the package records, so a test can compare
  // the load order without the temporary path.
  std::vector<std::string> Loaded() {
    std::vector<std::string> files;
    for (const auto& p : PackageRegs()) files.push_back(std::filesystem::path(p->FileName).filename().string());
    return files;
  }
  // Opens the settings file again, so it shows what was really saved to disk. Each entry is the
  // value's name, an equals sign and the package path.
  std::vector<std::string> Values() {
    platform::SettingsStore store(dir + "/settings.ini");
    std::vector<std::string> out;
    for (const auto& n : store.ValueNames(kKey)) out.push_back(n + "=" + store.ReadString(kKey, n).value_or(""));
    return out;
  }
  // The temporary stream closes at the end of the statement, so the file is complete before Start
  // reads it. Binary mode keeps the carriage returns as written.
  void WriteList(const std::string& Text) { std::ofstream(dir + "/ZEFA.INC", std::ios::binary) << Text; }
};

TEST(PackageListFile, LinesAndTheDeleteWord) {
  struct Case {
    std::string Text;
    std::vector<std::string> Packages;
    bool Delete;
  };
  // White space before a name and blank lines are dropped, and both kinds of line end are
  // accepted. The delete word counts in any case but only as the whole line: "Delete now" is a
  // package name. Lines after the word still count, as b.so in the third case shows, and a null
  // byte inside a name is kept.
  const std::vector<Case> cases = {
      {"", {}, false},
      {"a.so\nb.so", {"a.so", "b.so"}, false},
      {"  \ta.so\r\n\r\n\t\n   \nDeLeTe\r\nb.so\n", {"a.so", "b.so"}, true},
      {"Delete now\n Delete\n", {"Delete now"}, true},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}, false},
  };
  for (const Case& c : cases) {
    const TPackageListFile f = ParsePackageList(c.Text);
    EXPECT_EQ(f.Packages, c.Packages) << c.Text;
    EXPECT_EQ(f.Delete, c.Delete) << c.Text;
  }
}

TEST_F(PackageListTest, ListFileFillsTheKeyOnceAndGoesWhenAsked) {
  WriteList("  working.so\n\n\tbare.so\r\ndelete\n");
  Start();
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"working.so", "bare.so"}));
  // The list gave relative names, but the key holds full paths. One value is named "Working test
  // package", the other "bare", which is its file name without the extension.
  EXPECT_EQ(Values(), (std::vector<std::string>{"Working test package=" + dir + "/working.so", "bare=" + dir + "/bare.so"}));
  EXPECT_FALSE(std::filesystem::exists(dir + "/ZEFA.INC"));
  EXPECT_TRUE(PackagesChanged);
  EXPECT_TRUE(ui->Boxes.empty());
  // A later start reads the key only, in its value order.
  WriteList("bare.so\n");
  // The key exists since the first start, so this new list is neither loaded nor deleted.
  Start();
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"working.so", "bare.so"}));
  EXPECT_TRUE(std::filesystem::exists(dir + "/ZEFA.INC"));
}

TEST_F(PackageListTest, ListFileWithoutDeleteStaysAndABadLineIsToldOnce) {
  WriteList("missing.so\nbare.so\n");
  Start();
  // A line that fails does not end the list: bare.so on the next line is still loaded. The failed
  // one is not written to the key, so later starts have nothing to ask about.
  EXPECT_EQ(Loaded(), std::vector<std::string>{"bare.so"});
  ASSERT_EQ(ui->Boxes.size(), 1u);
  // Searched for within the text and not compared whole, so further words about the failure are
  // allowed.
  EXPECT_NE(ui->Boxes[0].find("Error loading package \"" + dir + "/missing.so\""), std::string::npos) << ui->Boxes[0];
  EXPECT_TRUE(std::filesystem::exists(dir + "/ZEFA.INC"));
  EXPECT_EQ(Values(), std::vector<std::string>{"bare=" + dir + "/bare.so"});
}

TEST_F(PackageListTest, WithoutListFileTheKeyIsStillMadeAndLaterFilesAreIgnored) {
  Start();
  EXPECT_TRUE(Loaded().empty());
  // The key is made even with no package to put in it; its presence is what makes later starts
  // ignore the list file.
  EXPECT_TRUE(platform::SettingsStore(dir + "/settings.ini").KeyExists(kKey));
  WriteList("working.so\ndelete\n");
  Start();
  EXPECT_TRUE(Loaded().empty());
  // The list asked for its own deletion, so a file that is still there shows it was not acted on.
  EXPECT_TRUE(std::filesystem::exists(dir + "/ZEFA.INC"));
}

TEST_F(PackageListTest, PackageThatNoLongerLoadsIsAskedAboutUntilRemoved) {
  {
    // Fills the key directly, so no list file plays a part. Gone stands before Bare, so the
    // failure comes first and Bare must load after it.
    platform::SettingsStore store(dir + "/settings.ini");
    store.WriteString(kKey, "Gone", dir + "/gone.so");
    store.WriteString(kKey, "Bare", dir + "/bare.so");
    ASSERT_TRUE(store.Save());
  }
  const std::string question = "Error loading package \"" + dir +
                               "/gone.so\".  Do you want to permanently remove this package from the package list?";
  // No keeps the value in the key, so the next start asks the same question again.
  ui->Answers = {platform::mrNo};
  Start();
  EXPECT_EQ(ui->Boxes, std::vector<std::string>{question});
  EXPECT_EQ(Loaded(), std::vector<std::string>{"bare.so"});
  // Yes removes the value for good: the count of boxes reaches 2 here and stays at 2 in the start
  // that follows.
  ui->Answers = {platform::mrYes};
  Start();
  EXPECT_EQ(ui->Boxes.size(), 2u);
  EXPECT_EQ(Values(), std::vector<std::string>{"Bare=" + dir + "/bare.so"});
  Start();
  EXPECT_EQ(ui->Boxes.size(), 2u);
}

// The restart note follows the list of packages, not the clicks: adding a
// package and removing it again says nothing; a library that is no package
// is refused by name and changes nothing either.
TEST_F(PackageListTest, PreferencesAskForARestartOnlyWhenTheListChanged) {
  const std::string restart = "Please restart Zefa for the package changes to take effect.";
  // One visit to the preferences: load the controls, click the named buttons in order, store.
  // Returns how many packages the list box then shows.
  auto session = [&](const std::vector<const char*>& Clicks) {
    TPreferencesForm form;
    form.LoadControls();
    for (const char* b : Clicks) form.Control<QPushButton>(b)->click();
    form.StoreControls();
    return form.Control<QListWidget>("PackageLB")->count();
  };
  // The file answers the dialog of Add, and mrYes answers the question of Remove. The list ends as
  // it began, so no restart note may follow.
  ui->Files = {dir + "/bare.so"};
  ui->Answers = {platform::mrYes};
  EXPECT_EQ(session({"AddPackageButton", "RemovePackageButton"}), 0);
  EXPECT_EQ(ui->Boxes.size(), 1u) << "only the question before removing";
  EXPECT_TRUE(PackageRegs().empty());

  ui->Boxes.clear();
  // The file dialog succeeds with a library that is no package, so only the refusal may appear and
  // the list box stays at 0.
  ui->Files = {ZF_TEST_PACKAGE_PLAIN};
  EXPECT_EQ(session({"AddPackageButton"}), 0);
  EXPECT_EQ(ui->Boxes,
            std::vector<std::string>{"\"" + std::string(ZF_TEST_PACKAGE_PLAIN) + "\" is not a design-time package of Zefa."});

  ui->Boxes.clear();
  ui->Files = {dir + "/bare.so"};
  // Now the list differs from the one the form started with, and the restart note is the only box.
  EXPECT_EQ(session({"AddPackageButton"}), 1);
  EXPECT_EQ(ui->Boxes, std::vector<std::string>{restart});

  // Its Components dialog: the group box, an empty list for a package
  // without components.
  ASSERT_EQ(PackageRegs().size(), 1u);
  // An ASSERT inside the callback leaves only the callback, and a callback that is not run checks
  // nothing, so the flag proves that the dialog was reached.
  bool shown = false;
  ShowPackageItems(nullptr, PackageRegs()[0].get(), false, [&](QDialog& D) {
    shown = true;
    auto* list = D.findChild<QListWidget*>("ComponentLB");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0);
    ASSERT_NE(D.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(D.findChild<QGroupBox*>()->title().toStdString(), "Installed Components");
  });
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace zefa::designer
