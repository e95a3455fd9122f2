// The inspector's rows over real selections on a page: headers, which
// properties survive a multiple or mirrored selection, locks, the remembered
// row, values typed and refused, the attribute bits and the value list.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/editor_registries.h"
#include "designer/core/registries.h"
#include "designer/inspector/property_rows.h"
#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
#include "runtime/model/bands.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

// Serves the text property with whatever attribute bits a test sets.
class TAttrTestEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TAttrTestEditor)
 public:
  // Static, because registration takes only the class and no instance: a test sets the bits here.
  // GetAttributes reads them at every call, so a change also reaches editors that already exist.
  static inline uint8_t Attrs = 0;
  static inline int Edits = 0;
  uint8_t GetAttributes() override { return Attrs; }
  // Unsorted on purpose, so that a list sorted by the rows (alpha, mike, zulu) can be told from
  // one left in this order.
  void GetValues(TStrings* Strings) override {
    Strings->Clear();
    for (const char* s : {"zulu", "alpha", "mike"}) Strings->Add(s);
  }
  void Edit() override { ++Edits; }
};
ZF_DEFINE_CLASS(TAttrTestEditor, TZefaStringPropertyEditor, "property_rows_test")

class TBrokenTestEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TBrokenTestEditor)
 public:
  // Registering and creating this editor succeeds; the failure comes only when its value is read.
  std::string GetValue() override { throw Exception("broken value"); }
};
ZF_DEFINE_CLASS(TBrokenTestEditor, TZefaStringPropertyEditor, "property_rows_test")

struct MessageLog : platform::UiServices {
  std::vector<std::string>* log;
  explicit MessageLog(std::vector<std::string>* l) : log(l) {}
  // Keeps the text and answers with the default button, so a refused value is counted instead of
  // stopping the test at a box. The log is borrowed and must outlive this object.
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    log->push_back(text);
    return def;
  }
};

// Sets up a page, the shared property panel and rows over it. The user levels are saved when the
// fixture is constructed, before SetUp changes them.
struct PropertyRowsTest : ::testing::Test {
  // Declared first and so destroyed last, after the page and the rows.
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  std::unique_ptr<platform::UiServices> previous;
  std::unique_ptr<testing::PageFixture> fx;
  std::unique_ptr<TZefaPropertyRows> rows;
  uint8_t savedLevel = UserLevel;
  bool savedDeveloper = DeveloperLevel;

  void SetUp() override {
    // Installing returns the services that were active; they are held here until TearDown puts
    // them back.
    previous = platform::InstallServices(std::make_unique<MessageLog>(&messages));
    UserLevel = 2;
    DeveloperLevel = true;
    designer::ClearEditorRegistries();
    fx = std::make_unique<testing::PageFixture>();
    rows = std::make_unique<TZefaPropertyRows>(PropertyPanel());
    // The remembered name is static and outlives any rows object; without this a test would start
    // on the row the previous test left.
    TZefaPropertyRows::RememberedRowName() = "Name";
    TAttrTestEditor::Attrs = 0;
    TAttrTestEditor::Edits = 0;
  }
  void TearDown() override {
    // The panel outlives the test, so the selection is dropped while its components still exist;
    // the rows then go before the page.
    PropertyPanel().ClearSelection();
    rows.reset();
    fx.reset();
    designer::ClearEditorRegistries();
    UserLevel = savedLevel;
    DeveloperLevel = savedDeveloper;
    platform::InstallServices(std::move(previous));
  }
  // The update bracket joins clearing and selecting, so the rows are meant to go from the old
  // selection to the new one without an empty one between.
  void SelectOnly(std::initializer_list<TZefaComponent*> Components) {
    PropertyPanel().BeginUpdate();
    PropertyPanel().ClearSelection();
    for (TZefaComponent* c : Components) PropertyPanel().Select(c);
    PropertyPanel().EndUpdate();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < rows->RowCount(); ++i) out.push_back(rows->Editor(i)->GetName());
    return out;
  }
  // Needs at least one row: the current index is used without a check.
  std::string CurrentName() const { return rows->Editor(rows->CurrentRow())->GetName(); }
  // Replaces the editor of one property of one class. Rows already built keep their editors, so
  // select again or rebuild after calling this.
  void UseTestEditor(const TClassInfo& Editor) {
    designer::DoRegisterZefaPropertyEditor(TypeInfoString(), &TZefaText::StaticClass(), "Text", Editor);
  }
  bool Has(const std::string& Name) const { return rows->IndexOfRow(Name) >= 0; }
};

