// The main window's model (data light, time-out texts, window settings, the
// driver scan) and the window itself: start-up order, settings saved at
// close, the time-out notice.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/core/main_form_model.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/translation_table.h"
#include "runtime/classes/translation.h"
#include "platform/help_service.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {
// Null except while a MainFormTest runs: SetUp points it at the fixture's seen list and TearDown
// resets it, so a plug-in method called at another time records nothing instead of writing into a
// dead vector.
std::vector<std::string>* steps = nullptr;
void Step(const std::string& s) {
  if (steps) steps->push_back(s);
}
}  // namespace

// Appends the name of each call it gets to the shared step list, so that the start-up test can
// compare the whole order at once. It also takes the tool menu events, through which the window
// asks for menu items and shortcuts.
class TStartUpRecorder : public TZefaMasterProjectEditor, public IZefaToolMenuEvents {
  ZF_CLASS(TStartUpRecorder)
 public:
  TStartUpRecorder() = default;
  void LoadState() override { Step("LoadState"); }
  void SaveState() override { Step("SaveState"); }
  void Initialize() override { Step("Initialize"); }
  // The comma expression records the step and then yields true. With that answer the close goes
  // on, and the start-up test sees SaveState follow.
  bool BeforeAppClose() override { return Step("BeforeAppClose"), true; }
  void AddToolMenuItems(const TZefaAddMenuItemProc&) override { Step("AddToolMenuItems"); }
  void AddShortCuts() override {
    Step("AddShortCuts");
    // Made from inside AddShortCuts because a shortcut asked for outside the start-up is dropped,
    // as the start-up test shows with "Late". The 0x74 comes back there as the row's DefaultFirst.
    ZefaCreateShortCut("Refresh", nullptr, "", 0x74, 0);
  }
  void ToolMenuItemClick(int) override {}
};
ZF_DEFINE_CLASS(TStartUpRecorder, TZefaMasterProjectEditor, "mainformtest")

class TStartUpDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TStartUpDesigner)
 public:
  TStartUpDesigner() = default;
  void GetTitle(std::string& Title) override { Title = "Pages"; }
  void Dock(TZefaWidget) override { Step("Dock"); }
  void Undock() override {}
};
ZF_DEFINE_CLASS(TStartUpDesigner, TZefaProjectDesigner, "mainformtest")

// Says when its tab is entered and left.
class TTabDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TTabDesigner)
 public:
  TTabDesigner() = default;
  // Takes the title from the run-time class, as Enter and Exit do for their steps, so a derived
  // class gets its own title and step texts without overriding anything.
  void GetTitle(std::string& Title) override { Title = ClassType().Name(); }
  void Dock(TZefaWidget) override {}
  void Undock() override {}
  void Enter() override { Step("enter " + ClassType().Name()); }
  void Exit() override { Step("exit " + ClassType().Name()); }
};
ZF_DEFINE_CLASS(TTabDesigner, TZefaProjectDesigner, "mainformtest")

class TOtherTabDesigner : public TTabDesigner {
  // Inherits every override and differs in its class name alone, which is enough to tell a second
  // tab from the first in the recorded steps.
  ZF_CLASS(TOtherTabDesigner)
 public:
  TOtherTabDesigner() = default;
};
ZF_DEFINE_CLASS(TOtherTabDesigner, TTabDesigner, "mainformtest")

// A tab with something in it, for the pictures.
class TPictureDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TPictureDesigner)
 public:
  TPictureDesigner() = default;
  // Looks the title up at each call, so the caption follows the translation that is in place when
  // the tabs are built.
  void GetTitle(std::string& Title) override { Title = Trans("Page Designer"); }
  void Dock(TZefaWidget Sheet) override {
    auto* sheet = static_cast<QWidget*>(Sheet);
    // The layout and the label are children of the sheet, and Qt deletes them along with it. That
    // is why Undock has nothing to free.
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(QString::fromStdString(Trans("Report pages are designed here.")), sheet));
  }
  void Undock() override {}
};
ZF_DEFINE_CLASS(TPictureDesigner, TZefaProjectDesigner, "mainformtest")

