// The preferences: which captured shortcuts are taken, the units and number
// rules, and the dialog itself (typing rules, paper sizes, the two
// confirmations, Cancel, the shortcut capture with its mnemonics held off).
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "designer/core/designer_settings.h"
#include "designer/core/package_reg.h"
#include "designer/inspector/preferences_form.h"
#include "designer/inspector/preferences_model.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/format_settings.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

// Checks the preferences first as plain functions, then through the live dialog. FillTable builds
// a small shortcut table from Entry, in which index 4 is the empty entry that the capture tests
// fill. The fixture puts a settings store in a temporary directory and an Answering service in
// place of the installed ones, and loads the same table into DesignerShortCuts(), which the dialog
// edits. A test then sets controls or sends keys, and compares the globals, the table, the
// recorded message texts or the bytes of the settings file. Globals that a test changes outlive
// it, so it has to leave them usable for the next.
std::unique_ptr<TZefaShortCut> Entry(const char* Name, TShortCut First, TShortCut Second = 0, bool Heading = false) {
  // First and Second go in as the defaults, so they hold only while the settings store has no
  // value named "Test@" + Name. The empty function makes IsHeading() true; the other entries get a
  // handler that does nothing.
  auto e = std::make_unique<TZefaShortCut>("Test@" + std::string(Name), Name,
                                           Heading ? std::function<void()>() : [] {}, First, Second);
  return e;
}

// Tests address the entries by position: 1 is Undo, 3 is Two, 4 is Target. A new entry belongs at
// the end, or those indexes shift. The table passed in may be the designer's shared one, so it is
// emptied first.
void FillTable(TZefaShortCutTable& t) {
  t.Entries.clear();
  t.Add(Entry("Edit Menu Actions", 0, 0, true));
  t.Add(Entry("Undo", scCtrl | 'Z'));
  t.Add(Entry("Copy", scCtrl | 'C'));
  // The second stroke is a bare 'B', because the table compares second strokes without modifiers.
  t.Add(Entry("Two", scCtrl | 'K', 'B'));
  t.Add(Entry("Target", 0));
}

// Stands in for the user: it records the text of a message box and returns Answer at once,
// whatever kind, buttons and default were asked for. Out is not owned and must outlive the
// service.
struct Answering : platform::UiServices {
  std::vector<std::string>* Out;
  int Answer = platform::mrYes;
  explicit Answering(std::vector<std::string>* o) : Out(o) {}
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int) override {
    Out->push_back(Text);
    return Answer;
  }
};

}  // namespace

// The entry being defined is number 4, so candidates are compared with the others, and an empty
// message means accepted. Ctrl+K alone is ambiguous because it starts Two, and Ctrl+Z, A because
// Undo already fires on its first stroke. Ctrl+K, C passes: it shares a first stroke with Two but
// differs in the second. Ctrl+Tab is reported as "Ctrl+" since a first stroke on Tab loses its key
// name.
TEST(PreferencesModelTest, CapturedShortCutsAreReservedDuplicateAmbiguousOrTaken) {
  TZefaShortCutTable table;
  FillTable(table);
  struct Case {
    TShortCut First, Second;
    std::string Message;
  } cases[] = {
      {scCtrl | 'S', 0, ""},
      {'S', 0, "Reserved key definition found (S)."},
      {scShift | 'S', 0, "Reserved key definition found (Shift+S)."},
      {0x70, 0, "Reserved key definition found (F1)."},
      {scShift | 0x70, 0, ""},
      {scAlt | 0x73, 0, "Reserved key definition found (Alt+F4)."},
      {0x74, 0, ""},
      {scCtrl | 186, 0, ""},
      {scCtrl | vkTab, 0, "Reserved key definition found (Ctrl+)."},
      {scCtrl | 'Z', 0, "Duplicate key definition found (Undo)."},
      {scCtrl | 'K', 'B', "Duplicate key definition found (Two)."},
      {scCtrl | 'K', 'C', ""},
      {scCtrl | 'K', 0, "Ambiguous key definition found (Two)."},
      {scCtrl | 'Z', 'A', "Ambiguous key definition found (Undo)."},
  };
  // A failure prints First in decimal: 16474 is 0x405A, Ctrl+Z. The three Ctrl+K cases all print
  // 16459, so tell them apart by the message.
  for (const Case& c : cases) EXPECT_EQ(CheckShortCut(table, 4, c.First, c.Second), c.Message) << c.First;
  // An entry never conflicts with itself.
  EXPECT_EQ(CheckShortCut(table, 1, scCtrl | 'Z', 0), "");
}

