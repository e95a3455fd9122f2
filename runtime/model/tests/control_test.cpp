// The control base: setters while reading, anchors, handles and drags, hit
// tests, mirrors, printing and clipped design painting.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/zefa_geometry.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

struct ControlTest : ::testing::Test {
  void SetUp() override {
    DefineTestClasses();
    page = Create<FakePage>(nullptr);
    page->surface = &designer;
    CurrentDesigner = &designer;
  }
  void TearDown() override { page->free(); }
  template <class T = TZefaTestBox>
  T* Make(TZefaComponent* parent, double l, double t, double w, double h, const std::string& name = "") {
    auto* c = Create<T>(page);
    if (!name.empty()) c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(TZefaRect{l, t, l + w, t + h});
    return c;
  }
  TZefaHookScope hooks;
  FakeDesigner designer;
  FakePage* page = nullptr;
};

// Sets the published properties in stored order, as the project reader does.
void ReadProps(TZefaControl* c, std::vector<std::pair<std::string, double>> values) {
  c->SetBeingRead(true);
  for (auto& [name, v] : values) SetFloatProp(c, *c->ClassType().FindProp(name), v);
  c->SetBeingRead(false);
}

}  // namespace

TEST_F(ControlTest, AnchorsFollowTheParentsWidthAndHeight) {
  struct Row {
    uint8_t anchor;
    double left, width, top, height;  // after the section grows from 4 x 2 to 5 x 3
  };
  const Row rows[] = {
      {0x00, 1, 1, 0.5, 0.5},     // Left, Top: nothing moves
      {0x11, 2, 1, 1.5, 0.5},     // Right, Bottom: moved by the growth
      {0x22, 1.5, 1, 1.0, 0.5},   // centred: half the growth
      {0x33, 1, 2, 0.5, 1.5},     // stretched
      {0x44, 1.25, 1.25, 0.75, 0.75},  // resized by 5/4 and 3/2
      {0x55, 4.0 / 3, 1, 5.0 / 6, 0.5},  // spread: (5-1)*1/(4-1), (3-0.5)*0.5/(2-0.5)
  };
  for (const Row& r : rows) {
    auto* sec = Make<TZefaTestSection>(page, 0, 0, 4, 2);
    auto* box = Make(sec, 1, 0.5, 1, 0.5);
    box->SetAnchor(r.anchor);
    sec->SetWidth(5);
    sec->SetHeight(3);
    EXPECT_NEAR(box->Left(), r.left, 1e-9) << int(r.anchor) << " " << box->Left();
    EXPECT_NEAR(box->Width(), r.width, 1e-9) << int(r.anchor);
    EXPECT_NEAR(box->Top(), r.top, 1e-9) << int(r.anchor);
    EXPECT_NEAR(box->Height(), r.height, 1e-9) << int(r.anchor);
    sec->free();
  }
  // H-Resize from a zero width does nothing.
  auto* sec = Make<TZefaTestSection>(page, 0, 0, 0, 1);
  auto* box = Make(sec, 0.5, 0, 1, 1);
  box->SetAnchor(0x04);
  sec->SetWidth(3);
  EXPECT_DOUBLE_EQ(box->Left(), 0.5);
  EXPECT_DOUBLE_EQ(box->Width(), 1);
}

TEST_F(ControlTest, StoredPositionsSurviveReadingOfAnchoredControls) {
  auto* right = Create<TZefaTestBox>(page);
  right->SetAnchor(0x01);
  ReadProps(right, {{"Height", 1}, {"Left", 2}, {"Top", 3}, {"Width", 4}});
  EXPECT_DOUBLE_EQ(right->Left(), 2);
  auto* bottom = Create<TZefaTestBox>(page);
  bottom->SetAnchor(0x10);
  ReadProps(bottom, {{"Height", 1}, {"Left", 2}, {"Top", 3}, {"Width", 4}});
  EXPECT_DOUBLE_EQ(bottom->Top(), 3);
  // Outside reading a right-anchored control keeps its right edge.
  right->SetWidth(3);
  EXPECT_DOUBLE_EQ(right->Left(), 3);
  EXPECT_DOUBLE_EQ(right->GetRight(), 6);
  // A whole rectangle (a handle drag) is taken as given, whatever the anchor.
  right->SetAnchor(0x11);
  right->SetBoundsRect(TZefaRect{1, 1, 4, 2});
  EXPECT_EQ(right->GetBoundsRect(), (TZefaRect{1, 1, 4, 2}));
}