class TPictureScriptDesigner : public TPictureDesigner {
  ZF_CLASS(TPictureScriptDesigner)
 public:
  TPictureScriptDesigner() = default;
  void GetTitle(std::string& Title) override { Title = Trans("Script Editor"); }
};
ZF_DEFINE_CLASS(TPictureScriptDesigner, TPictureDesigner, "mainformtest")

namespace {

// Stands in for the message boxes: it stores the text and answers with the default button, so no
// test waits for a person. The list is borrowed and must outlive the installed service.
struct Recording : platform::UiServices {
  std::vector<std::string>* Out;
  explicit Recording(std::vector<std::string>* o) : Out(o) {}
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Out->push_back(Text);
    return Default;
  }
};

// Gives each test its own settings file in a new folder, a recorder for messages and empty plug-in
// registries. What was installed before is kept in the two pointers and put back in TearDown,
// because the store and the services are shared by the whole process.
class MainFormTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousServices;
  std::vector<std::string> messages, seen;

  void SetUp() override {
    // mkdtemp writes the unique name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/zf-main-form-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    previousServices = platform::InstallServices(std::make_unique<Recording>(&messages));
    steps = &seen;
    ClearPluginRegistries();
    InstallPluginRegistryHooks();
  }
  void TearDown() override {
    // Runs while steps still points at seen, so a plug-in that records something while it is
    // cleared away writes into a live list. The folder is removed last, after the store that uses
    // its file has been replaced.
    ClearPluginRegistries();
    steps = nullptr;
    platform::InstallSettingsStore(std::move(previousStore));
    platform::InstallServices(std::move(previousServices));
    std::filesystem::remove_all(dir);
  }
  // Opens a second store on the same file, so the answer is what was really saved and not what the
  // installed store holds in memory. A missing entry reads as "<missing>", which keeps it apart
  // from an empty one.
  std::string Stored(const std::string& Key, const std::string& Name) {
    platform::SettingsStore fresh(dir + "/settings.ini");
    return fresh.ReadString(std::string(kSettingsRoot) + Key + "\\", Name).value_or("<missing>");
  }
};

// Waits are counted. Two begin (5 and 3, both First), so the first "done" leaves one open and the
// light stays 2. The time-out turns it to 3, and the second "done" does not change that; when the
// time-out ends no wait is left and the light falls back to 1, connected.
TEST(DataLightTest, NestedWaitsStayWaitingAndATimeOutShowsUntilItEnds) {
  TDataLightModel m;
  // Inside this test the local type hides the function Step, and the array hides the recorder's
  // pointer of the same name; nothing is recorded here.
  struct Step {
    const char* What;
    int Tick;
    bool First;
    int Light;
  } steps[] = {{"connect", 0, false, 1},  {"wait", 5, true, 2},    {"wait", 3, true, 2},
               {"tick", 6, false, 2},     {"done", 0, false, 2},   {"timeout", 50, true, 3},
               {"done", 0, false, 3},     {"timeout end", -1, false, 1}, {"disconnect", 1, false, 0}};
  for (const Step& s : steps) {
    // The text of a row picks the call. "timeout" and "timeout end" share one branch by their
    // prefix and differ in the tick, 50 against -1.
    const std::string what = s.What;
    if (what == "connect")
      m.ConnectionChange(0);
    else if (what == "disconnect")
      m.ConnectionChange(1);
    else if (what.starts_with("timeout"))
      m.TimeoutStatus(s.Tick, s.First);
    else
      m.WaitStatus(s.Tick, s.First);
    EXPECT_EQ(m.DataLight, s.Light) << what;
  }
}