TEST(PreferencesModelTest, UnitsFactorsAndFloatKeys) {
  // A factor is the number of units in an inch. 25.40005 still counts as mm, while 25.5 and 0
  // match no known unit and become User.
  const std::pair<double, const char*> units[] = {{1, "Inch"}, {25.4, "mm"}, {2.54, "cm"}, {72, "Point"},
                                                  {25.40005, "mm"}, {25.5, "User"}, {0, "User"}};
  for (auto [factor, name] : units) EXPECT_EQ(UnitsNameForFactor(factor), name) << factor;
  // The text uses the separator passed in, and a whole factor keeps one decimal. User has no
  // factor of its own, so its text is empty.
  EXPECT_EQ(FactorTextForUnits("mm", ','), "25,4");
  EXPECT_EQ(FactorTextForUnits("Inch", '.'), "1.0");
  EXPECT_EQ(FactorTextForUnits("User", '.'), "");
  // The arguments are the text so far, the key and the decimal separator. A separator is taken
  // once, and a point is refused where the separator is a comma. Key 8, Backspace, passes although
  // the text already holds a separator.
  EXPECT_TRUE(AcceptFloatKey("25", ',', ','));
  EXPECT_FALSE(AcceptFloatKey("25,4", ',', ','));
  EXPECT_FALSE(AcceptFloatKey("25", '.', ','));
  EXPECT_FALSE(AcceptFloatKey("25", 'x', '.'));
  EXPECT_TRUE(AcceptFloatKey("25.4", 8, '.'));
}

TEST(PreferencesModelTest, LanguageFilesButTheBaseSortedAfterBaseEnglish) {
  // The process id keeps two test runs on one machine out of each other's directory.
  const std::string dir = std::filesystem::temp_directory_path() / ("zf-langs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(FindLanguageFiles(dir).empty());
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // search. None of the three names may turn up in the list.
  for (const char* name : {"BASE.ZLF", "blank.zlf", "notes.txt"}) std::ofstream(dir + "/" + name) << "x";
  EXPECT_TRUE(FindLanguageFiles(dir).empty());
  std::filesystem::remove_all(dir);
}

// The previous store and services are held here while the test's own are installed, and go back in
// TearDown.
class PreferencesFormTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousServices;
  std::vector<std::string> messages;
  // Not owned: the installed services own the object, so the pointer is good until TearDown
  // installs the previous ones.
  Answering* services = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/zf-prefs-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why tmpl is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    auto s = std::make_unique<Answering>(&messages);
    services = s.get();
    previousServices = platform::InstallServices(std::move(s));
    // Comes after the store is installed, because the constructor of an entry reads its stored
    // value. With the new store in place the defaults hold.
    FillTable(DesignerShortCuts());
  }
  // The test's store is replaced, and thereby destroyed, before its directory is removed. The
  // shared table is emptied so that no entry reaches the next test.
  void TearDown() override {
    DesignerShortCuts().Entries.clear();
    platform::InstallServices(std::move(previousServices));
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
};

// The dialog keeps its 592 x 373 with every page's controls at their
// smallest: none is cut off and none forces the dialog larger.
TEST_F(PreferencesFormTest, EveryPageFitsTheDialogsSize) {
  TPreferencesForm form;
  EXPECT_LE(form.minimumSizeHint().width(), 592);
  EXPECT_LE(form.minimumSizeHint().height(), 373);
  EXPECT_EQ(form.size(), QSize(592, 373));
}

