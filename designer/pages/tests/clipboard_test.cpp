// The selection's clipboard, delete and undo: paste targets and renaming,
// refused parents, copies that must leave the clipboard alone, undo where
// the page has gone, and hostile clipboard blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/pages/component_clipboard.h"
#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
#include "runtime/model/bands.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_control.h"

using namespace zefa;
using namespace zefa::testing;

namespace {

// Counts message boxes and answers Yes.
struct CountingServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int) override {
    texts.push_back(text);
    return platform::mrYes;
  }
  std::vector<std::string> texts;
};

// Builds a section on the page with two texts in it. Add names them Text1 and Text2, and the tests
// below rely on those names.
struct ClipFixture : PageFixture {
  ClipFixture() {
    auto s = std::make_unique<CountingServices>();
    // The raw pointer is taken before ownership moves to InstallServices, and stays usable until
    // the destructor puts the old services back.
    services = s.get();
    old = platform::InstallServices(std::move(s));
    CurrentDesigner = canvas.get();
    section = Add<TZefaSection>(page, 0.5, 0.5, 6, 4);
    a = Add(section, 1, 1);
    b = Add(section, 1, 2);
  }
  // Runs before the base destructor, so the old services are installed again when the canvas and
  // the project go.
  ~ClipFixture() { platform::InstallServices(std::move(old)); }
  CountingServices* services;
  std::unique_ptr<platform::UiServices> old;
  TZefaSection* section;
  TZefaText* a;
  TZefaText* b;
};

// Returns copies of the names in selection order, so a list taken before a paste can be compared
// with one taken after it.
std::vector<std::string> SelectedNames() {
  std::vector<std::string> names;
  for (int i = 0; i < PropertyPanel().SelectionCount(); ++i) names.push_back(PropertyPanel().Selection(i)->Name());
  return names;
}

}  // namespace

TEST(Clipboard, PasteTargetsAndRenaming) {
  ClipFixture f;
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.Select(f.a);
  panel.Select(f.b);
  panel.CopySelection();
  const std::vector<uint8_t> block = ClipboardComponentBlock();
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block[0], 2);  // the count of records
  // Two selected: into the first one's parent, renamed, and selected.
  panel.PasteSelection();
  EXPECT_EQ(SelectedNames().size(), 2u);
  for (int i = 0; i < panel.SelectionCount(); ++i) {
    EXPECT_EQ(panel.Selection(i)->Parent(), f.section);
    // The originals are still in the section and keep their names, so neither copy may come back
    // as Text1 or Text2.
    EXPECT_NE(panel.Selection(i)->Name(), "Text1");
    EXPECT_NE(panel.Selection(i)->Name(), "Text2");
  }
  const std::vector<std::string> first = SelectedNames();
  // Again: new names again.
  panel.PasteSelection();
  const std::vector<std::string> second = SelectedNames();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second[0], first[0]);
  // Two originals and two copies from each of the two pastes make 6. The paste into the selected
  // section below brings this to 8.
  EXPECT_EQ(f.section->ChildCount(), 6);
  // One container selected: into it. Nothing selected: onto the page.
  panel.ClearSelection();
  panel.Select(f.section);
  panel.PasteSelection();
  EXPECT_EQ(f.section->ChildCount(), 8);
  panel.ClearSelection();
  // The page already holds the section, so the test compares with a count taken just before the
  // paste.
  const int onPage = f.page->ChildCount();
  panel.PasteSelection();
  EXPECT_EQ(f.page->ChildCount(), onPage + 2);
  EXPECT_TRUE(f.project->DataChanged);
  EXPECT_TRUE(f.services->texts.empty());
}

TEST(Clipboard, CopyOfAComponentOffThePageLeavesTheClipboard) {
  ClipFixture f;
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.Select(f.a);
  panel.CopySelection();
  const std::vector<uint8_t> before = ClipboardComponentBlock();
  panel.ClearSelection();
  // The report is not a component on the page. One such entry stops the whole copy: b could be
  // copied alone, but the block must still be the one made from a.
  panel.Select(f.report);
  panel.Select(f.b);
  panel.CopySelection();
  EXPECT_EQ(ClipboardComponentBlock(), before);
}