// Operations 1 and 11 are named while 0 and 12 are not, so the cases probe both ends of the name
// table. A number outside it, negative ones included, goes into the text as digits.
TEST(DataLightTest, TimeOutTextsNameTheOperationOrItsNumber) {
  const std::pair<int, const char*> cases[] = {{1, "First"}, {4, "Get Columns"}, {11, "Acknowledge"},
                                               {0, "0"},     {12, "12"},         {-3, "-3"}};
  for (auto [command, name] : cases)
    EXPECT_EQ(TimeoutMessage(command, "Orders"),
              std::string("Timeout error while attempting to perform ") + name +
                  " operation on data connection \"Orders\".");
  // The argument is in tenths of a second and is rounded up: 10 gives 1, 11 gives 2. A notice
  // therefore shows 0 when nothing is left and not a moment earlier. The plural is used for 1 as
  // well.
  EXPECT_EQ(RemainingLabel(0), "0 seconds");
  EXPECT_EQ(RemainingLabel(10), "1 seconds");
  EXPECT_EQ(RemainingLabel(11), "2 seconds");
}

// An edited property wins even when a class is selected. Without one the class name gets the
// prefix Class_, and with neither the main screen's topic is used.
TEST(HelpTopicTest, TheEditedPropertyThenTheSelectionDecides) {
  EXPECT_EQ(HelpTopic("Font", "TZefaText"), "Font");
  EXPECT_EQ(HelpTopic("", ""), "Main_Screen");
  EXPECT_EQ(HelpTopic("", "TZefaText"), "Class_TZefaText");
}

TEST_F(MainFormTest, EditorSettingsTakeDefaultsWriteThemBackAndWarnOnceAboutText) {
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Editor\\", "Width", "x");
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Editor\\", "Height", "y");
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Editor\\", "ShowChangedProps", "2");
  // Puts the unreadable texts on disk first, so the last check can show that loading left them as
  // they were.
  ASSERT_TRUE(platform::Settings().Save());
  const TEditorSettings s = LoadEditorSettings();
  EXPECT_EQ(s.Width, 600);
  EXPECT_EQ(s.Height, 440);
  // The stored "2" reads as false, while ShowPropertyDesc, which has no entry at all, takes its
  // default of true.
  EXPECT_FALSE(s.ShowChangedProps);
  EXPECT_TRUE(s.ShowPropertyDesc);
  ASSERT_EQ(messages.size(), 1u);
  // Both unreadable entries share one message, listed in the order they are read, so a damaged
  // file does not bring up a box for each value.
  EXPECT_NE(messages[0].find("Editor\\Width, Editor\\Height"), std::string::npos);
  // Loading puts the missing defaults into the store in memory. They need this second save before
  // Stored can find them in the file.
  ASSERT_TRUE(platform::Settings().Save());
  EXPECT_EQ(Stored("Editor", "PropertyDescHeight"), "89");
  EXPECT_EQ(Stored("Editor", "State"), "0");
  EXPECT_EQ(Stored("Editor", "Width"), "x");  // only missing values are written
}

TEST_F(MainFormTest, TextForIntegersInBothLoadersGivesOneWarning) {
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Designer\\", "GridColor", "x");
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Editor\\", "Left", "x");
  ASSERT_TRUE(platform::Settings().Save());
  TMainForm form;
  form.LoadSettings(true);
  // Two loaders each meet one unreadable integer, yet a single message names both, the designer's
  // entry before the editor's. The check fails if either loader gives a warning of its own.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Designer\\GridColor, Editor\\Left"), std::string::npos) << messages[0];
}

TEST_F(MainFormTest, DriversLoadInNameOrderAndAFailingOneIsReportedAndSkipped) {
  LoadDataLinks(dir, [&](const std::string& f) { seen.push_back(f); });
  // A folder that does not exist counts as one without drivers: no callback and no message.
  LoadDataLinks(dir + "/none", [&](const std::string& f) { seen.push_back(f); });
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(messages.empty());
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the scan. The extensions differ in case to show that it is ignored, and b.zfd is made
  // before A.ZFD so that the order in seen has to come from the scan.
  for (const char* name : {"b.zfd", "A.ZFD", "c.txt", "bad.Zfd"}) std::ofstream(dir + "/" + name) << "x";
  LoadDataLinks(dir, [&](const std::string& f) {
    // The exception must be caught inside LoadDataLinks. It becomes one message with the full
    // path, and the names that did load stay in seen.
    if (f.ends_with("bad.Zfd")) throw EZefaException("no ELF file");
    seen.push_back(std::filesystem::path(f).filename().string());
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"A.ZFD", "b.zfd"}));
  EXPECT_EQ(messages, std::vector<std::string>{"Could not load Wexo Link:" + dir + "/bad.Zfd"});
}