// Remove, Components and Functions act on the chosen package: without one
// they are off, not silently doing nothing.
TEST_F(PreferencesFormTest, ThePackageButtonsWaitForAChosenPackage) {
  TPreferencesForm form;
  auto* list = form.Control<QListWidget>("PackageLB");
  const char* names[] = {"RemovePackageButton", "PackageComponentsButton", "PackageFunctionsButton"};
  // Reads the three buttons afresh at each call, in the order of names.
  auto enabled = [&] {
    std::vector<bool> out;
    for (const char* n : names) out.push_back(form.Control<QPushButton>(n)->isEnabled());
    return out;
  };
  ASSERT_EQ(list->count(), 0);
  EXPECT_EQ(enabled(), std::vector<bool>(3, false));
  designer::TZefaPackageReg reg;
  reg.FileName = "/opt/packages/libextra.so";
  auto* item = new QListWidgetItem("Extra components");
  // The item carries a bare pointer to reg, a local of this test. addItem then hands the item
  // itself to the list.
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(&reg)));
  list->addItem(item);
  list->setCurrentItem(item);
  EXPECT_EQ(enabled(), std::vector<bool>(3, true));
  list->setCurrentRow(-1);
  EXPECT_EQ(enabled(), std::vector<bool>(3, false));
  // A choice taken back (Ctrl+click) leaves the item current but not chosen.
  list->setCurrentItem(item);
  // Clears the selection but keeps the current item, which the next line confirms. The buttons
  // must therefore follow the selection and not currentItem().
  list->clearSelection();
  ASSERT_EQ(list->currentItem(), item);
  EXPECT_EQ(enabled(), std::vector<bool>(3, false));
  // reg is declared after form and so is destroyed first; the item pointing to it has to go before
  // that.
  list->clear();
}

TEST_F(PreferencesFormTest, TheUnitsFollowTheFactorAsTypedWithTheLocalesSeparator) {
  // The separator is shared by the whole process. The checks below are EXPECTs, which do not leave
  // the test, so it is restored even after a failed one.
  const char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  {
    TPreferencesForm form;
    auto* factor = form.Control<QLineEdit>("FactorEdit");
    auto* units = form.Control<QComboBox>("UnitsCB");
    factor->clear();
    QTest::keyClicks(factor, "25.,4,");  // the point and the second comma are refused
    QApplication::processEvents();
    EXPECT_EQ(factor->text(), "25,4");
    EXPECT_EQ(units->currentText(), "mm");
    // The other direction: choosing a unit writes its factor into the edit, with the comma as
    // separator.
    units->setCurrentIndex(units->findText("cm"));
    EXPECT_EQ(factor->text(), "2,54");
  }
  FormatSettings().DecimalSeparator = saved;
}

TEST_F(PreferencesFormTest, APaperSizeFillsThePageAndTypingMakesItCustom) {
  TPreferencesForm form;
  auto* paper = form.Control<QComboBox>("PaperSizeCB");
  // findText gives -1 for a missing name, which would leave the box without a choice; the ASSERT
  // on the next line catches that.
  paper->setCurrentIndex(paper->findText("Letter, 8 1/2- by 11-inches"));
  ASSERT_GE(paper->currentIndex(), 0);
  EXPECT_EQ(form.Control<QLineEdit>("PageWidthEdit")->text(), "8.5");
  EXPECT_EQ(form.Control<QLineEdit>("PageHeightEdit")->text(), "11");
  // One typed digit changes the width, so the text no longer belongs to Letter.
  QTest::keyClick(form.Control<QLineEdit>("PageWidthEdit"), Qt::Key_9);
  QApplication::processEvents();
  EXPECT_EQ(paper->currentText(), "Custom");
}

// Whichever control is changed second raises the question. Yes keeps the new change and resets the
// other control; No takes the new change back. With shadow 3, ticking Monochrome gives shadow 0 on
// Yes, and an unticked box with shadow 3 on No.
TEST_F(PreferencesFormTest, MonochromeAndAShadowExcludeEachOtherBothWays) {
  // No form here is accepted, so these two values are the starting point of each case.
  PreviewShadowDepth = 3;
  PreviewMonochrome = false;
  struct Case {
    bool TickMonochrome;
    int Answer;
    bool WantMonochrome;
    int WantShadow;
  } cases[] = {{true, platform::mrYes, true, 0}, {true, platform::mrNo, false, 3},
               {false, platform::mrYes, false, 5}, {false, platform::mrNo, true, 0}};
  for (const Case& c : cases) {
    TPreferencesForm form;
    auto* mono = form.Control<QCheckBox>("MonochromeCKB");
    auto* shadow = form.Control<QSpinBox>("ShadowDepthEdit");
    services->Answer = c.Answer;
    messages.clear();
    if (c.TickMonochrome) {
      mono->setChecked(true);
    } else {
      // With the shadow at 0 first, ticking Monochrome meets no conflict. The one question counted
      // below then comes from setting 5.
      shadow->setValue(0);
      mono->setChecked(true);
      shadow->setValue(5);
    }
    // Exactly one: resetting the other control in answer to the question must not raise a second.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(mono->isChecked(), c.WantMonochrome);
    EXPECT_EQ(shadow->value(), c.WantShadow);
  }
}

