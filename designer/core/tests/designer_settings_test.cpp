// The environment settings' loader and saver over a settings file in a
// throw-away folder; crudini reads what the saver wrote as any INI reader
// would.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/editor_registries.h"
#include "designer/core/packages.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {
namespace {

namespace fs = std::filesystem;

// Each test points the process-wide settings store at a file in its own folder, sets or loads the
// global settings, and checks them against the raw file and crudini's reading of it. Message boxes
// go to a recorder, so warnings can be counted. The settings are plain globals, and SetUp resets
// only the project list and two change flags, so a test must set or load the others it checks.
// TearDown puts back the store, services and number format it found.
class DesignerSettingsTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previous;
  // Recording writes here through a plain pointer, so TearDown must swap the services back before
  // the fixture is destroyed.
  std::vector<std::string> messages;
  std::unique_ptr<platform::UiServices> savedServices;
  // A copy taken before the test body runs, because one test changes the decimal separator for the
  // whole process.
  TFormatSettings savedFormat = FormatSettings();

  struct Recording : platform::UiServices {
    std::vector<std::string>* Out;
    explicit Recording(std::vector<std::string>* o) : Out(o) {}
    // Answers with the default button at once, so no test waits for a user.
    int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
      Out->push_back(Text);
      return Default;
    }
  };

  void SetUp() override {
    char tmpl[] = "/tmp/zf-designer-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    Reopen();
    savedServices = platform::InstallServices(std::make_unique<Recording>(&messages));
    ReopenList.clear();
    // A flag left set by an earlier test would make the next save rewrite its whole section.
    ShortCutsChanged = PackagesChanged = false;
  }
  void TearDown() override {
    // The store over the temporary file is replaced before its folder is removed below.
    platform::InstallSettingsStore(std::move(previous));
    platform::InstallServices(std::move(savedServices));
    FormatSettings() = savedFormat;
    ClearPackages();
    ClearEditorRegistries();
    fs::remove_all(dir);
  }
  std::string File() const { return dir + "/settings.ini"; }
  // A fresh store over the file, as a new process would see it.
  void Reopen() {
    auto old = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(File()));
    // A store already held is not overwritten: on later calls the outgoing store is one of the
    // fixture's own and can go when this function returns.
    if (!previous) previous = std::move(old);
  }
  void Write(const std::string& Text) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before Reopen
    // builds a store over it.
    std::ofstream(File()) << Text;
    Reopen();
  }
  std::string Text() const {
    // Reads the file itself rather than the store, so changes that were never saved do not show.
    std::ifstream in(File());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What crudini reads for a value of a key below the root.
  std::string Crudini(const std::string& Key, const std::string& Name) {
    const std::string section = "Software\\Tolvane Designs\\Zefa4\\" + Key;
    // The single quotes keep the shell from acting on the section's backslashes and spaces. Error
    // output is merged in, so a missing key comes back as text such as "Parameter not found:
    // WarnNext" and differs from a key stored empty.
    const std::string cmd = "crudini --get '" + File() + "' '" + section + "' '" + Name + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

TEST_F(DesignerSettingsTest, AFreshProfileTakesTheDefaultsAndTheFirstSaveWritesThem) {
  // Values unlike the defaults, so the checks below prove that the loader assigns each default
  // even when there is no file.
  GridColor = 1;
  UserLevel = 0;
  WasteLeft = 3;
  PaperSize = 5;
  PreviewZoomFactor = 1;
  EventDelays[4] = 1;
  LoadEnvironmentSettings();
  EXPECT_EQ(GridColor, 16776960);
  EXPECT_EQ(UserLevel, 2);
  EXPECT_EQ(WasteLeft, 0.5);
  EXPECT_EQ(PaperSize, -1);
  EXPECT_EQ(PreviewZoomFactor, 100);
  EXPECT_EQ(EventDelays[4], 600);
  EXPECT_EQ(LargeTimeouts[4], 50);
  EXPECT_EQ(BGBottomColor, 13693168);
  EXPECT_TRUE(messages.empty());

  PaperSize = 9;  // A4
  PreviewGridHoriz = 0.25;
  TapDist = 0.015;
  SaveEnvironmentSettings();
  // The preview grid's 0.25 is expected as 0.3, stored to one decimal, while TapDist keeps all
  // three of its decimals. The two empty values mean the key is there with nothing in it.
  const std::pair<std::pair<const char*, const char*>, const char*> stored[] = {
      {{"Designer", "GridColor"}, "16776960"}, {{"Defaults", "PaperSize"}, "9"},
      {{"Printing", "PreviewGridHoriz"}, "0.3"}, {{"Printing", "PreviewZoomFactor"}, "100"},
      {{"Designer", "TapDist"}, "0.015"},      {{"Environment", "AdminMode"}, "0"},
      {{"History\\Projects", "Project9"}, ""}, {{"Environment", "LangFile"}, ""}};
  for (const auto& [where, value] : stored) EXPECT_EQ(Crudini(where.first, where.second), value) << where.second;
  EXPECT_EQ(Text().find("Timeout"), std::string::npos);  // never written
}

TEST_F(DesignerSettingsTest, BooleansFloatsAndSeparatorsReadAsStored) {
  // Two rules for booleans meet here: the same stored 2 reads as true for AdminMode and false for
  // DrawGridOnTop.
  Write("[Software\\Tolvane Designs\\Zefa4\\Environment]\n"
        "AdminMode=2\nAlwaysShowHeaders=256\nWasteLeft=0,75\nWasteRight=0.75\nWasteTop=zz\n"
        "[Software\\Tolvane Designs\\Zefa4\\Designer]\n"
        "DrawGridOnTop=2\nSnapToGrid=1\nGridColor=$FF\n");
  LoadEnvironmentSettings();
  EXPECT_TRUE(AdminMode);           // any number but a zero low byte
  EXPECT_FALSE(AlwaysShowHeaders);  // 256: the low byte is zero
  EXPECT_FALSE(DrawGridOnTop);      // only "1"
  EXPECT_TRUE(SnapToGrid);
  // A leading $ marks a hexadecimal integer: $FF is 255.
  EXPECT_EQ(GridColor, 255);
  // With the starting separator "0,75" is no number, so it takes the default 0.5 just as "zz"
  // does. Unlike a bad integer, a bad float gives no warning.
  EXPECT_EQ(WasteLeft, 0.5);
  EXPECT_EQ(WasteRight, 0.75);
  EXPECT_EQ(WasteTop, 0.5);

  // Now the stored "0,75" is read as 0.75, and the value written with a point still comes out as
  // 0.75 too.
  FormatSettings().DecimalSeparator = ',';
  LoadEnvironmentSettings();
  EXPECT_EQ(WasteLeft, 0.75);
  EXPECT_EQ(WasteRight, 0.75);
  SaveEnvironmentSettings();
  // The saver writes floats with the current separator.
  EXPECT_EQ(Crudini("Environment", "WasteLeft"), "0,75");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DesignerSettingsTest, UnreadableIntegersTakeTheirDefaultsWithOneWarningAndTheFileStaysAsItWas) {
  // Seven values here are refused: some are no number, others are numbers the setting does not
  // accept, such as UserLevel 3, TimeoutOpen 70000 or a PaperSize too big for 32 bits. TapDist and
  // WarnOpen are good and must survive among them.
  std::string text = "[Software\\Tolvane Designs\\Zefa4\\Designer]\nGridColor=x\nGridStyle=x\nTapDist=0.5\n"
                     "[Software\\Tolvane Designs\\Zefa4\\Environment]\nUserLevel=3\nAdminMode=x\n"
                     "[Software\\Tolvane Designs\\Zefa4\\Printing]\nPreviewRulerType=7\n"
                     "[Software\\Tolvane Designs\\Zefa4\\DataConnection]\nTimeoutOpen=70000\nWarnOpen=7\n"
                     "[Software\\Tolvane Designs\\Zefa4\\Defaults]\nPaperSize=99999999999\n";
  Write(text);
  const std::string before = Text();
  // Neither the default nor a stored value, so the 0 expected below must come from the loader.
  GridStyle = 3;
  LoadEnvironmentSettings();
  // All refused values share one box, which names each by section and key.
  ASSERT_EQ(messages.size(), 1u);
  for (const char* name : {"Designer\\GridColor", "Designer\\GridStyle", "Environment\\UserLevel",
                           "Environment\\AdminMode", "Printing\\PreviewRulerType", "DataConnection\\TimeoutOpen",
                           "Defaults\\PaperSize"})
    EXPECT_NE(messages[0].find(name), std::string::npos) << name;
  EXPECT_EQ(messages[0].find("TapDist"), std::string::npos);
  EXPECT_EQ(GridColor, 16776960);
  EXPECT_EQ(GridStyle, 0);
  EXPECT_EQ(UserLevel, 2);
  EXPECT_EQ(PreviewRulerType, 0);
  // TimeoutOpen and WarnOpen fill index 9 of the two arrays. The first is refused and becomes 600,
  // the second is kept as 7.
  EXPECT_EQ(EventDelays[9], 600);
  EXPECT_EQ(LargeTimeouts[9], 7);  // the loader went on
  EXPECT_EQ(TapDist, 0.5);
  EXPECT_EQ(Text(), before);
}

TEST_F(DesignerSettingsTest, ASaveLeavesDataConnectionAndForeignValuesAlone) {
  Write("[Software\\Tolvane Designs\\Zefa4\\DataConnection]\nTimeoutFirst=7\nWarnFirst= 8\n"
        "[Software\\Tolvane Designs\\Zefa4\\Environment]\nSomethingElse=kept\n");
  LoadEnvironmentSettings();
  EXPECT_EQ(EventDelays[1], 7);
  // Changed only in memory: the file must still say 7 after the save, because this section is read
  // but not written.
  EventDelays[1] = 99;
  SaveEnvironmentSettings();
  EXPECT_EQ(Crudini("DataConnection", "TimeoutFirst"), "7");
  EXPECT_EQ(Crudini("DataConnection", "WarnFirst"), "8");
  EXPECT_EQ(Crudini("DataConnection", "WarnNext"), "Parameter not found: WarnNext");
  EXPECT_EQ(Crudini("Environment", "SomethingElse"), "kept");
}

TEST_F(DesignerSettingsTest, RecentProjectsDropDuplicatesAndFilesThatAreGone) {
  const std::string a = dir + "/a.zfp", b = dir + "/b.zfp";
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  // Five slots hold a, a missing file, nothing, a again and b; the loaded list is a, b.
  Write("[Software\\Tolvane Designs\\Zefa4\\History\\Projects]\nProject0=" + a + "\nProject1=" + dir +
        "/gone.zfp\nProject2=\nProject3=" + a + "\nProject4=" + b + "\n");
  LoadEnvironmentSettings();
  EXPECT_EQ(ReopenList, (std::vector<std::string>{a, b}));
  SaveEnvironmentSettings();
  // The save numbers the list afresh, so b moves from Project4 to Project1, and the old Project3
  // is blanked rather than left naming a.
  EXPECT_EQ(Crudini("History\\Projects", "Project1"), b);
  EXPECT_EQ(Crudini("History\\Projects", "Project3"), "");
}

TEST_F(DesignerSettingsTest, FlaggedListsAreRewrittenAndPackagesSharingADescriptionKeepTheirOwnValues) {
  Write("[Software\\Tolvane Designs\\Zefa4\\Packages]\nOld=/old.so\n"
        "[Software\\Tolvane Designs\\Zefa4\\ShortCuts]\nZefa@Old=65\n");
  InstallEditorRegistryHooks();
  LoadZefaPackage(ZF_TEST_PACKAGE_WORKING, false);
  // Loading the same file twice gives two packages with one description, which would collide as
  // keys in the INI section.
  LoadZefaPackage(ZF_TEST_PACKAGE_WORKING, false);
  LoadZefaPackage(ZF_TEST_PACKAGE_BARE, false);
  // Packages are loaded by now, but without the flags both sections stay as they were.
  SaveEnvironmentSettings();  // nothing flagged
  EXPECT_EQ(Crudini("Packages", "Old"), "/old.so");
  EXPECT_EQ(Crudini("ShortCuts", "Zefa@Old"), "65");

  PackagesChanged = ShortCutsChanged = true;
  // The saver hands over the store and the section's key, and this hook supplies the shortcut
  // values.
  SaveShortCutsProc = [](platform::SettingsStore& Store, const std::string& Key) {
    Store.WriteString(Key, "Zefa@New", "16449");
  };
  SaveEnvironmentSettings();
  // TearDown does not reset this global hook, so the test does.
  SaveShortCutsProc = nullptr;
  EXPECT_FALSE(PackagesChanged || ShortCutsChanged);
  EXPECT_EQ(Crudini("Packages", "Working test package"), ZF_TEST_PACKAGE_WORKING);
  // The second package with the same description gets " (2)" added to its key, so both paths are
  // kept. The bare package is stored under its file name without the extension.
  EXPECT_EQ(Crudini("Packages", "Working test package (2)"), ZF_TEST_PACKAGE_WORKING);
  EXPECT_EQ(Crudini("Packages", fs::path(ZF_TEST_PACKAGE_BARE).stem().string()), ZF_TEST_PACKAGE_BARE);
  // A flagged section is replaced as a whole, so entries from before the save are gone.
  EXPECT_EQ(Crudini("Packages", "Old"), "Parameter not found: Old");
  EXPECT_EQ(Crudini("ShortCuts", "Zefa@Old"), "Parameter not found: Zefa@Old");
  EXPECT_EQ(Crudini("ShortCuts", "Zefa@New"), "16449");
}

TEST_F(DesignerSettingsTest, ASaveThatCannotBeWrittenRaisesAndKeepsItsChangesPending) {
  // The store dropped here is the fixture's own; the original stays in previous for TearDown. A
  // folder cannot be opened as a file for writing, which makes the save fail.
  platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir));  // a folder
  GridStyle = 2;
  EXPECT_THROW(SaveEnvironmentSettings(), EZefaException);
  // After the failure the new value is still readable from the store and still marked as unsaved.
  EXPECT_TRUE(platform::Settings().Modified());
  EXPECT_EQ(platform::Settings().ReadString(std::string(kSettingsRoot) + "Designer\\", "GridStyle"), "2");
}

}  // namespace
}  // namespace zefa::designer
