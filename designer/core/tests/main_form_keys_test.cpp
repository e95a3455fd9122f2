// The main window's own key handling and Edit routing over a recording
// stand-in for the page designer, the selection and the property panel, and
// the rows of its shortcut table.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>

#include <unistd.h>

#include <QtWidgets/QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "designer/core/designer_parts.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "platform/settings_store.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

namespace {

struct TRecordingParts : TDesignerParts {
  std::vector<std::string>& Calls;
  bool PageFocus = false;
  // True while a two-stroke shortcut waits for its second key.
  bool Pending = false;
  int Selected = 1;
  bool Undoable = false;
  explicit TRecordingParts(std::vector<std::string>& C) : Calls(C) {}
  int SelectionCount() override { return Selected; }
  void CopySelection() override { Calls.push_back("copy"); }
  void PasteSelection() override { Calls.push_back("paste"); }
  void DeleteSelection() override { Calls.push_back("delete"); }
  void UndoDelete() override { Calls.push_back("undo"); }
  bool CanUndoDelete() override { return Undoable; }
  void AlignSelection(int Operation) override { Calls.push_back("align " + std::to_string(Operation)); }
  // Logged as "commit", which the expected lists place before copy, paste and align.
  void HideValueList() override { Calls.push_back("commit"); }
  bool PageTabsFocused() override { return PageFocus; }
  bool MatchShortCut(int QtKey, Qt::KeyboardModifiers) override {
    Calls.push_back("table " + std::to_string(QtKey));
    // Any key that reaches the table ends the wait, whether it matches or not.
    Pending = false;
    // B is the one key the table knows. Others are logged but reported as not handled, whatever
    // the modifiers.
    return QtKey == Qt::Key_B;
  }
  bool ShortCutPending() override { return Pending; }
};

class MainFormKeysTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::vector<std::string> calls;
  // Not owned: valid only until SetDesignerParts installs something else.
  TRecordingParts* parts = nullptr;

  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("zf-keys-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    auto p = std::make_unique<TRecordingParts>(calls);
    parts = p.get();
    SetDesignerParts(std::move(p));
    auto* data = new QMimeData;
    // Paste goes ahead only when the clipboard offers this format. The clipboard takes ownership
    // of the object in the next line.
    data->setData("ZEFA Component", QByteArray("\\x02"));
    QGuiApplication::clipboard()->setMimeData(data);
  }
  void TearDown() override {
    SetDesignerParts(nullptr);
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
};

}  // namespace

TEST_F(MainFormKeysTest, NudgesSizesClipboardKeysAndTheTableByShiftState) {
  // Shift with an arrow gives operations 21 to 24 and Ctrl gives 17 to 20, each in the order left,
  // right, up, down. Shift+Delete is a cut, logged as commit, copy, delete, while plain Delete
  // removes without a commit. Keys the form does not take itself are offered to the shortcut
  // table, and the result is then the table's answer.
  struct Case {
    int Key;
    Qt::KeyboardModifiers Shift;
    bool PageFocus;
    bool Handled;
    std::vector<std::string> Calls;
  } cases[] = {
      {Qt::Key_Left, Qt::ShiftModifier, true, true, {"align 21"}},
      {Qt::Key_Up, Qt::ShiftModifier, true, true, {"align 23"}},
      {Qt::Key_Right, Qt::ShiftModifier, true, true, {"align 22"}},
      {Qt::Key_Down, Qt::ShiftModifier, true, true, {"align 24"}},
      {Qt::Key_Left, Qt::ControlModifier, true, true, {"align 17"}},
      {Qt::Key_Up, Qt::ControlModifier, true, true, {"align 19"}},
      {Qt::Key_Right, Qt::ControlModifier, true, true, {"align 18"}},
      {Qt::Key_Down, Qt::ControlModifier, true, true, {"align 20"}},
      // Elsewhere the arrows belong to the focused control.
      {Qt::Key_Left, Qt::ControlModifier, false, false, {"table " + std::to_string(Qt::Key_Left)}},
      {Qt::Key_Insert, Qt::ShiftModifier, true, true, {"commit", "paste"}},
      {Qt::Key_Delete, Qt::ShiftModifier, true, true, {"commit", "copy", "delete"}},
      {Qt::Key_Insert, Qt::ControlModifier, true, true, {"commit", "copy"}},
      {Qt::Key_Delete, Qt::NoModifier, true, true, {"delete"}},
      {Qt::Key_Delete, Qt::NoModifier, false, false, {"table " + std::to_string(Qt::Key_Delete)}},
      // Exact sets: Ctrl+Shift+Left is no nudge.
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, true, false, {"table " + std::to_string(Qt::Key_Left)}},
  };
  TMainForm form;
  for (const Case& c : cases) {
    // One form and one log serve all the cases, so the log is emptied before each.
    calls.clear();
    parts->PageFocus = c.PageFocus;
    EXPECT_EQ(form.FormKeyDown(c.Key, c.Shift), c.Handled) << c.Key << " " << c.Shift.toInt();
    EXPECT_EQ(calls, c.Calls) << c.Key << " " << c.Shift.toInt();
  }
}