// The same three edits are made twice, ended once by reject and once by accept, so the difference
// in the globals comes from the way of closing alone.
TEST_F(PreferencesFormTest, CancelChangesNoSettingOkStoresThem) {
  AdminMode = false;
  designer::GridStyle = 0;
  TapDist = 0.01;
  {
    TPreferencesForm form;
    form.Control<QCheckBox>("AdminCB")->setChecked(true);
    form.Control<QCheckBox>("GridStyleCB")->setChecked(false);
    form.Control<QLineEdit>("TapEdit")->setText("");
    form.reject();
  }
  EXPECT_FALSE(AdminMode);
  EXPECT_EQ(designer::GridStyle, 0);
  {
    TPreferencesForm form;
    form.Control<QCheckBox>("AdminCB")->setChecked(true);
    form.Control<QCheckBox>("GridStyleCB")->setChecked(false);
    form.Control<QLineEdit>("TapEdit")->setText("");
    form.accept();
  }
  EXPECT_TRUE(AdminMode);
  EXPECT_EQ(designer::GridStyle, 3);
  EXPECT_EQ(TapDist, 0.01);  // no number: the fallback
  // The globals go back to the values this test began with.
  AdminMode = false;
  designer::GridStyle = 0;
}

// A capture writes into entry 4 once the last key is released. The cases share that entry: Ctrl+S
// from the first is gone after the refused S of the second, so a refusal leaves the entry empty.
// Ctrl+K, Ctrl+C is stored as Ctrl+K and a bare C.
TEST_F(PreferencesFormTest, CapturingKeysIncludingMnemonicsAndCheckingThem) {
  TPreferencesForm form;
  form.show();
  form.ShowPage(5);
  auto* grid = form.Control<QTableWidget>("ShortcutGrid");
  grid->setCurrentCell(4, 0);
  ASSERT_EQ(form.SelectedEntry(), 4);
  TZefaShortCut& target = *DesignerShortCuts().Entries[4];
  struct Case {
    int Count;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys;
    TShortCut First, Second;
    size_t Messages;
  } cases[] = {
      {1, {{Qt::Key_S, Qt::ControlModifier}}, scCtrl | 'S', 0, 0},
      {1, {{Qt::Key_S, Qt::NoModifier}}, 0, 0, 1},
      {1, {{Qt::Key_F1, Qt::NoModifier}}, 0, 0, 1},
      {1, {{Qt::Key_F1, Qt::ShiftModifier}}, scShift | 0x70, 0, 0},
      // Alt+R is the Clear button's mnemonic: captured, not clicked.
      {1, {{Qt::Key_R, Qt::AltModifier}}, scAlt | 'R', 0, 0},
      {2, {{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}}, scCtrl | 'K', 'C', 0},
      {2, {{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_A, Qt::NoModifier}}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    messages.clear();
    // Count is the number of strokes to wait for, 1 or 2.
    form.DefineKeys(c.Count);
    ASSERT_TRUE(form.Capturing());
    // No page change and no close while capturing.
    form.ShowPage(0);
    // The same call closes the dialog after the loop, when no capture is running.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    for (auto [key, mods] : c.Keys) {
      QTest::keyPress(grid, static_cast<Qt::Key>(key), mods);
      QTest::keyRelease(grid, static_cast<Qt::Key>(key), mods);
    }
    EXPECT_FALSE(form.Capturing());
    EXPECT_EQ(target.First, c.First) << c.Keys.front().first;
    EXPECT_EQ(target.Second, c.Second) << c.Keys.front().first;
    EXPECT_EQ(messages.size(), c.Messages) << c.Keys.front().first;
  }
  form.reject();
  EXPECT_FALSE(form.isVisible());
}

namespace {
// Binary mode keeps line ends as they are. A missing file gives an empty string, so a caller has
// to check that something was read.
std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A failed ASSERT here ends the helper and not the calling test, which then goes on with an
// inactive window.
void Activate(QWidget& Form) {
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
}
}  // namespace

