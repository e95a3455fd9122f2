// Shortcut entries: stored values (and what is no value), texts, the menu
// shortcut of two-stroke entries, saving only what differs from the default,
// and the key map between Qt keys and virtual key codes.
#include <gtest/gtest.h>

#include <QAction>
#include <Qt>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "designer/inspector/shortcuts.h"
#include "platform/settings_store.h"

namespace zefa {
namespace {

// The key code sits in the low bits with the modifiers above it: 16384 + 90 = 16474.
constexpr TShortCut CtrlZ = scCtrl | 'Z';

// The entries read and write the real settings store, so the key is removed before and after each
// test; a value left behind would replace a default.
struct ShortCutTest : ::testing::Test {
  void SetUp() override { platform::Settings().DeleteKey(kShortCutsKey); }
  void TearDown() override { platform::Settings().DeleteKey(kShortCutsKey); }
};

TEST_F(ShortCutTest, StoredValuesAndTheirTexts) {
  struct Case {
    // No value means that nothing is stored and the default holds, unlike a stored text that
    // cannot be read, which gives an empty shortcut.
    std::optional<std::string> stored;
    TShortCut first, second;
    std::string text;
  };
  // 16459 is 16384 + 75, Ctrl+K, and 66 is B. A first stroke of zero or one that is no number
  // voids the second too, so "0;90" is empty. 8304 is 8192 + 112, Shift+F1. Key 9 has no name
  // here, so the text of 16393 stops after "Ctrl+" although the value itself is kept.
  const Case cases[] = {
      {std::nullopt, CtrlZ, 0, "Ctrl+Z"},  // the default
      {"16459;66", 16459, 66, "Ctrl+K+B"},
      {"16459;16450", 16459, 16450, "Ctrl+K+Ctrl+B"},
      {"0;90", 0, 0, ""},
      {"x;66", 0, 0, ""},
      {"x", 0, 0, ""},
      {"70000", 0, 0, ""},  // beyond 16 bits
      {"16393", 16393, 0, "Ctrl+"},  // Ctrl+Tab
      {"16459;9", 16459, 9, "Ctrl+K+"},
      {"8304", 8304, 0, "Shift+F1"},
      {"16570", 16570, 0, "Ctrl+;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    platform::Settings().DeleteKey(kShortCutsKey);
    if (c.stored) {
      platform::Settings().CreateKey(kShortCutsKey);
      platform::Settings().WriteString(kShortCutsKey, "Zefa@Undo Delete", *c.stored);
    }
    // The constructor reads the store, so the value has to be written before this line.
    TZefaShortCut s("", "Undo Delete", [] {}, CtrlZ);
    EXPECT_EQ(s.ValueName, "Zefa@Undo Delete");
    EXPECT_EQ(s.First, c.first);
    EXPECT_EQ(s.Second, c.second);
    EXPECT_EQ(s.GetText(), c.text);
    EXPECT_EQ(s.MenuShortCut(), c.second ? 0 : c.first);
  }
}

TEST_F(ShortCutTest, OnlyValuesThatDifferFromTheDefaultAreSaved) {
  TZefaShortCut s("", "Copy Selection", [] {}, scCtrl | 'C');
  // Still at its default, so nothing is written and the entry goes on following the default.
  s.Save();
  EXPECT_FALSE(platform::Settings().ValueExists(kShortCutsKey, "Zefa@Copy Selection"));
  s.First = scCtrl | 'K';
  s.Second = 'B';
  s.Save();
  EXPECT_EQ(platform::Settings().ReadString(kShortCutsKey, "Zefa@Copy Selection"), "16459;66");
  TZefaShortCut again("", "Copy Selection", [] {}, scCtrl | 'C');
  EXPECT_EQ(again.GetText(), "Ctrl+K+B");
  // A cleared entry is stored as "0". Storing nothing would bring the default Ctrl+C back at the
  // next load.
  again.Clear();
  EXPECT_EQ(again.StoredText(), "0");
}

TEST_F(ShortCutTest, MenusShowOnlySingleStrokes) {
  QAction undo("&Undo Delete");
  TZefaShortCut s("", "Undo Delete", [] {}, CtrlZ);
  ApplyShortCut(s, &undo);
  EXPECT_EQ(undo.shortcut().toString(), "Ctrl+Z");
  // With this context Qt does not fire the action across the whole window; the menu shows the
  // keys, and matching is left to the shortcut table.
  EXPECT_EQ(undo.shortcutContext(), Qt::WidgetShortcut);
  s.First = scCtrl | 'K';
  s.Second = 'B';
  // Applying again must also remove the Ctrl+Z set before, since a menu cannot show two strokes.
  ApplyShortCut(s, &undo);
  EXPECT_TRUE(undo.shortcut().isEmpty());
}

TEST_F(ShortCutTest, ExecuteRunsTheHandlerHeadingsDoNothing) {
  int runs = 0;
  TZefaShortCut bound("", "Paste Selection", [&] { ++runs; }, scCtrl | 'V');
  bound.Execute();
  EXPECT_EQ(runs, 1);
  TZefaShortCut heading("", "Edit Menu Actions", nullptr, 0);
  EXPECT_TRUE(heading.IsHeading());
  // The handler is null, so the call must simply return; there is nothing else to check.
  heading.Execute();
}

TEST_F(ShortCutTest, MatchingOneAndTwoStrokes) {
  std::string ran;
  TZefaShortCutTable table;
  // Each handler appends its entry's name to ran, which shows what was executed and how often. The
  // strokes are set after construction, replacing the default of 0.
  auto add = [&](const char* Name, TShortCut First, TShortCut Second) {
    TZefaShortCut& e = table.Add(std::make_unique<TZefaShortCut>("", Name, [&ran, Name] { ran += Name; }, 0));
    e.First = First;
    e.Second = Second;
  };
  // A heading at the front, without keys or a handler, which matching has to pass over.
  table.Add(std::make_unique<TZefaShortCut>("", "Edit Menu Actions", nullptr, 0));
  add("U", scCtrl | 'K', 'B');
  add("M", scCtrl | 'K', scCtrl | 'M');  // a second stroke with Ctrl never completes
  add("K", scCtrl | 'K', 0);             // hidden behind the two-stroke entry
  add("C", scCtrl | 'C', 0);
  struct Case {
    std::vector<TShortCut> keys;
    std::string ran;
    bool lastHandled;
  };
  // Ctrl+K alone runs nothing but counts as handled, because it waits for a second stroke. That
  // stroke is compared without its Ctrl, so both B and Ctrl+B complete U, while an entry stored
  // with Ctrl+M is never equal to the bare M. After Ctrl+K, Q the wait is over, and B alone
  // matches nothing.
  const Case cases[] = {
      {{scCtrl | 'C'}, "C", true},
      {{scCtrl | 'K', 'B'}, "U", true},
      {{scCtrl | 'K', scCtrl | 'B'}, "U", true},
      {{scCtrl | 'K', scCtrl | 'M'}, "", false},
      {{scCtrl | 'K', scCtrl | 'C'}, "C", true},  // another key matched on its own
      {{scCtrl | 'K', 'Q', 'B'}, "", false},      // the pending stroke was dropped
      {{scCtrl | 'K'}, "", true},
  };
  for (const Case& c : cases) {
    ran.clear();
    // A case may end while still waiting for a second stroke, which would change how the next
    // case's first key is read.
    table.PendingStroke = 0;
    bool handled = false;
    // Only the answer for the last key is kept.
    for (TShortCut k : c.keys) handled = table.MatchShortCut(k);
    EXPECT_EQ(ran, c.ran) << c.keys.size() << " keys";
    EXPECT_EQ(handled, c.lastHandled);
  }
}

TEST(ShortCutKeys, QtKeysMapToVirtualKeysAndBack) {
  struct Case {
    int key, mods;
    TShortCut value;
  };
  const Case cases[] = {
      {Qt::Key_Z, Qt::ControlModifier, CtrlZ},
      {Qt::Key_F1, Qt::ShiftModifier, scShift | 112},
      {Qt::Key_Semicolon, Qt::ControlModifier, scCtrl | 186},
      {Qt::Key_Apostrophe, 0, 222},
      {Qt::Key_BracketLeft, Qt::AltModifier, scAlt | 219},
      {Qt::Key_Delete, 0, 46},
  };
  // Each pair is checked in both directions, so the two mappings cannot drift apart.
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutFromQt(c.key, c.mods), c.value) << c.key;
    int key = 0, mods = 0;
    ASSERT_TRUE(ShortCutToQt(c.value, key, mods));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(mods, c.mods);
  }
  // A shifted character of a US layout is its key with Shift.
  EXPECT_EQ(ShortCutFromQt(Qt::Key_Colon, Qt::ShiftModifier), scShift | 186);
  // Qt reports Shift+Tab as a key of its own; it has to come out as Tab, 9, with Shift.
  EXPECT_EQ(ShortCutFromQt(Qt::Key_Backtab, Qt::ShiftModifier), scShift | 9);
  // A modifier pressed alone is no shortcut and gives 0.
  EXPECT_EQ(ShortCutFromQt(Qt::Key_Shift, Qt::ShiftModifier), 0);
}

}  // namespace
}  // namespace zefa