TEST_F(MainFormTest, StartUpRunsInOrderAndClosingSavesOnceReportingAFailureOnce) {
  RegisterZefaProjectEditor(TStartUpRecorder::StaticClass());
  RegisterZefaProjectDesigner(TStartUpDesigner::StaticClass());
  ApplicationEventHandler = dynamic_cast<TZefaApplicationEventHandler*>(
      RegisterZefaEventHandler(TZefaApplicationEventHandler::StaticClass()));
  ToolMenuEventHandler = dynamic_cast<TZefaToolMenuEventHandler*>(
      RegisterZefaEventHandler(TZefaToolMenuEventHandler::StaticClass()));
  // Joins the recorder to the two broadcasters registered above. It has to come after those
  // registrations and before StartUp, which sends its events through them.
  ConnectEventHandlers();
  // Set in memory without a save; the window reads the installed store, so it still sees 700
  // below.
  platform::Settings().WriteString(std::string(kSettingsRoot) + "Editor\\", "Width", "700");
  {
    TMainForm form;
    form.StartUp();
    // The environment loader and the window's loader each let the plug-ins load.
    EXPECT_EQ(seen, (std::vector<std::string>{"LoadState", "LoadState", "Dock", "Initialize", "AddToolMenuItems",
                                              "AddShortCuts"}));
    // The window's 46 rows, the plug-in's entry, the two toolbar headings.
    ASSERT_EQ(form.ShortCuts().size(), 49u);
    // The window's own rows take the indices 0 to 45, so the plug-in's entry is at 46, ahead of
    // the toolbar headings.
    EXPECT_EQ(form.ShortCuts()[46].Name, "Refresh");
    EXPECT_EQ(form.ShortCuts()[46].DefaultFirst, 0x74);
    // Outside the start-up a plug-in makes no shortcut.
    ZefaCreateShortCut("Late", nullptr, "", 1, 0);
    EXPECT_EQ(form.ShortCuts().size(), 49u);
    EXPECT_EQ(form.EditorSettings().Width, 700);
    auto* palette = form.findChild<QTabWidget*>("ToolbarPalette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->tabText(0), "Empty");
    // Drops the start-up steps, so the next comparison covers the close alone.
    seen.clear();
    form.show();
    form.close();
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeAppClose", "SaveState"}));
    // The test has not called Save itself, so finding these defaults in the file proves that
    // closing wrote it.
    EXPECT_EQ(Stored("Editor", "PropertyWidth"), "75");
    EXPECT_EQ(Stored("Designer", "GridColor"), "16776960");

    platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir));  // a folder: no save
    // Both closes fail to save, but there is one message after the two of them. The store stays
    // modified, which keeps the unsaved values pending.
    for (int i = 0; i < 2; ++i) {
      form.show();
      form.close();
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(platform::Settings().Modified());
    // The designers' pages sit in this window's tab control, so they are undocked before the
    // window goes out of scope.
    UndockDesigners();
  }
}