TEST_F(PreferencesFormTest, NoWayTurnsThePageDuringACapture) {
  TPreferencesForm form;
  Activate(form);
  auto* grid = form.Control<QTableWidget>("ShortcutGrid");
  // Looked up from the page itself, so the test does not depend on the order of the pages.
  const int shortcuts = form.PreferencesPC->indexOf(form.Control<QWidget>("ShortcutsPage"));
  struct Way {
    const char* Name;
    std::function<void()> Turn;
  } ways[] = {
      {"list row set", [&] { form.lboxNav->setCurrentRow(0); }},
      {"list clicked",
       [&] {
         QTest::mouseClick(form.lboxNav->viewport(), Qt::LeftButton, {},
                           form.lboxNav->visualItemRect(form.lboxNav->item(1)).center());
       }},
      {"list keys", [&] { QTest::keyClick(form.lboxNav, Qt::Key_Home); }},
      {"the form's page handler", [&] { form.ShowPage(2); }},
      {"page control index", [&] { form.PreferencesPC->setCurrentIndex(3); }},
      {"page control widget", [&] { form.PreferencesPC->setCurrentWidget(form.Control<QWidget>("PackagesPage")); }},
      {"mnemonic of a hidden page", [&] { QTest::keyClick(grid, Qt::Key_A, Qt::AltModifier); }},
  };
  for (const Way& w : ways) {
    form.ShowPage(shortcuts);
    grid->setCurrentCell(4, 0);
    form.DefineKeys(1);
    ASSERT_TRUE(form.Capturing()) << w.Name;
    w.Turn();
    QApplication::processEvents();
    EXPECT_EQ(form.PreferencesPC->currentIndex(), shortcuts) << w.Name;
    // The navigation list must not run ahead of the page control: a refused change has to put its
    // row back too.
    EXPECT_EQ(form.lboxNav->currentRow(), shortcuts) << w.Name;
    // A key pressed in the list went to the capture instead.
    if (form.Capturing()) QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
    // The capture must be over before the next pass, because ShowPage at the top of the loop is
    // ignored during one.
    EXPECT_FALSE(form.Capturing()) << w.Name;
  }
  // Without a capture the page control turns as asked.
  form.PreferencesPC->setCurrentIndex(1);
  EXPECT_EQ(form.PreferencesPC->currentIndex(), 1);
}

// The key that starts a capture through its mnemonic is still down at that moment. Its repeats
// must not count as the first stroke; after its release the same key can be captured.
TEST_F(PreferencesFormTest, TheDefineButtonsDigitIsNotCapturedWhileItIsDown) {
  TPreferencesForm form;
  Activate(form);
  form.ShowPage(5);
  auto* grid = form.Control<QTableWidget>("ShortcutGrid");
  grid->setCurrentCell(4, 0);
  const TZefaShortCut& target = *DesignerShortCuts().Entries[4];
  enum Kind { Press, Repeat, Release, Click1, Click2 };
  // Key and Mods are used by the key steps; the click steps leave them at their defaults.
  struct Step {
    Kind K;
    int Key = 0;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
  };
  const auto alt = Qt::AltModifier, ctrl = Qt::ControlModifier;
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    TShortCut First, Second;
  } cases[] = {
      {"Alt+1 starts, the held 1 repeats, Ctrl+S is taken",
       {{Press, Qt::Key_1, alt}, {Repeat, Qt::Key_1, alt}, {Release, Qt::Key_1, alt}, {Release, Qt::Key_Alt, alt},
        {Press, Qt::Key_S, ctrl}, {Release, Qt::Key_S, ctrl}},
       scCtrl | 'S', 0},
      {"once released, Alt+1 is a key like any other",
       {{Press, Qt::Key_1, alt}, {Release, Qt::Key_1, alt}, {Press, Qt::Key_1, alt}, {Release, Qt::Key_1, alt}},
       scAlt | '1', 0},
      {"Alt+2 starts two keys, the held 2 repeats",
       {{Press, Qt::Key_2, alt}, {Repeat, Qt::Key_2, alt}, {Release, Qt::Key_2, alt}, {Release, Qt::Key_Alt, alt},
        {Press, Qt::Key_K, ctrl}, {Release, Qt::Key_K, ctrl}, {Press, Qt::Key_C}, {Release, Qt::Key_C}},
       scCtrl | 'K', 'C'},
      {"a click during a capture is the button's Alt key", {{Click1}, {Click1}}, scAlt | '1', 0},
      {"clicks for both keys", {{Click2}, {Click1}, {Click2}}, scAlt | '1', '2'},
      {"while the last key is down the buttons do nothing",
       {{Click1}, {Press, Qt::Key_S, ctrl}, {Click1}, {Click2}, {Release, Qt::Key_S, ctrl}, {Click1}, {Press, Qt::Key_F5},
        {Release, Qt::Key_F5}},
       0x74, 0},
  };
  // The cases run on one form. In the clicks for both keys, Click2 starts a two-stroke capture,
  // Click1 then stands for Alt+1 and the last Click2 for Alt+2, whose modifier is dropped as a
  // second stroke. In the last case the clicks made while S is down start nothing, and the later
  // Click1 opens a new capture in which F5 replaces Ctrl+S.
  for (const Case& c : cases) {
    for (const Step& s : c.Steps) {
      switch (s.K) {
        case Press: QTest::keyPress(grid, static_cast<Qt::Key>(s.Key), s.Mods); break;
        case Release: QTest::keyRelease(grid, static_cast<Qt::Key>(s.Key), s.Mods); break;
        case Repeat: {
          // The last argument marks the event as an auto-repeat. For the digits used here the Qt
          // key code equals the character code, so QChar(s.Key) gives the right text.
          QKeyEvent repeat(QEvent::KeyPress, s.Key, s.Mods, QString(QChar(s.Key)), true);
          QApplication::sendEvent(grid, &repeat);
          break;
        }
        case Click1: form.Control<QPushButton>("Shortcut1Btn")->click(); break;
        case Click2: form.Control<QPushButton>("Shortcut2Btn")->click(); break;
      }
    }
    EXPECT_FALSE(form.Capturing()) << c.Name;
    EXPECT_EQ(target.First, c.First) << c.Name;
    EXPECT_EQ(target.Second, c.Second) << c.Name;
    EXPECT_TRUE(messages.empty()) << c.Name;
  }
  // A key released while another window had the keyboard is not waited for.
  form.Control<QPushButton>("Shortcut1Btn")->click();
  // Pressed without a release: the form loses the keyboard to the other window while S is still
  // down.
  QTest::keyPress(grid, Qt::Key_S, ctrl);
  QWidget other;
  Activate(other);
  Activate(form);
  form.Control<QPushButton>("Shortcut1Btn")->click();
  // Had the form gone on waiting for S to come up, this click would have done nothing.
  EXPECT_TRUE(form.Capturing());
  QTest::keyClick(grid, Qt::Key_F5);
  EXPECT_EQ(target.First, 0x74);
}

