// The preferences: which captured shortcuts are taken, the units and number
// rules, and the dialog itself (typing rules, paper sizes, the two
// confirmations, Cancel, the shortcut capture with its mnemonics held off).
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/designer_settings.h"
#include "designer/inspector/preferences_form.h"
#include "designer/inspector/preferences_model.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/format_settings.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

std::unique_ptr<TZefaShortCut> Entry(const char* Name, TShortCut First, TShortCut Second = 0, bool Heading = false) {
  auto e = std::make_unique<TZefaShortCut>("Test@" + std::string(Name), Name,
                                           Heading ? std::function<void()>() : [] {}, First, Second);
  return e;
}

void FillTable(TZefaShortCutTable& t) {
  t.Entries.clear();
  t.Add(Entry("Edit Menu Actions", 0, 0, true));
  t.Add(Entry("Undo", scCtrl | 'Z'));
  t.Add(Entry("Copy", scCtrl | 'C'));
  t.Add(Entry("Two", scCtrl | 'K', 'B'));
  t.Add(Entry("Target", 0));
}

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
  for (const Case& c : cases) EXPECT_EQ(CheckShortCut(table, 4, c.First, c.Second), c.Message) << c.First;
  // An entry never conflicts with itself.
  EXPECT_EQ(CheckShortCut(table, 1, scCtrl | 'Z', 0), "");
}

TEST(PreferencesModelTest, UnitsFactorsAndFloatKeys) {
  const std::pair<double, const char*> units[] = {{1, "Inch"}, {25.4, "mm"}, {2.54, "cm"}, {72, "Point"},
                                                  {25.40005, "mm"}, {25.5, "User"}, {0, "User"}};
  for (auto [factor, name] : units) EXPECT_EQ(UnitsNameForFactor(factor), name) << factor;
  EXPECT_EQ(FactorTextForUnits("mm", ','), "25,4");
  EXPECT_EQ(FactorTextForUnits("Inch", '.'), "1.0");
  EXPECT_EQ(FactorTextForUnits("User", '.'), "");
  EXPECT_TRUE(AcceptFloatKey("25", ',', ','));
  EXPECT_FALSE(AcceptFloatKey("25,4", ',', ','));
  EXPECT_FALSE(AcceptFloatKey("25", '.', ','));
  EXPECT_FALSE(AcceptFloatKey("25", 'x', '.'));
  EXPECT_TRUE(AcceptFloatKey("25.4", 8, '.'));
}

TEST(PreferencesModelTest, LanguageFilesButTheBaseSortedAfterBaseEnglish) {
  const std::string dir = std::filesystem::temp_directory_path() / ("zf-langs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(FindLanguageFiles(dir).empty());
  for (const char* name : {"BASE.ZLF", "blank.zlf", "notes.txt"}) std::ofstream(dir + "/" + name) << "x";
  EXPECT_TRUE(FindLanguageFiles(dir).empty());
  std::filesystem::remove_all(dir);
}

class PreferencesFormTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousServices;
  std::vector<std::string> messages;
  Answering* services = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/zf-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    auto s = std::make_unique<Answering>(&messages);
    services = s.get();
    previousServices = platform::InstallServices(std::move(s));
    FillTable(DesignerShortCuts());
  }
  void TearDown() override {
    DesignerShortCuts().Entries.clear();
    platform::InstallServices(std::move(previousServices));
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
};

TEST_F(PreferencesFormTest, TheUnitsFollowTheFactorAsTypedWithTheLocalesSeparator) {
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
    units->setCurrentIndex(units->findText("cm"));
    EXPECT_EQ(factor->text(), "2,54");
  }
  FormatSettings().DecimalSeparator = saved;
}

TEST_F(PreferencesFormTest, APaperSizeFillsThePageAndTypingMakesItCustom) {
  TPreferencesForm form;
  auto* paper = form.Control<QComboBox>("PaperSizeCB");
  paper->setCurrentIndex(paper->findText("Letter, 8 1/2- by 11-inches"));
  ASSERT_GE(paper->currentIndex(), 0);
  EXPECT_EQ(form.Control<QLineEdit>("PageWidthEdit")->text(), "8.5");
  EXPECT_EQ(form.Control<QLineEdit>("PageHeightEdit")->text(), "11");
  QTest::keyClick(form.Control<QLineEdit>("PageWidthEdit"), Qt::Key_9);
  QApplication::processEvents();
  EXPECT_EQ(paper->currentText(), "Custom");
}

TEST_F(PreferencesFormTest, MonochromeAndAShadowExcludeEachOtherBothWays) {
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
      shadow->setValue(0);
      mono->setChecked(true);
      shadow->setValue(5);
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(mono->isChecked(), c.WantMonochrome);
    EXPECT_EQ(shadow->value(), c.WantShadow);
  }
}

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
  AdminMode = false;
  designer::GridStyle = 0;
}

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
    form.DefineKeys(c.Count);
    ASSERT_TRUE(form.Capturing());
    // No page change and no close while capturing.
    form.ShowPage(0);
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

}  // namespace zefa