// Pictures of the main window, plain and translated, for a person to look
// at (run under xvfb-run with QT_QPA_PLATFORM=xcb and ZF_SCREENSHOT_DIR
// set); nothing is compared.
TEST_F(MainFormTest, ScreenshotsWhenAsked) {
  const char* out = std::getenv("ZF_SCREENSHOT_DIR");
  if (!out || !*out) GTEST_SKIP() << "ZF_SCREENSHOT_DIR is not set";
  RegisterZefaProjectDesigner(TPictureDesigner::StaticClass());
  RegisterZefaProjectDesigner(TPictureScriptDesigner::StaticClass());
  RegisterZefaProjectEditor(TStartUpRecorder::StaticClass());
  // The left texts are the lookup keys and must match the captions in the code letter for letter,
  // the & included; a caption that differs would stay untranslated in the second picture.
  const std::vector<TLanguageEntry> german{{"&Tools", "&Extras"},
                                           {"&Help", "&Hilfe"},
                                           {"Data Connection:", "Datenverbindung:"},
                                           {"Page Designer", "Seitenentwurf"},
                                           {"Script Editor", "Skripteditor"},
                                           {"Report pages are designed here.", "Hier entstehen die Berichtsseiten."}};
  // The plain pass comes first, before any translation is loaded. The second loads both images and
  // sets the hook before the window is built, since the tab titles are looked up while the tabs
  // are made.
  for (bool translated : {false, true}) {
    TRestoreOnExit keepHook(TransHook);
    if (translated) {
      LoadBaseImage(WriteBaseFile(german, false));
      TTransHeader header;
      header.LanguageName = "Deutsch";
      LoadLanguageImage(WriteLanguageFile(german, header, false));
      TransHook = &TransLookup;
    }
    TMainForm form;
    form.StartUp();
    form.setGeometry(40, 40, 640, 420);
    form.ConnectionCount(0);
    form.SetStatusText(translated ? "Bereit" : "Ready");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Keeps the event loop running a little longer, so that pending layout and paint events are
    // done before the window is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(form.grab().save(QString::fromUtf8(out) + (translated ? "/main_form_de.png" : "/main_form.png")));
    // The designers are registered once for both passes, so they leave this window's pages before
    // it is destroyed and can dock into the next one.
    UndockDesigners();
  }
  // Loaded translations belong to the process and not to the window; left in place they would be
  // there for later tests.
  ClearTranslations();
}

TEST_F(MainFormTest, ChangingTheDesignerTabLeavesTheOldDesignerAndEntersTheNew) {
  RegisterZefaProjectDesigner(TTabDesigner::StaticClass());
  RegisterZefaProjectDesigner(TOtherTabDesigner::StaticClass());
  TMainForm form;
  form.StartUp();
  EXPECT_TRUE(seen.empty());  // building the tabs enters nothing
  // Tab 0 is current after the start-up, so going to 1 and back to 0 gives two real changes. Each
  // one calls Exit on the old designer before Enter on the new one.
  form.DesignerControl()->setCurrentIndex(1);
  form.DesignerControl()->setCurrentIndex(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"exit TTabDesigner", "enter TOtherTabDesigner", "exit TOtherTabDesigner",
                                            "enter TTabDesigner"}));
  EXPECT_TRUE(messages.empty());
  UndockDesigners();
}