TEST_F(PropertyRowsTest, HeadersAndRowsFollowTheSelection) {
  auto* text1 = fx->Add(fx->page, 1, 1);
  auto* text2 = fx->Add(fx->page, 1, 2);
  auto* line = fx->Add<TZefaLine>(fx->page, 1, 3);

  SelectOnly({text1});
  EXPECT_EQ(rows->PropertyTypeStr(), text1->Name() + ": Text component");
  const std::vector<std::string> single = Names();
  // The order ignores case.
  EXPECT_TRUE(std::is_sorted(single.begin(), single.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  for (const char* n : {"Name", "Left", "Top", "Width", "Text"}) EXPECT_TRUE(Has(n)) << n;
  EXPECT_FALSE(Has("OnGetText"));  // report events never show
  EXPECT_EQ(CurrentName(), "Name");
  EXPECT_EQ(rows->EditText(), text1->Name());

  SelectOnly({text1, text2});
  EXPECT_EQ(rows->PropertyTypeStr(), "(multiple): Text components");
  // With two texts selected, a row stays only if its editor allows multiple selection, and that
  // one editor then serves both components.
  for (int i = 0; i < rows->RowCount(); ++i) {
    EXPECT_TRUE(rows->Editor(i)->GetAttributes() & paMultiSelect);
    EXPECT_EQ(rows->Editor(i)->InstCount(), 2);
  }

  SelectOnly({text1, line});
  EXPECT_EQ(rows->PropertyTypeStr(), "(multiple selections)");
  EXPECT_FALSE(Has("Text"));
  EXPECT_TRUE(Has("Left"));
  // What is left for a mixed selection must exist in the line's class as well.
  for (const std::string& n : Names()) EXPECT_NE(line->ClassType().FindProp(n), nullptr) << n;

  // Only the multi-select rows of two texts.
  TAttrTestEditor::Attrs = 0;
  // With no bits set the editor lacks paMultiSelect, so Text drops out for two texts and returns
  // for one.
  UseTestEditor(TAttrTestEditor::StaticClass());
  SelectOnly({text1, text2});
  EXPECT_FALSE(Has("Text"));
  SelectOnly({text1});
  EXPECT_TRUE(Has("Text"));

  // A mirror shows only what it does not take from its original.
  text2->SetMirror(text1);
  SelectOnly({text2});
  // This loop only forbids other names and would pass with no rows at all; the check after it
  // makes sure that rows are there.
  for (const std::string& n : Names())
    EXPECT_TRUE(n == "DevLocked" || n == "Left" || n == "Locked" || n == "Mirror" || n == "Name" || n == "Top") << n;
  EXPECT_TRUE(Has("Mirror") && Has("Name"));

  PropertyPanel().ClearSelection();
  EXPECT_EQ(rows->RowCount(), 0);
  EXPECT_EQ(rows->PropertyTypeStr(), "(none)");
}

TEST_F(PropertyRowsTest, TheCurrentRowIsKeptAcrossSelections) {
  auto* text1 = fx->Add(fx->page, 1, 1);
  auto* text2 = fx->Add(fx->page, 1, 2);
  auto* line = fx->Add<TZefaLine>(fx->page, 1, 3);
  SelectOnly({text1});
  // Selecting a row records its name. The next selection looks that name up, and falls back to
  // Name when it has no such row.
  ASSERT_TRUE(rows->SelectRow(rows->IndexOfRow("Text")));
  SelectOnly({text2});
  EXPECT_EQ(CurrentName(), "Text");
  SelectOnly({line});  // no Text there
  EXPECT_EQ(CurrentName(), "Name");
}

TEST_F(PropertyRowsTest, LocksDecideWhatCanBeEdited) {
  auto* owner = fx->Add(fx->page, 1, 1);
  owner->SetLocked(true);
  SelectOnly({owner});
  EXPECT_TRUE(rows->Locked());
  EXPECT_TRUE(rows->LocksEditable());
  // The lock overrides the remembered row: SetUp left Name, yet the rows open on Locked, since
  // only the lock rows can be edited now.
  EXPECT_EQ(CurrentName(), "Locked");
  EXPECT_FALSE(rows->SelectRow(rows->IndexOfRow("Width")));
  ASSERT_TRUE(rows->SelectOtherLockRow(false));  // DevLocked sorts before Locked
  EXPECT_EQ(CurrentName(), "DevLocked");
  ASSERT_TRUE(rows->SelectOtherLockRow(true));
  EXPECT_EQ(CurrentName(), "Locked");
  // The lock rows stay editable on a component that carries the lock itself; otherwise it could
  // not be unlocked from here.
  rows->SetEditText("False");
  ASSERT_TRUE(rows->CommitEdit());
  EXPECT_FALSE(owner->GetLocked());

  // Locked through a parent: nothing can be edited.
  auto* band = fx->Add<TZefaRegion>(fx->page, 0, 0, 5, 5);
  // The child's own lock is never set. It counts as locked through the region, so even its lock
  // rows are closed.
  auto* child = fx->Add(band, 1, 1);
  band->SetLocked(true);
  SelectOnly({child});
  EXPECT_TRUE(rows->Locked());
  EXPECT_FALSE(rows->LocksEditable());
  EXPECT_FALSE(rows->EditorShown());
  const int before = rows->CurrentRow();
  EXPECT_FALSE(rows->SelectRow(rows->IndexOfRow("Locked")));
  EXPECT_EQ(rows->CurrentRow(), before);
  // With no editor shown the typed text is ignored, so nothing is left pending for a later commit.
  rows->SetEditText("9");
  EXPECT_FALSE(rows->Dirty());
}

TEST_F(PropertyRowsTest, TypedValuesAreAppliedOrRefused) {
  auto* text = fx->Add(fx->page, 1, 1);
  SelectOnly({text});
  // Cleared after the set-up, so that the mark checked below can only come from the commit.
  fx->project->ClearChanged();
  ASSERT_TRUE(rows->SelectRow(rows->IndexOfRow("Width")));
  rows->SetEditText("2.5");
  EXPECT_TRUE(rows->Dirty());
  EXPECT_DOUBLE_EQ(text->GetWidth(), 1);  // not before Enter
  rows->CommitEdit();
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);
  EXPECT_TRUE(fx->project->DataChanged);
  EXPECT_TRUE(messages.empty());

  rows->SetEditText("wide");
  // A refused value gives one message box, leaves the component at 2.5 and ends the pending edit,
  // so leaving the row will not try it again.
  rows->CommitEdit();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);
  EXPECT_FALSE(rows->Dirty());

  // Esc: the shown value back, nothing applied.
  rows->SetEditText("7");
  rows->CancelEdit();
  EXPECT_FALSE(rows->Dirty());
  EXPECT_EQ(rows->EditText(), rows->Editor(rows->CurrentRow())->GetValue());
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);

  // Leaving the row applies what was typed.
  rows->SetEditText("3");
  // SelectRow commits the pending 3 to Width before it moves to Left.
  rows->SelectRow(rows->IndexOfRow("Left"));
  EXPECT_DOUBLE_EQ(text->GetWidth(), 3);
}

