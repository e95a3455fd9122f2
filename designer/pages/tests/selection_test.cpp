// The one selection: batching, the redraw when a second control joins,
// top-level components, navigation and the style setters and getters.
#include <gtest/gtest.h>

#include "designer/pages/tests/page_fixture.h"
#include "runtime/model/zefa_control.h"
#include "testing/null_designer.h"

using namespace zefa;
using namespace zefa::testing;

namespace {
// Counts the redraws the selection asks of the current surface.
struct CountingSurface : zefa::testing::TNullDesigner {
  // The redraw counts that the tests read come from the base class; this only marks the surface as
  // allocated when it is made.
  CountingSurface() { Allocated = true; }
};
}  // namespace

TEST(Selection, BatchesRebuildOnceAndTheSecondSelectRedraws) {
  PageFixture f;
  auto* section = f.Add<TZefaSection>(f.page, 0.5, 0.5, 5, 5);
  auto* a = f.Add(section, 1, 1);
  auto* b = f.Add(section, 1, 2);
  auto* c = f.Add(f.page, 1, 7);
  TZefaPropertyPanel& panel = PropertyPanel();
  CountingSurface surface;
  CurrentDesigner = &surface;
  panel.Select(a);
  EXPECT_EQ(surface.invalidates, 0);
  // Going from one selected control to two asks for a redraw; a third joining two asks for none,
  // so the count stays at 1 after c.
  panel.Select(b);
  EXPECT_EQ(surface.invalidates, 1);
  panel.Select(c);
  EXPECT_EQ(surface.invalidates, 1);
  // Three down to two redraws nothing and two down to one does, so these two calls together add
  // one redraw.
  panel.Deselect(c);
  panel.Deselect(b);
  EXPECT_EQ(surface.invalidates, 2);  // one left: its handles change colour
  panel.ClearSelection();
  // The selects above have already counted, so only the difference tells what SelectChildren
  // costs: one rebuild for two children, not one per child.
  const int64_t before = panel.RebuildCount();
  panel.SelectChildren(section);
  EXPECT_EQ(panel.RebuildCount() - before, 1);
  EXPECT_EQ(panel.SelectionCount(), 2);
  // The section joins its own children a and b, so three are selected, but a and b lie inside a
  // selected parent and only the section is top-level.
  panel.Select(section);
  EXPECT_EQ(panel.TopLevelSelection(), std::vector<TZefaComponent*>{section});
  // The surface is a local of this test, so the global pointer must let go of it before the test
  // returns.
  CurrentDesigner = nullptr;
}

TEST(Selection, NavigationWrapsAmongSiblings) {
  PageFixture f;
  auto* a = f.Add(f.page, 1, 1);
  auto* b = f.Add(f.page, 1, 2);
  auto* c = f.Add(f.page, 1, 3);
  TZefaPropertyPanel& panel = PropertyPanel();
  EXPECT_EQ(panel.NextSibling(), nullptr);
  panel.Select(c);
  // c is the last of three, so the next one wraps round to a. The calls only answer and leave the
  // selection at c; had this one moved it to a, PrevSibling would not give b.
  EXPECT_EQ(panel.NextSibling(), a);
  EXPECT_EQ(panel.PrevSibling(), b);
  EXPECT_EQ(panel.SelectedParent(), f.page);
  // c has no children, and then the answer is the selected control itself rather than null.
  EXPECT_EQ(panel.FirstChild(), c);
}

TEST(Selection, StyleSettersSkipLockedAndGettersReadTheFirst) {
  PageFixture f;
  auto* a = f.Add(f.page, 1, 1);
  auto* locked = f.Add(f.page, 1, 2);
  auto* mirror = f.Add(f.page, 1, 3);
  locked->SetLocked(true);
  mirror->SetMirror(a);
  TZefaPropertyPanel& panel = PropertyPanel();
  // Nothing selected: the "no value" answers.
  EXPECT_EQ(panel.GetColor(), clNone);
  EXPECT_EQ(panel.GetFillColor(), clNone);
  EXPECT_EQ(panel.GetFillStyle(), 8);
  EXPECT_EQ(panel.GetLineWidth(), -1.0);
  EXPECT_EQ(panel.GetLineWidthType(), wtPixels);
  EXPECT_EQ(panel.GetLineStyle(), psSolid);
  EXPECT_EQ(panel.GetFontJustify(), pjLeft);
  EXPECT_EQ(panel.GetFont(), nullptr);
  // Adding and locking controls may have set the flag already, so it is cleared to tie the check
  // below to SetColor alone.
  f.project->ClearChanged();
  panel.SetColor(clRed);
  EXPECT_TRUE(f.project->DataChanged);  // even with nothing to change
  int modified = 0;
  // The handler holds a reference to a local, so it has to be taken off the panel before the test
  // ends.
  panel.OnModified = [&] { ++modified; };
  panel.Select(a);
  panel.Select(locked);
  // Only a and locked are selected. The mirror changes because it follows a, and locked keeps its
  // value although it is selected.
  panel.SetFontJustify(pjRight);
  EXPECT_EQ(modified, 1);  // once for the whole change
  EXPECT_EQ(a->GetFontJustify(), pjRight);
  EXPECT_EQ(mirror->GetFontJustify(), pjRight);  // reflected
  EXPECT_EQ(locked->GetFontJustify(), pjLeft);
  EXPECT_EQ(panel.GetFontJustify(), pjRight);
  // The handler is told even when the argument is false, which brings the count from 1 to 2.
  panel.Modified(false);
  EXPECT_EQ(modified, 2);
  panel.OnModified = nullptr;
}