TEST_F(MainFormTest, KeysToTheWindowsWidgetsArePreviewedAndOthersAreNot) {
  struct RecordingHelp : platform::HelpService {
    std::vector<std::string>* Out;
    explicit RecordingHelp(std::vector<std::string>* o) : Out(o) {}
    void ShowTopic(const std::string& File, const std::string& Topic) override { Out->push_back(File + " " + Topic); }
  };
  // The fixture does not cover the help service, so this test swaps it and puts it back at its
  // end. The checks between are EXPECT, which carry on after a failure, so that last line is still
  // reached.
  auto savedHelp = platform::InstallHelpService(std::make_unique<RecordingHelp>(&seen));
  TRestoreOnExit keepHelpFile(Library().HelpFile);
  Library().HelpFile = "ZEFA.HLP";
  TMainForm form;
  QWidget elsewhere;
  // A child of the window's tab control, where elsewhere is a top-level widget of its own. The
  // same key is sent to both, and just the one inside the window may ask for help.
  auto* inside = new QLabel(form.DesignerControl());
  QTest::keyClick(inside, Qt::Key_F1);
  QTest::keyClick(&elsewhere, Qt::Key_F1);
  // F1 with Shift is no request for help, so the list still has one entry. Its topic is
  // Main_Screen because no property is edited and nothing is selected.
  QTest::keyClick(inside, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(seen, std::vector<std::string>{"ZEFA.HLP Main_Screen"});
  platform::InstallHelpService(std::move(savedHelp));
}

TEST_F(MainFormTest, TheTimeOutNoticeCountsDownAndGoesWhenTheWaitEnds) {
  TMainForm form;
  // The arguments carry 50 tenths gone of 600, operation 9, the connection's name and the mark for
  // a first call. Operation 9 appears as "Open" in the text.
  form.TimeoutStatus(50, 600, 9, "Orders", true);
  ASSERT_NE(form.TimeoutDialog(), nullptr);
  EXPECT_EQ(form.DataLight(), 3);
  EXPECT_EQ(form.TimeoutDialog()->findChild<QLabel*>("Message")->text().toStdString(),
            "Timeout error while attempting to perform Open operation on data connection \"Orders\".");
  form.TimeoutStatus(75, 600, 9, "Orders", false);
  // 600 less 75 leaves 525 tenths, or 52.5 seconds, which is rounded up to 53.
  EXPECT_EQ(form.TimeoutDialog()->findChild<QLabel*>("Remaining")->text(), "53 seconds");
  // A tick of 0 ends the wait here, as -1 does in the model's test. The light goes to 0 and not to
  // 1, because no connection was ever opened in this window.
  form.TimeoutStatus(0, 600, 9, "Orders", false);
  EXPECT_EQ(form.TimeoutDialog(), nullptr);
  EXPECT_EQ(form.DataLight(), 0);
}

}  // namespace
}  // namespace zefa::designer

namespace zefa::designer {

// Merges a File menu before Edit and an item into Edit.
class TMenuMerger : public TZefaMasterProjectEditor {
  ZF_CLASS(TMenuMerger)
 public:
  TMenuMerger() = default;
  // Set by the test before StartUp, because MergeMenu hands it on as the item's tag. The action
  // belongs to the window that the test creates.
  static QAction* Open;
  void MergeMenu(TZefaMenu* MainMenu) override {
    TZefaMenu mine;
    mine.Items.Add("&File", 10)->Add("&Open...")->Tag = Open;
    // This Edit entry is joined to the window's own Edit menu, so the bar shows one Edit with an
    // additional item. The item has no tag, so the window shows it by its caption.
    mine.Items.Add("&Edit", 50)->Add("Find...");
    MergeMainMenu(*MainMenu, mine);
  }
};
QAction* TMenuMerger::Open = nullptr;
ZF_DEFINE_CLASS(TMenuMerger, TZefaMasterProjectEditor, "mainformtest")

TEST_F(MainFormTest, PlugInsMergeTheirMenusOnceWhenTheWindowIsShown) {
  RegisterZefaProjectEditor(TMenuMerger::StaticClass());
  ApplicationEventHandler = dynamic_cast<TZefaApplicationEventHandler*>(
      RegisterZefaEventHandler(TZefaApplicationEventHandler::StaticClass()));
  ConnectEventHandlers();
  TMainForm form;
  TMenuMerger::Open = new QAction("Open", &form);
  form.StartUp();
  form.show();
  // Hiding and showing again would merge a second time if the merge were tied to each show; the
  // counts below would then grow.
  form.hide();
  form.show();
  QStringList tops;
  for (QAction* a : form.menuBar()->actions()) tops << a->text();
  EXPECT_EQ(tops, (QStringList{"&File", "&Edit", "&Tools", "&Help"}));
  ASSERT_NE(form.menuBar()->actions()[0]->menu(), nullptr);
  // Compares pointers: the menu must hold the tagged action itself, not a copy with the caption
  // "&Open...".
  EXPECT_EQ(form.menuBar()->actions()[0]->menu()->actions(), QList<QAction*>{TMenuMerger::Open});
  EXPECT_EQ(form.EditMenu()->actions().back()->text(), "Find...");
  EXPECT_EQ(form.EditMenu()->actions().size(), 8);  // five, a line, Preferences, Find
  form.close();
  ApplicationEventHandler = nullptr;
}

}  // namespace zefa::designer