TEST_F(ControlTest, ReferencesChangeOnlyFromTheOldNonNilObject) {
  auto* project = Create<FakeProject>(nullptr);
  ProjectManager = project;
  auto* pg = Create<FakePage>(project);
  pg->SetParent(project);
  auto* src = Create<TZefaTestBox>(pg);
  src->SetParent(pg);
  auto* dst = Create<TZefaTestBox>(pg);
  dst->SetParent(pg);
  auto* free = Create<TZefaTestBox>(pg);
  free->SetParent(pg);
  dst->SetMirror(src);
  auto* fresh = Create<TZefaTestBox>(pg);  // broadcasts (nil, fresh)
  fresh->SetParent(pg);
  EXPECT_EQ(dst->GetMirror(), src);
  EXPECT_EQ(free->GetMirror(), nullptr);
  src->free();  // broadcasts (src, nil)
  EXPECT_EQ(dst->GetMirror(), nullptr);
  ProjectManager = nullptr;
  project->free();
}

TEST_F(ControlTest, HandlesAndTheirDrags) {
  auto* box = Make(page, 1, 2, 2, 1);
  designer.log.clear();
  box->CreatePips();
  EXPECT_EQ(designer.log, (std::vector<std::string>{"create 0 -8 1,2", "create 1 -7 2,2", "create 2 -6 3,2",
                                                    "create 3 -9 1,2.5", "create 4 -9 3,2.5", "create 5 -6 1,3",
                                                    "create 6 -7 2,3", "create 7 -8 3,3"}));
  // The top-left handle of a 1 x 1 control dragged by (2, 2) flips both ways.
  auto* sq = Make(page, 0, 0, 1, 1);
  TZefaPip pip(0, sq, &designer, -8, 0, 0);
  pip.StartRect = TZefaRect{0, 0, 1, 1};
  designer.log.clear();
  sq->PipDragged(&pip, 2, 2);
  EXPECT_EQ(sq->GetBoundsRect(), (TZefaRect{1, 1, 2, 2}));
  ASSERT_FALSE(designer.log.empty());
  EXPECT_EQ(designer.log.front(), "swap 7");
  EXPECT_EQ(pip.StartRect, (TZefaRect{1, 1, 0, 0}));
  // Flip table by handle: dragging past the opposite edge in one direction.
  struct Drag {
    uint8_t index;
    double dx, dy;
    int swapTo;  // -1: no flip
  };
  const Drag drags[] = {{2, -3, 0, 0}, {4, -3, 0, 3}, {6, 0, -3, 1}, {1, 0, 3, 6}, {5, 3, -3, 2}, {7, -3, -3, 0}};
  for (const Drag& d : drags) {
    auto* c = Make(page, 0, 0, 1, 1);
    TZefaPip p(d.index, c, &designer, 0, 0, 0);
    p.StartRect = TZefaRect{0, 0, 1, 1};
    designer.log.clear();
    c->PipDragged(&p, d.dx, d.dy);
    const std::string swap = d.swapTo < 0 ? "" : "swap " + std::to_string(d.swapTo);
    EXPECT_EQ(designer.log.empty() ? "" : designer.log.front(), swap) << int(d.index);
    EXPECT_GE(c->Width(), 0);
    EXPECT_GE(c->Height(), 0);
  }
  // ResizeTo spans two points in any order.
  box->ResizeTo(TZefaPoint{3, 4}, TZefaPoint{1, 1});
  EXPECT_EQ(box->GetBoundsRect(), (TZefaRect{1, 1, 3, 4}));
}