TEST(Clipboard, DeleteKeepsLockedAndUndoRestoresWithChildren) {
  ClipFixture f;
  TZefaPropertyPanel& panel = PropertyPanel();
  auto* inner = f.Add<TZefaSection>(f.page, 7, 7, 1, 1);
  auto* child = f.Add(inner, 0.1, 0.1);
  child->SetName("Child");
  inner->SetName("Inner");
  // The locked text is selected together with an unlocked section, which shows that the lock holds
  // back only its own component and not the whole delete.
  f.a->SetLocked(true);
  panel.Select(f.a);
  panel.Select(inner);
  panel.DeleteSelection();
  EXPECT_EQ(panel.SelectionCount(), 0);
  EXPECT_EQ(f.a->Parent(), f.section);  // locked: kept
  // From here on the test looks up the section and its child by name, because inner and child may
  // point to freed objects after the delete.
  EXPECT_EQ(f.page->FindComponent("Inner"), nullptr);
  EXPECT_EQ(f.page->FindComponent("Child"), nullptr);
  ASSERT_TRUE(panel.CanUndoDelete());
  panel.UndoDelete();
  // One undo uses up the buffer, so the second UndoDelete further down must change nothing.
  EXPECT_FALSE(panel.CanUndoDelete());
  auto* back = dynamic_cast<TZefaSection*>(f.page->FindComponent("Inner"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Parent(), f.page);
  EXPECT_EQ(back->ChildCount(), 1);
  EXPECT_TRUE(panel.IsSelected(back));
  // The child returns inside its section but is not selected itself; only the deleted top
  // component is.
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Inner"});
  // Without a buffer nothing happens.
  panel.UndoDelete();
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Inner"});
}

TEST(Clipboard, UndoAfterItsParentWasFreedSkips) {
  ClipFixture f;
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.Select(f.b);
  panel.DeleteSelection();
  // The delete has already taken b off the page, so this removes the parent that the undo would
  // put it back into. f.section must not be used after this line.
  f.section->free();
  panel.UndoDelete();
  EXPECT_EQ(panel.SelectionCount(), 0);
  EXPECT_EQ(f.page->FindComponent("Text2"), nullptr);
}

TEST(Clipboard, HostileBlocksEndWithAtMostTwoBoxes) {
  ClipFixture f;
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.Select(f.a);
  panel.CopySelection();
  const std::vector<uint8_t> good = ClipboardComponentBlock();
  // One record of a class nobody registered.
  // Written as text, then copied: GCC 12 warns falsely at -O3 on a byte
  // vector's insert after its first two bytes.
  const std::string cls = "TNoSuch";
  // The length is given because the second byte is zero; without it the string would end after the
  // first byte.
  std::string record("\x01\x00", 2);
  record += static_cast<char>(cls.size());
  record += cls;
  // The hex escape ends before the X, which is no hex digit, so this adds two bytes. The block is
  // 2 + 1 + 7 + 2 = 12 bytes long.
  record += "\x01X";
  std::vector<uint8_t> unknown(record.begin(), record.end());
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> hugeCount = good;
  hugeCount.erase(hugeCount.begin());
  // The intact record of a still follows the inflated count, which is why this case allows one
  // pasted component.
  hugeCount.insert(hugeCount.begin(), {0xFF, 0xFF, 0xFF, 0xFF});  // 2^29 - 1 records
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    // Both limits are upper bounds, since the loop checks them with EXPECT_LE. Only a limit of 0
    // fixes the result.
    size_t maxBoxes;
    int pasted;  // at most
  } cases[] = {
      {"truncated", truncated, 1, 1},
      {"count far beyond the bytes", hugeCount, 0, 1},
      {"unknown class", unknown, 2, 0},
      {"only a count", {5}, 1, 0},
  };
  for (const Case& k : cases) {
    f.services->texts.clear();
    SetClipboardComponentBlock(k.block);
    // With nothing selected the paste goes to the page, whose components are counted before and
    // after.
    panel.ClearSelection();
    const int before = f.page->ComponentCount();
    Guarded([&] { panel.PasteSelection(); });
    EXPECT_LE(f.services->texts.size(), k.maxBoxes) << k.name;
    EXPECT_LE(f.page->ComponentCount() - before, k.pasted) << k.name;
    // The panel is shared by all cases, so an update left open by a failed paste would carry over
    // into the next one.
    EXPECT_EQ(panel.UpdateCount(), 0) << k.name;
  }
}