TEST_F(MainFormKeysTest, ASecondStrokeIsConsumedWithItsCharacterAndModifiersAloneWait) {
  TMainForm form;
  parts->Pending = true;
  // Pressing Ctrl on the way to a second stroke must not reach the table, or it would use up the
  // pending state before the real key arrives.
  EXPECT_FALSE(form.FormKeyDown(Qt::Key_Control, Qt::ControlModifier));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_B, Qt::ControlModifier));
  EXPECT_EQ(calls, std::vector<std::string>{"table " + std::to_string(Qt::Key_B)});
  // False means the character is swallowed. Only the one belonging to the consumed key is held
  // back, so "c" passes.
  EXPECT_FALSE(form.FormKeyPress("b"));
  EXPECT_TRUE(form.FormKeyPress("c"));
}

TEST_F(MainFormKeysTest, EditCommandsNeedWhatTheyWorkOn) {
  TMainForm form;
  parts->PageFocus = true;
  parts->Selected = 0;
  // Nothing selected, nothing deleted before, no component on the clipboard.
  QGuiApplication::clipboard()->setText("plain");
  for (auto c : {TMainForm::TEditCommand::Cut, TMainForm::TEditCommand::Copy, TMainForm::TEditCommand::Delete,
                 TMainForm::TEditCommand::Paste, TMainForm::TEditCommand::UndoDelete})
    form.EditCommand(c);
  // Five commands but four commits: undo logs none, as the next check also shows. The others
  // commit first and then stop for lack of anything to work on.
  EXPECT_EQ(calls, (std::vector<std::string>{"commit", "commit", "commit", "commit"}));
  parts->Undoable = true;
  calls.clear();
  form.EditCommand(TMainForm::TEditCommand::UndoDelete);
  EXPECT_EQ(calls, std::vector<std::string>{"undo"});
}

TEST_F(MainFormKeysTest, TheValueEditTakesTheClipboardCommandsWhenFocused) {
  struct TEditParts : TRecordingParts {
    QLineEdit* Edit;
    TEditParts(std::vector<std::string>& C, QLineEdit* E) : TRecordingParts(C), Edit(E) {}
    QLineEdit* ValueEdit() override { return Edit; }
  };
  TMainForm form;
  auto* edit = new QLineEdit(&form);
  SetDesignerParts(std::make_unique<TEditParts>(calls, edit));
  form.show();
  edit->setFocus();
  // Focus arrives through the event loop and needs a shown window. Some platforms never grant it,
  // hence the skip below.
  QApplication::processEvents();
  if (!edit->hasFocus()) GTEST_SKIP() << "no focus under this platform";
  edit->setText("12.5");
  form.EditCommand(TMainForm::TEditCommand::Cut);
  // Setting the text leaves nothing selected, yet the command takes the whole of it.
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.5");
  form.EditCommand(TMainForm::TEditCommand::Paste);
  EXPECT_EQ(edit->text(), "12.5");
  // Not even a commit is logged: with the edit focused, the selected component is left alone.
  EXPECT_TRUE(calls.empty());
}

TEST_F(MainFormKeysTest, TheWindowsShortCutRowsAndTheirBindings) {
  TMainForm form;
  form.CreateShortCuts();
  const auto& rows = form.ShortCuts();
  // Rows are addressed by position below, so inserting or moving one means updating these numbers.
  ASSERT_EQ(rows.size(), 48u);  // 46 rows, then the two toolbar headings
  int headings = 0;
  for (size_t i = 0; i < 46; ++i)
    if (!rows[i].Action && !rows[i].Handler) ++headings;
  EXPECT_EQ(headings, 8);
  // A sample of rows checked for position, name, bound action and default key. A null action marks
  // a heading, and a default of 0 means no key is preset.
  struct Row {
    size_t Index;
    const char* Name;
    const char* Action;
    uint16_t Default;
  } expected[] = {{0, "Edit Menu Actions", nullptr, 0},      {1, "Undo Delete", "UndoDeleteMI", 16474},
                  {4, "Paste Selection", "PasteMI", 0x4056}, {10, "About Zefa", "AboutMI", 0},
                  {15, "Center Horizontally In Parent", "CenterHorzMI", 0},
                  {31, "Select Previous", "SelectPrevAI", 0},  {42, "Expand Project Tree", "ExpandAllAI", 0},
                  {44, "Unload Global Page", "UnloadPageMI", 0x4073},
                  {45, "Toggle Designer Focus", "ToggleDesignerMI", 0x7A},
                  {46, "Toolbar Actions", nullptr, 0},     {47, "Component Toolbar Actions", nullptr, 0}};
  for (const Row& r : expected) {
    EXPECT_EQ(rows[r.Index].Name, r.Name);
    EXPECT_EQ(rows[r.Index].DefaultFirst, r.Default) << r.Name;
    EXPECT_EQ(rows[r.Index].Action, r.Action ? form.FindAction(r.Action) : nullptr) << r.Name;
  }
  // A bound entry runs its command whatever the item's enabled state.
  form.FindAction("AlignLeftMI")->setEnabled(false);
  rows[12].Handler();
  // A disabled action would ignore a trigger, so these two entries show that the handler goes to
  // the command directly.
  EXPECT_EQ(calls, (std::vector<std::string>{"commit", "align 1"}));
}

}  // namespace zefa::designer