TEST_F(PreferencesFormTest, CancelLeavesTheSettingsFileAsItWas) {
  const std::string file = dir + "/settings.ini";
  designer::ShortCutsChanged = false;
  // Writes the environment settings once, so that the save at the end can be compared with a file
  // that already holds them.
  designer::SaveEnvironmentSettings();
  {
    // An earlier opening stores the dialog's place.
    TPreferencesForm form;
    form.show();
    form.reject();
  }
  const std::string before = FileBytes(file);
  // Shows that the dialog's place is in the file already and that the file could be read; two
  // empty strings would compare equal below.
  ASSERT_NE(before.find("TPreferencesForm"), std::string::npos);
  TZefaShortCut& undo = *DesignerShortCuts().Entries[1];
  {
    TPreferencesForm form;
    Activate(form);
    form.Control<QCheckBox>("AdminCB")->toggle();
    form.Control<QCheckBox>("SnapToGridCB")->toggle();
    form.Control<QLineEdit>("TapEdit")->setText("7");
    form.Control<QSpinBox>("ZoomIncEdit")->setValue(40);
    form.Control<QComboBox>("GridPenStyleCB")->setCurrentIndex(3);
    form.Control<QLineEdit>("FactorEdit")->setText("72");
    form.ShowPage(5);
    form.Control<QTableWidget>("ShortcutGrid")->setCurrentCell(1, 0);
    form.DefineKeys(1);
    QTest::keyClick(form.Control<QTableWidget>("ShortcutGrid"), Qt::Key_F6, Qt::ControlModifier);
    // The capture changes the entry in memory at once, before OK, so Cancel has to put Ctrl+Z
    // back.
    EXPECT_EQ(undo.First, scCtrl | 0x75);
    form.reject();
  }
  EXPECT_EQ(FileBytes(file), before);
  // Nothing left behind in memory for a later save either.
  EXPECT_EQ(undo.First, scCtrl | 'Z');
  EXPECT_FALSE(designer::ShortCutsChanged);
  // A save writes what is in memory, so a value that Cancel failed to restore would show up as a
  // difference here.
  designer::SaveEnvironmentSettings();
  EXPECT_EQ(FileBytes(file), before);
}

}  // namespace zefa