TEST_F(PropertyRowsTest, AttributeBitsChangeHowTheEditBehaves) {
  auto* text = fx->Add(fx->page, 1, 1);
  UseTestEditor(TAttrTestEditor::StaticClass());
  text->SetText("mike");
  struct Case {
    uint8_t attrs;
    std::string typed;        // typed without Enter
    std::string afterTyping;  // the component's text then
    std::vector<std::string> list;
    std::string painted;
  };
  // Only paAutoUpdate writes while typing, so "ab" is in the component at once; the other cases
  // still hold "mike". A plain paValueList is sorted, while the added bit 4 keeps the editor's own
  // order. For paPassword the four letters of "mike" are painted as four stars.
  const Case cases[] = {
      {paMultiSelect, "x", "mike", {}, "mike"},
      {paAutoUpdate, "ab", "ab", {}, "ab"},
      {paReadOnly, "x", "mike", {}, "mike"},
      {paValueList, "x", "mike", {"alpha", "mike", "zulu"}, "mike"},
      {paValueList | 4, "x", "mike", {"zulu", "alpha", "mike"}, "mike"},
      {paPassword, "x", "mike", {}, "****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attrs));
    // The paAutoUpdate case leaves "ab" behind, so each case puts the text back before selecting.
    text->SetText("mike");
    TAttrTestEditor::Attrs = c.attrs;
    SelectOnly({text});
    // SelectRow may report no move when Text is already current, which is so once an earlier case
    // has made it the remembered row; the second half accepts that.
    ASSERT_TRUE(rows->SelectRow(rows->IndexOfRow("Text")) || CurrentName() == "Text");
    rows->SetEditText(c.typed);
    EXPECT_EQ(text->GetText(), c.afterTyping);
    EXPECT_EQ(rows->ValueListItems(), c.list);
    EXPECT_EQ(rows->PaintedValue(rows->CurrentRow()), c.painted);
    // Drops the typed text; left pending, it could be applied to the component when the next case
    // changes the selection.
    rows->CancelEdit();
  }

  // Ctrl+Enter: the dialog, or the next value of the list applied.
  TAttrTestEditor::Attrs = paValueList;
  text->SetText("mike");
  SelectOnly({text});
  rows->SelectRow(rows->IndexOfRow("Text"));
  // The next value follows the sorted list: "mike" is second, so "zulu" comes next, and after it
  // the list starts again at "alpha".
  rows->DoubleClickAction();
  EXPECT_EQ(text->GetText(), "zulu");
  rows->DoubleClickAction();
  EXPECT_EQ(text->GetText(), "alpha");  // round to the first
  // Set without selecting again, as the live editor reads the bits at each call. With both bits
  // the dialog wins: Edit runs once and the text stays "alpha" instead of moving on to "mike".
  TAttrTestEditor::Attrs = paDialog | paValueList;
  rows->DoubleClickAction();
  EXPECT_EQ(TAttrTestEditor::Edits, 1);
  EXPECT_EQ(text->GetText(), "alpha");
}

TEST_F(PropertyRowsTest, AChangeThatRebuildsLeavesTheAppliedEditorAlive) {
  auto* text = fx->Add(fx->page, 1, 1);
  UseTestEditor(TAttrTestEditor::StaticClass());
  // Applying a value now rebuilds the rows while the old editor is still running its own call.
  // That editor must live until the call returns, although new ones have taken its place.
  TAttrTestEditor::Attrs = paRebuild;
  SelectOnly({text});
  rows->SelectRow(rows->IndexOfRow("Text"));
  const int64_t before = PropertyPanel().RebuildCount();
  rows->SetEditText("new");
  EXPECT_TRUE(rows->CommitEdit());
  EXPECT_EQ(text->GetText(), "new");
  EXPECT_GT(PropertyPanel().RebuildCount(), before);
  EXPECT_EQ(CurrentName(), "Text");
  EXPECT_EQ(rows->EditText(), "new");
}

TEST_F(PropertyRowsTest, AnEditorThatThrowsWhileRowsAreBuiltLeavesNoRows) {
  auto* text = fx->Add(fx->page, 1, 1);
  SelectOnly({text});
  ASSERT_TRUE(rows->SelectRow(rows->IndexOfRow("Text")));
  // Registered after the rows were built, so the first failure happens in the explicit rebuild
  // below, which passes the exception on to its caller.
  UseTestEditor(TBrokenTestEditor::StaticClass());
  EXPECT_THROW(rows->RebuildEditors(), Exception);
  EXPECT_EQ(rows->RowCount(), 0);
  // The update count must be back at zero even after a throw; a count left open would hold back
  // later updates.
  EXPECT_EQ(PropertyPanel().UpdateCount(), 0);
  // Through a selection change: one box, no rows, the panel still usable.
  TZefaPropertyRows::RememberedRowName() = "Text";
  // Here the exception does not reach the caller: it ends as exactly one message.
  PropertyPanel().Modified(true);
  EXPECT_EQ(messages, std::vector<std::string>{"broken value"});
  EXPECT_EQ(rows->RowCount(), 0);
  EXPECT_EQ(PropertyPanel().UpdateCount(), 0);
  // The next rebuild works again once the editor is gone.
  designer::ClearEditorRegistries();
  rows->RebuildEditors();
  EXPECT_GT(rows->RowCount(), 0);
}

TEST_F(PropertyRowsTest, HighlightingUsesAFreshInstanceOutsideTheProject) {
  auto* text = fx->Add(fx->page, 1, 1);
  SelectOnly({text});
  // The component count and the changed mark are taken before the comparison, to show that the
  // fresh instance is neither added to the page nor recorded as an edit.
  const int components = fx->page->ComponentCount();
  fx->project->ClearChanged();
  // Left differs from a fresh instance's value. Passing false reports it as changed; passing true
  // leaves it out, though the value is the same.
  const std::vector<bool> changed = rows->ChangedRows(false);
  EXPECT_TRUE(changed[static_cast<size_t>(rows->IndexOfRow("Left"))]);
  const std::vector<bool> excluded = rows->ChangedRows(true);
  EXPECT_FALSE(excluded[static_cast<size_t>(rows->IndexOfRow("Left"))]);
  EXPECT_EQ(fx->page->ComponentCount(), components);
  EXPECT_FALSE(fx->project->DataChanged);
}

TEST(PropertyRowsGeometry, SplitAndValueList) {
  // The split stays 20 from either side: in a width of 150 the range is 20 to 130. A width of 30
  // would give an upper bound of 10, below the lower one, and then 20 wins.
  EXPECT_EQ(ClampSplitPos(5, 150), 20);
  EXPECT_EQ(ClampSplitPos(400, 150), 130);
  EXPECT_EQ(ClampSplitPos(75, 150), 75);
  EXPECT_EQ(ClampSplitPos(75, 30), 20);

  struct Case {
    // The edit's left and top and the client size go in; the wanted rectangle is left, top, width,
    // height.
    int items, widest, left, top, clientW, clientH;
    TListRect want;
  };
  // Height is 14 per item plus 2, for at least one and at most eight items: 3 give 44, none 16,
  // nine 114. Width is the larger of 150 - 75 = 75 and the widest text plus 4, with 16 more beyond
  // eight items: 100 + 4 + 16 = 120. The list opens 14 below the edit's top, 17 + 14 = 31. At top
  // 300 it would end at 314 + 114 = 428, past 320, so it goes above, to 300 - 114 = 186. A width
  // of 144 in 150 moves left to 6.
  const Case cases[] = {
      {3, 40, 79, 17, 300, 400, {79, 31, 75, 44}},      // below, panel width - split
      {0, 0, 79, 17, 300, 400, {79, 31, 75, 16}},       // empty list
      {8, 40, 79, 17, 300, 400, {79, 31, 75, 114}},     // no scroll bar allowance
      {9, 100, 79, 17, 300, 400, {79, 31, 120, 114}},   // 16 more for the scroll bar
      {8, 40, 79, 300, 300, 320, {79, 186, 75, 114}},   // above the edit
      {8, 40, 79, 60, 300, 100, {79, 0, 75, 60}},       // above, cut to the edit's top
      {3, 140, 79, 17, 150, 400, {6, 31, 144, 44}},     // moved left to end inside
      {3, 300, 79, 17, 150, 400, {0, 31, 150, 44}},     // as wide as the client area
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValueListGeometry(c.items, c.widest, 150, 75, c.left, c.top, c.clientW, c.clientH), c.want)
        << c.items << " items at " << c.top;
}

}  // namespace
}  // namespace zefa