TEST_F(ControlTest, HitTestsAndFindingControls) {
  auto* sec = Make<TZefaTestSection>(page, 1, 1, 4, 4, "Sec");
  auto* a = Make(sec, 0, 0, 2, 2, "A");
  auto* b = Make(sec, 1, 1, 2, 2, "B");
  EXPECT_TRUE(b->HitTestPoint(TZefaPoint{2, 2}));   // edges count
  EXPECT_FALSE(b->HitTestPoint(TZefaPoint{1.9, 3}));
  TZefaControl* found = nullptr;
  EXPECT_TRUE(FindControlAt(sec, found, TZefaPoint{2.5, 2.5}));
  EXPECT_EQ(found, b);  // the later child is on top
  EXPECT_TRUE(FindControlAt(sec, found, TZefaPoint{1.5, 1.5}));
  EXPECT_EQ(found, a);
  EXPECT_TRUE(FindControlAt(sec, found, TZefaPoint{4.5, 4.5}));
  EXPECT_EQ(found, sec);
  EXPECT_TRUE(a->HitTestRect(TZefaRect{2.5, 2.5, 9, 9}));
  EXPECT_FALSE(a->HitTestRect(TZefaRect{3, 3, 9, 9}));  // touching is not overlapping
  b->SetVisible(false);
  EXPECT_FALSE(b->HitTestPoint(TZefaPoint{2.5, 2.5}));
  TZefaComponent* container = nullptr;
  EXPECT_TRUE(FindContainerAt(page, container, TZefaPoint{2.5, 2.5}, TZefaTestBox::StaticClass()));
  EXPECT_EQ(container, sec);
  sec->SetLocked(true);
  container = nullptr;
  EXPECT_TRUE(FindContainerAt(page, container, TZefaPoint{2.5, 2.5}, TZefaTestBox::StaticClass()));
  EXPECT_EQ(container, page);
}

TEST_F(ControlTest, MirrorsCopyPropertiesButNotPositionLocksOrEvents) {
  auto* src = Make(page, 1, 1, 2, 3, "Src");
  src->color = clRed;
  src->SetTag(5);
  src->SetLocked(true);
  src->SetOnBeforePrint(Create<TZefaSimpleEvent>());
  auto* dst = Make(page, 4, 4, 1, 1, "Dst");
  dst->SetMirror(src);
  EXPECT_EQ(dst->GetMirror(), src);
  EXPECT_EQ(dst->color, clRed);
  EXPECT_EQ(dst->GetTag(), 5);
  EXPECT_DOUBLE_EQ(dst->Width(), 2);
  EXPECT_DOUBLE_EQ(dst->Left(), 4);
  EXPECT_FALSE(dst->GetLocked());
  EXPECT_EQ(dst->GetOnBeforePrint(), nullptr);
  // A change of the mirrored control reaches the mirror.
  src->SetHeight(5);
  EXPECT_DOUBLE_EQ(dst->Height(), 5);
  // Unrelated classes, the control itself and cycles are refused.
  auto* sec = Make<TZefaTestSection>(page, 0, 0, 1, 1);
  dst->SetMirror(nullptr);
  auto* text = Make<TZefaTestText>(page, 0, 0, 1, 1);
  text->SetMirror(sec);
  EXPECT_EQ(text->GetMirror(), nullptr);
  text->SetMirror(src);  // a descendant may mirror its ancestor class
  EXPECT_EQ(text->GetMirror(), src);
  src->SetMirror(src);
  EXPECT_EQ(src->GetMirror(), nullptr);
  src->SetMirror(text);  // text already mirrors src
  EXPECT_EQ(src->GetMirror(), nullptr);
  auto* third = Make(page, 0, 0, 1, 1);
  third->SetMirror(text);
  src->SetMirror(third);  // src <- text <- third <- src
  EXPECT_EQ(src->GetMirror(), nullptr);
  // A section may not mirror a section it lies in: printing it would print
  // itself again without end.
  auto* outer = Make<TZefaTestSection>(page, 0, 0, 4, 4);
  auto* inner = Make<TZefaTestSection>(outer, 0, 0, 2, 2);
  auto* innermost = Make<TZefaTestSection>(inner, 0, 0, 1, 1);
  innermost->SetMirror(outer);
  EXPECT_EQ(innermost->GetMirror(), nullptr);
  auto* side = Make<TZefaTestSection>(page, 5, 0, 1, 1);
  side->SetMirror(inner);  // fine: side lies outside inner
  EXPECT_EQ(side->GetMirror(), inner);
  innermost->SetMirror(side);  // side prints inner's children, innermost among them
  EXPECT_EQ(innermost->GetMirror(), nullptr);
  outer->SetMirror(side);  // outer prints inner's children: no way back to outer
  EXPECT_EQ(outer->GetMirror(), side);
  page->PrintAll(nullptr);
  // Nor may a move make such a loop afterwards.
  EXPECT_THROW(side->SetParent(innermost), EZefaClass);
  EXPECT_THROW(outer->SetParent(innermost), EZefaClass);
  EXPECT_EQ(side->Parent(), page);
  EXPECT_EQ(outer->Parent(), page);
  try {
    src->AssignTo(sec);
    ADD_FAILURE() << "assigned to an unrelated class";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TZefaTestBox to a TZefaTestSection");
  }
}