TEST(Selection, CanSetParentAndSelectClass) {
  PageFixture f;
  auto* outer = f.Add<TZefaSection>(f.page, 0.5, 0.5, 5, 5);
  auto* inner = f.Add<TZefaSection>(outer, 0.5, 0.5, 2, 2);
  auto* text = f.Add(inner, 0.1, 0.1);
  auto* other = f.Add(f.page, 1, 7);
  struct Case {
    TZefaComponent* item;
    TZefaComponent* parent;
    bool can;
  } cases[] = {
      {text, outer, true},
      {text, f.page, true},
      {outer, outer, false},   // itself
      {outer, inner, false},   // into its own child
      {inner, f.page, true},
      {text, other, false},    // a text holds no children
  };
  for (const Case& k : cases) EXPECT_EQ(CanSetParent(k.item, k.parent), k.can) << k.item->Name() << " -> " << k.parent->Name();
  // One text lies two sections deep and the other straight on the page, so a count of 2 shows that
  // the search goes down through nested sections.
  PropertyPanel().SelectClass(f.page, TZefaText::StaticClass());
  EXPECT_EQ(PropertyPanel().SelectionCount(), 2);  // the texts, not the sections
}

TEST(Selection, AlignSpaceSizeAndNudge) {
  // R at (1, 1) 1 x 0.5; B at (2.5, 2) 2 x 0.25; C at (6, 4) 0.5 x 0.3, locked in the third row.
  struct Case {
    // The number passed to AlignSelection. 1 lines up left edges with R's, 2 the centres and 3 the
    // right edges. In row 2 R's centre is 1.5, so B, 2 wide, goes to 0.5 and C, 0.5 wide, to 1.25.
    // In row 3 R's right edge is 2, so B goes to 0.
    int op;
    double bLeft, bTop, bWidth;
    bool cLocked;
    double cLeft;
  } cases[] = {
      {1, 1, 2, 2, false, 1},
      {2, 0.5, 2, 2, false, 1.25},
      {3, 0, 2, 2, true, 6},          // locked: stays
      {5, 3, 2, 2, false, 6},          // 1 + 1 + gap (6.5 - 1 - 3.5) / 2 = 1
      {17, 2.49, 2, 2, false, 5.99},   // nudges of 0.01 at any zoom
      {22, 2.5, 2, 2.01, false, 6},
      {25, 2.5, 2, 2, false, 6},       // no such operation
  };
  for (const Case& k : cases) {
    // Each row starts from a fresh page, since the operation before it has moved or resized the
    // controls.
    PageFixture f;
    auto* r = f.Add(f.page, 1, 1, 1, 0.5);
    auto* b = f.Add(f.page, 2.5, 2, 2, 0.25);
    auto* c = f.Add(f.page, 6, 4, 0.5, 0.3);
    c->SetLocked(k.cLocked);
    for (auto* x : {r, b, c}) PropertyPanel().Select(x);
    f.project->ClearChanged();
    PropertyPanel().AlignSelection(k.op);
    EXPECT_NEAR(b->GetLeft(), k.bLeft, 1e-9) << k.op;
    EXPECT_NEAR(b->GetTop(), k.bTop, 1e-9) << k.op;
    EXPECT_NEAR(b->GetWidth(), k.bWidth, 1e-9) << k.op;
    EXPECT_NEAR(c->GetLeft(), k.cLeft, 1e-9) << k.op;
    // The unknown operation 25 must leave the project unchanged, while a locked control in the
    // selection does not keep the others from marking it changed.
    EXPECT_EQ(f.project->DataChanged, k.op != 25) << k.op;
  }
}

TEST(Selection, TreeStateImagesFollowTheSelectionAndAFreedComponentLeavesIt) {
  PageFixture f;
  auto* shown = f.Add(f.page, 1, 1);
  auto* hidden = f.Add(f.page, 1, 2);
  hidden->SetVisible(false);
  std::vector<std::pair<TZefaComponent*, int>> states;
  // The callback writes to a local list, so it is reset below before that list goes away.
  NodeStateImageProc = [&](TZefaComponent* c, int s) { states.emplace_back(c, s); };
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.Select(shown);
  panel.Select(hidden);
  panel.Select(hidden);  // already selected: nothing
  panel.Deselect(shown);
  panel.Deselect(hidden);
  // A visible control shows 2 when selected and 1 when not, a hidden one 4 and 3. The repeated
  // Select adds no fifth entry.
  EXPECT_EQ(states, (std::vector<std::pair<TZefaComponent*, int>>{{shown, 2}, {hidden, 4}, {shown, 1}, {hidden, 3}}));
  NodeStateImageProc = nullptr;
  // Freed from elsewhere while selected: the selection lets go of it.
  panel.Select(shown);
  panel.Select(hidden);
  panel.Forget(shown);
  EXPECT_EQ(panel.SelectionCount(), 1);
  // hidden was second in the selection and moves up to index 0 once shown is gone.
  EXPECT_EQ(panel.Selection(0), hidden);
  panel.ClearSelection();
}