TEST_F(ControlTest, PrintingResolvesDisplayOnAndPrintsMirroredChildrenInPlace) {
  std::vector<std::string> log;
  auto* report = Create<RecordingReport>(nullptr);
  auto* sec = Make<TZefaTestSection>(page, 1, 1, 3, 3, "Sec");
  sec->SetDisplayOn(doPreviewOnly);
  auto* box = Make(sec, 0.5, 0.5, 1, 1, "Box");
  box->printLog = &log;
  auto* copy = Make<TZefaTestSection>(page, 1, 5, 3, 3, "Copy");
  copy->SetMirror(sec);
  page->PrintAll(report);
  EXPECT_EQ(box->GetDisplayOn(), doPreviewOnly);
  EXPECT_EQ(copy->GetDisplayOn(), doPreviewOnly);  // copied from the mirrored section
  EXPECT_EQ(report->allowed, (std::vector<std::string>{"preview", "preview", "preview", "preview"}));
  // The mirrored section's child printed in its own place, then in the copy's.
  EXPECT_EQ(log, (std::vector<std::string>{"Box@1.5,1.5", "Box@1.5,5.5"}));
  EXPECT_DOUBLE_EQ(sec->MirrorOffsetY(), 0);
  // A top-level control with doParent prints everywhere.
  auto* loose = Make(page, 0, 0, 1, 1, "Loose");
  report->allowed.clear();
  loose->PrintAll(report);
  EXPECT_EQ(loose->GetDisplayOn(), doAll);
  EXPECT_EQ(report->allowed, std::vector<std::string>{"all"});
  report->free();
}

// An inherited DisplayOn follows the parent's setting as it is at each
// print, and the parent the control is in at that moment.
TEST_F(ControlTest, AnInheritedDisplayOnFollowsTheParentAtEachPrint) {
  auto* report = Create<RecordingReport>(nullptr);
  auto* first = Make<TZefaTestSection>(page, 0, 0, 4, 4, "First");
  auto* second = Make<TZefaTestSection>(page, 5, 0, 4, 4, "Second");
  second->SetDisplayOn(doPreviewOnly);
  auto* box = Make(first, 0, 0, 1, 1, "Box");
  struct Step {
    std::function<void()> change;
    TDisplayOn resolved;
    std::vector<std::string> allowed;
  };
  const Step steps[] = {
      // The parent's own setting is inherited and not worked out: the box's stays so.
      {[] {}, doParent, {}},
      {[&] { first->SetDisplayOn(doPrinterOnly); }, doPrinterOnly, {"printer"}},
      {[&] { box->SetParent(second); }, doPreviewOnly, {"preview"}},
      {[&] { second->SetDisplayOn(doAll); }, doAll, {"all"}},
      {[&] { box->SetParent(page); }, doAll, {"all"}},
      {[&] { box->SetParent(first); }, doPrinterOnly, {"printer"}},
  };
  for (const Step& step : steps) {
    step.change();
    box->SetDisplayOn(doParent);
    report->allowed.clear();
    box->PrintAll(report);
    EXPECT_EQ(box->GetDisplayOn(), step.resolved);
    EXPECT_EQ(report->allowed, step.allowed);
  }
  report->free();
}

TEST_F(ControlTest, InsideAContinuedBandOnlyVerticallyStretchedControlsPrint) {
  auto* band = Make<TZefaTestSection>(page, 0, 0, 4, 4);
  auto* fixed = Make(band, 0, 0, 1, 1);
  auto* stretched = Make(band, 0, 1, 1, 1);
  stretched->SetAnchor(0x30);
  ContinuedBand = band;
  EXPECT_FALSE(fixed->IsPrintable());
  EXPECT_TRUE(stretched->IsPrintable());
  EXPECT_TRUE(band->IsPrintable());
  ContinuedBand = nullptr;
  EXPECT_TRUE(fixed->IsPrintable());
}

TEST_F(ControlTest, DesignedAndPrintedCopiesAreRestoredAfterAPass) {
  auto* sec = Make<TZefaTestSection>(page, 1, 1, 3, 2);
  auto* box = Make(sec, 0.5, 0.5, 1, 1);
  box->SetAnchor(0x30);
  page->SaveDesigned();
  sec->SetHeight(4);  // grows while printing
  EXPECT_DOUBLE_EQ(box->Height(), 3);
  page->SavePrinted();
  EXPECT_DOUBLE_EQ(box->AdjHeight(), 3);
  EXPECT_DOUBLE_EQ(sec->ChildrenBottom(), 4);
  box->SetHeight(5);
  EXPECT_DOUBLE_EQ(sec->ChildrenBottom(), 6);  // 5 + (4 - 3)
  page->RestorePrinted();
  EXPECT_DOUBLE_EQ(box->Height(), 3);
  page->RestoreDesigned();
  EXPECT_DOUBLE_EQ(sec->Height(), 2);
  EXPECT_DOUBLE_EQ(box->Height(), 1);
  EXPECT_DOUBLE_EQ(box->DesignedTop(), 0.5);
}

TEST_F(ControlTest, FreeingAMirroredControlLeavesNoDanglingMirror) {
  auto* src = Make(page, 0, 0, 1, 1);
  auto* dst = Make(page, 2, 2, 1, 1);
  dst->SetMirror(src);
  src->free();
  EXPECT_EQ(dst->GetMirror(), nullptr);
  auto* other = Make(page, 0, 0, 1, 1);
  other->SetMirror(dst);
  dst->free();  // the mirrored control's list forgets it
  EXPECT_EQ(other->GetMirror(), nullptr);
}

TEST_F(ControlTest, DesignPaintingIsClippedAndSkipsInvisibleControls) {
  struct Painted : TZefaTestBox {
    using TZefaTestBox::TZefaTestBox;
    std::vector<std::string>* log = nullptr;
    void PaintDesignFront(TCanvas&) override { log->push_back(Name()); }
  };
  std::vector<std::string> log;
  auto* sec = Make<TZefaTestSection>(page, 1, 1, 0.5, 0.5);
  // A control that keeps no children refuses one and is not its parent.
  auto* lone = Make(page, 0, 0, 1, 1);
  EXPECT_THROW(Make<TZefaTestSection>(lone, 0, 0, 1, 1), EZefaClass);
  auto* inner = Create<Painted>(page);
  inner->SetName("Inner");
  inner->log = &log;
  inner->SetParent(sec);
  ClipCanvas canvas;
  sec->PaintDesign(canvas);
  EXPECT_EQ(log, std::vector<std::string>{"Inner"});
  // Page (1, 1)-(1.5, 1.5) at 100 pixels per inch from 10; one pixel further.
  EXPECT_EQ(canvas.clipLog, (std::vector<std::string>{"clip 110,110,161,161", "restore"}));
  log.clear();
  sec->SetVisible(false);
  sec->PaintDesign(canvas);
  EXPECT_TRUE(log.empty());
}
