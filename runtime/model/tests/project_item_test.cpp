// Containers, project items, pages, events, fonts and selection handles.
#include <gtest/gtest.h>

#include <map>

#include "platform/recording_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/tests/stream_fakes.h"
#include "runtime/model/zefa_geometry.h"
#include "runtime/model/zefa_module.h"
#include "runtime/output/output_enums.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

// A module whose image is its name; Execute runs a handler given by the test.
struct ItemFakeModule : TZefaModule {
  // Script variables live in plain maps. Setting a name creates it, while reading a name that was
  // not set throws std::out_of_range through at(), so a test fails if an event reads back a
  // variable it did not pass in.
  std::map<std::string, std::string> strings;
  std::map<std::string, double> floats;
  std::vector<int32_t> runs;
  std::function<void(ItemFakeModule&)> onExecute;
  void ResolveModuleRefs() override {}
  // The raw characters are written with no length in front, so the length that shows up in the
  // page's stream has to come from the caller.
  void SaveToStream(TStream& S) override { S.WriteBuffer(ModuleName.data(), static_cast<int64_t>(ModuleName.size())); }
  void Execute(int32_t Position) override {
    // The position is recorded before the handler runs, so a run is counted even when no handler
    // is set.
    runs.push_back(Position);
    if (onExecute) onExecute(*this);
  }
  void SetStringVar(const std::string& N, const std::string& V) override { strings[N] = V; }
  std::string GetStringVar(const std::string& N) override { return strings.at(N); }
  void SetPointerVar(const std::string&, TObject*) override {}
  TObject* GetPointerVar(const std::string&) override { return nullptr; }
  void SetFloatVar(const std::string& N, double V) override { floats[N] = V; }
  double GetFloatVar(const std::string& N) override { return floats.at(N); }
  void UsedModuleFreed(TZefaModule*, TZefaModule*) override {}
};

// Each test gets a fresh project holding one page named Page1. Objects created with the project or
// the page as owner are not freed by the tests; those made without an owner are freed by hand
// where they are used.
class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both class definition calls come before the first StaticClass().Create, which the rest of
    // the setup relies on.
    DefineTestClasses();
    DefineStreamTestClasses();
    project = Create<RefProject>(nullptr);
    project->SetName("Project");
    page = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
    page->SetParent(project);
    page->SetName("Page1");
  }
  void TearDown() override { project->free(); }

  // Takes a position and a size and turns them into edges: L = 7 and W = 1 give a box from 7 to 8.
  // The page is both owner and parent, so the box shows up among its children.
  TZefaTestBox* Box(const std::string& Name, double L, double T, double W, double H, TZefaAnchor A = 0) {
    auto* b = static_cast<TZefaTestBox*>(TZefaTestBox::StaticClass().Create(page));
    b->SetParent(page);
    b->SetName(Name);
    b->SetBoundsRect(TZefaRect{L, T, L + W, T + H});
    b->SetAnchor(A);
    return b;
  }

  RefProject* project;
  TZefaPage* page;
};

TEST_F(ItemTest, PageStartsFromTheSettingsAndIsGlobalUnderTheProject) {
  EXPECT_TRUE(page->IsGlobal());
  EXPECT_EQ(page->PageComponent(), page);
  // Compared with the global settings instead of fixed numbers, so the test holds whatever the
  // defaults are.
  EXPECT_EQ(page->GetPageWidth(), PaperWidth);
  EXPECT_EQ(page->GetPaperSize(), PaperSize);
  EXPECT_EQ(page->GetBin(), -1);
  EXPECT_EQ(page->GetOrientation(), poDefault);
  EXPECT_EQ(page->GetGridLines(), GridLines);
}

TEST_F(ItemTest, PaperSizesFollowTheTableAndTheOrientation) {
  const TPaperSizeName* a4 = FindPaperSize(9);
  ASSERT_TRUE(a4);
  page->SetOrientation(poPortrait);
  page->SetPaperSize(9);
  EXPECT_EQ(page->GetPageWidth(), a4->Width);
  EXPECT_EQ(page->GetPageHeight(), a4->Height);
  // Going to size 1 first makes the later 9 a real change, made while landscape is already in
  // force. The table's width must then land in the page height and the other way round.
  page->SetPaperSize(1);
  page->SetOrientation(poLandScape);
  page->SetPaperSize(9);
  EXPECT_EQ(page->GetPageHeight(), a4->Width);
  EXPECT_EQ(page->GetPageWidth(), a4->Height);
  // A number not in the table is kept without changing the size.
  const double w = page->GetPageWidth();
  page->SetPaperSize(9999);
  EXPECT_EQ(page->GetPaperSize(), 9999);
  EXPECT_EQ(page->GetPageWidth(), w);
}

TEST_F(ItemTest, PageWidthAndHeightTakeOnlyPositiveValuesAndMakeThePaperCustom) {
  // Starting from a table size lets the loop show that a refused value leaves the paper number
  // alone as well as the width.
  page->SetPaperSize(9);
  const double w = page->GetPageWidth();
  for (double bad : {0.0, -1.0}) {
    page->SetPageWidth(bad);
    page->SetPageHeight(bad);
    EXPECT_EQ(page->GetPageWidth(), w);
    EXPECT_EQ(page->GetPaperSize(), 9);
  }
  // The width assigned is the one the page already has, so the paper number is what changes:
  // setting a positive width makes the paper custom even when the size stays the same.
  page->SetPageWidth(w);
  EXPECT_EQ(page->GetPaperSize(), kCustomPaperSize);
}

TEST_F(ItemTest, OrientationSwapsOnlyToOrFromLandscapeAndMovesAnchoredChildren) {
  page->SetPageWidth(8.5);
  page->SetPageHeight(11);
  TZefaTestBox* right = Box("Right", 7, 1, 1, 1, 0x01);  // right-anchored
  // Default to portrait is not a swap, so the width stays 8.5.
  page->SetOrientation(poPortrait);
  EXPECT_EQ(page->GetPageWidth(), 8.5);
  page->SetOrientation(poLandScape);
  EXPECT_EQ(page->GetPageWidth(), 11);
  EXPECT_EQ(page->GetPageHeight(), 8.5);
  // The page grows from 8.5 to 11, which is 2.5 wider, and the right-anchored box moves by the
  // same amount: 7 + 2.5 = 9.5. Its gap of 0.5 to the right edge is kept, and going back to the
  // default orientation undoes the move.
  EXPECT_DOUBLE_EQ(right->GetLeft(), 9.5);
  page->SetOrientation(poDefault);
  EXPECT_EQ(page->GetPageWidth(), 8.5);
  EXPECT_DOUBLE_EQ(right->GetLeft(), 7);
}

TEST_F(ItemTest, ParametersLoseTheirAngleBracketsAndFullNameFollowsTheName) {
  TStringList* lines = Create<TStringList>();
  lines->Add("a<b>");
  lines->Add("plain");
  page->SetParameters(lines);
  page->SetPIVars(lines);
  // Each bracket becomes one underscore, so the text keeps its length. The same list given to
  // SetPIVars below keeps its brackets.
  EXPECT_EQ(page->Parameters()->Get(0), "a_b_");
  EXPECT_EQ(page->Parameters()->Get(1), "plain");
  EXPECT_EQ(page->PIVars()->Get(0), "a<b>");
  lines->free();

  // A full name equal to the name follows a rename. Once it differs, as with "Title page" below, a
  // rename leaves it alone.
  page->SetFullName("Page1");
  page->SetName("Cover");
  EXPECT_EQ(page->GetFullName(), "Cover");
  page->SetFullName("Title page");
  page->SetName("Front");
  EXPECT_EQ(page->GetFullName(), "Title page");
}

TEST_F(ItemTest, CompileNeededReachesChildItemsAndOpenCloseTellTheDesigner) {
  // The project is the owner and the page is the parent, so the flag has to reach this item
  // through the parent link. Setting it passes down to the child; clearing it does not.
  auto* sub = static_cast<TZefaDataObject*>(TZefaDataObject::StaticClass().Create(project));
  sub->SetParent(page);
  page->SetCompileNeeded(true);
  EXPECT_TRUE(sub->GetCompileNeeded());
  page->SetCompileNeeded(false);
  EXPECT_TRUE(sub->GetCompileNeeded());

  TZefaHookScope hooks;
  std::vector<std::string> log;
  OpenProjectItemProc = [&](TZefaComponent* c, bool open) { log.push_back(c->Name() + (open ? " open" : " close")); };
  page->Open();
  // The page is already open here, so this adds nothing to the log, and neither does the second
  // Close.
  page->SetActive(true);
  page->Close();
  page->Close();
  EXPECT_EQ(log, (std::vector<std::string>{"Page1 open", "Page1 close"}));
}

TEST_F(ItemTest, ModuleIsStoredAsLengthAndImageThroughTheHooks) {
  TZefaHookScope hooks;
  CreateModuleProc = [](TStream* s, TZefaComponent*, TZefaComponent*) -> TZefaModule* {
    auto* m = Create<ItemFakeModule>();
    // The hook takes everything from the current position to the end as the image, so it depends
    // on being handed a stream that stops where the image stops. The string is sized first because
    // ReadBuffer writes straight into its characters.
    m->ModuleName.resize(static_cast<size_t>(s->Size() - s->Position()));
    s->ReadBuffer(m->ModuleName.data(), s->Size() - s->Position());
    return m;
  };
  auto* m = Create<ItemFakeModule>();
  m->ModuleName = "PAGE1";
  page->SetModule(m);
  TMemoryStream* ms = Create<TMemoryStream>();
  TStreamHelper h(ms);
  page->SaveToStreamHelper(&h);
  // Names carry a length byte: 9 for TZefaPage, 5 for Page1, 6 for Module. The image follows a
  // four-byte length with the low byte first, so 5, 0, 0, 0 stands before PAGE1.
  const std::vector<uint8_t> want = {0, 9, 'T', 'Z', 'e', 'f', 'a', 'P', 'a', 'g', 'e', 5, 'P', 'a', 'g', 'e', '1', 8,
                                     6, 'M', 'o', 'd', 'u', 'l', 'e', 9, 5, 0, 0, 0, 'P', 'A', 'G', 'E', '1'};
  // Guards the iterator range below, which would run past the end of a shorter stream. Bytes after
  // this prefix are not compared.
  ASSERT_GE(ms->Bytes().size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(ms->Bytes().begin(), ms->Bytes().begin() + want.size()), want);

  auto* other = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
  ms->SetPosition(0);
  // The stream carries the name Page1 and the loaded page has the same owner, so the name must be
  // given up first. The same is done with the second page before the third load.
  page->SetName("Renamed");
  other->LoadFromStreamHelper(&h);
  ASSERT_TRUE(other->Module());
  EXPECT_EQ(other->Module()->ModuleName, "PAGE1");
  EXPECT_EQ(other->Name(), "Page1");

  // Without the script engine the image is read over and no module is made.
  CreateModuleProc = nullptr;
  auto* third = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
  other->SetName("Other");
  ms->SetPosition(0);
  third->LoadFromStreamHelper(&h);
  EXPECT_EQ(third->Module(), nullptr);
  // Reaching the end shows that the length was used to step over the image, leaving the reader in
  // the right place for what follows it.
  EXPECT_TRUE(h.AtEnd());
  ms->free();
}

TEST_F(ItemTest, EventsRunTheirModuleAndHandBackParameters) {
  auto* m = Create<ItemFakeModule>();
  page->SetModule(m);
  m->onExecute = [](ItemFakeModule& mod) {
    // The count checks matter because operator[] would create a missing variable. During the float
    // event ParamString is still in the map and gets a second "!", but se has already read back
    // its "Hi!".
    if (mod.strings.count("ParamString")) mod.strings["ParamString"] += "!";
    if (mod.floats.count("ParamFloat")) mod.floats["ParamFloat"] *= 2;
  };
  TZefaStringEvent* se = Create<TZefaStringEvent>();
  se->ModuleOwner = page;
  se->Position = 40;
  se->ParamValue = "Hi";
  se->Execute();
  EXPECT_EQ(se->ParamValue, "Hi!");
  TZefaFloatEvent* fe = Create<TZefaFloatEvent>();
  fe->ModuleOwner = page;
  fe->ParamValue = 1.5;
  fe->Execute();
  EXPECT_EQ(fe->ParamValue, 3.0);
  // Both events ran the same module, each with its own Position: 40 as set on the string event,
  // and 0 for the float event, where it was left alone.
  EXPECT_EQ(m->runs, (std::vector<int32_t>{40, 0}));

  // No owner, or an owner without a module: nothing, no error.
  TZefaSimpleEvent* none = Create<TZefaSimpleEvent>();
  EXPECT_NO_THROW(none->Execute());
  none->ModuleOwner = static_cast<TZefaProjectItem*>(TZefaDataObject::StaticClass().Create(project));
  EXPECT_NO_THROW(none->Execute());

  // Assignment copies the script side only.
  se->Header = "procedure X;";
  se->Body = "begin end;";
  none->Assign(se);
  EXPECT_EQ(none->Header, "procedure X;");
  EXPECT_EQ(none->Body, "begin end;");
  EXPECT_EQ(none->Position, 40);
  // The owner stays as it was, so the copy does not start running the page's module.
  EXPECT_NE(none->ModuleOwner, page);
  TZefaFont* font = Create<TZefaFont>();
  EXPECT_THROW(font->Assign(se), EConvertError);
  // The casts give the list one element type. The module is not in it, having been handed to the
  // page.
  for (TObject* o : {static_cast<TObject*>(se), static_cast<TObject*>(fe), static_cast<TObject*>(none),
                     static_cast<TObject*>(font)})
    o->free();
}

TEST_F(ItemTest, WasteFitMovesOnlyWhatLiesOutsideThePrintableArea) {
  page->SetPageWidth(8.5);
  page->SetPageHeight(11);
  page->SetWasteFit(true);
  TZefaTestBox* inside = Box("Inside", 1, 1, 2, 2);
  // This box spans 0 to 9 across a page 8.5 wide, and 10.5 to 11.5 down a page 11 high. It is
  // wider than the printable area, so both sides are pulled in, to 0.01 and 8.49, and the bottom
  // ends at 10.99.
  TZefaTestBox* outside = Box("Outside", 0, 10.5, 9, 1);
  page->SaveDesigned();
  RecordingReport report(nullptr);
  page->PrintAll(&report);
  EXPECT_EQ(inside->GetBoundsRect(), (TZefaRect{1, 1, 3, 3}));
  const TZefaRect r = outside->GetBoundsRect();
  EXPECT_DOUBLE_EQ(r.Left, 0.01);
  EXPECT_DOUBLE_EQ(r.Right, 8.49);
  EXPECT_DOUBLE_EQ(r.Bottom, 10.99);
}

TEST_F(ItemTest, ChangeOrderMovesWithinTheListOnly) {
  TZefaTestBox* a = Box("A", 0, 0, 1, 1);
  TZefaTestBox* b = Box("B", 0, 0, 1, 1);
  TZefaTestBox* c = Box("C", 0, 0, 1, 1);
  auto order = [&] {
    std::string s;
    for (int i = 0; i < page->ChildCount(); ++i) s += page->Child(i)->Name();
    return s;
  };
  // The steps build on each other, each starting from the order the one before left. From ABC, 3
  // moves A one place later to BAC, 1 brings C to the front, 2 moves B one place earlier, and 9
  // puts B last. The first two rows ask for a move past the end of the list and change nothing.
  struct Step {
    TZefaComponent* child;
    int how;
    const char* want;
  } steps[] = {{c, 4, "ABC"}, {a, 2, "ABC"}, {a, 3, "BAC"}, {c, 1, "CBA"}, {b, 2, "BCA"}, {b, 9, "CAB"}};
  for (const Step& s : steps) {
    page->ChangeOrder(s.child, s.how);
    EXPECT_EQ(order(), s.want) << s.child->Name() << " " << s.how;
  }
  // Three children have indexes 0 to 2, so both neighbours of that range give null and not an
  // error.
  EXPECT_EQ(page->Child(3), nullptr);
  EXPECT_EQ(page->Child(-1), nullptr);
}

TEST_F(ItemTest, AssigningAPageMovesTheNameAndCopiesTheSheet) {
  page->Tag = 7;
  page->SetPageWidth(5);
  page->SetPageHeight(6);
  page->SetFullName("Page1");
  auto* dest = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(nullptr));
  dest->Assign(page);
  EXPECT_EQ(dest->Name(), "Page1");
  // The full name matched the name, so it is emptied when the name moves to the other page.
  EXPECT_EQ(page->GetFullName(), "");
  EXPECT_EQ(dest->Tag, 7);
  EXPECT_EQ(dest->GetPageWidth(), 5);
  EXPECT_EQ(dest->GetPaperSize(), kCustomPaperSize);
  // Into a page of the same owner the name is taken.
  auto* sibling = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
  EXPECT_THROW(sibling->Assign(page), EComponentError);
  dest->free();
}

TEST_F(ItemTest, HandlesPaintAroundTheirPointAndTheSurfaceKnowsItsPage) {
  FakeDesigner designer;
  designer.SetPage(page);
  EXPECT_EQ(page->Designer(), &designer);
  EXPECT_EQ(designer.Page, page);
  {
    // Kept in an inner block so that the handle is destroyed before the last count is checked.
    TZefaPip pip(2, nullptr, &designer, -6, 1.0, 0.5);
    EXPECT_EQ(designer.invalidates, 1);
    EXPECT_EQ(pip.GetScreenRect(), (TRect{108, 58, 113, 63}));
    pip.Move(2.0, 0.5);
    EXPECT_EQ(designer.invalidates, 3);
    // One unit to the right is 100 pixels here, from 108 to 208, and the square stays 5 pixels
    // wide.
    EXPECT_EQ(pip.GetScreenRect(), (TRect{208, 58, 213, 63}));
    RecordingCanvas canvas;
    pip.Draw(canvas);
    const auto rects = canvas.CallsOf(TCanvasOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Args, (std::vector<int32_t>{208, 58, 213, 63}));
  }
  // One call for creating the handle, two for the move and one for destroying it; drawing adds
  // none.
  EXPECT_EQ(designer.invalidates, 4);
  page->CreatePip(1, nullptr, 0, 1, 1);
  EXPECT_EQ(designer.log.back(), "create 1 0 1,1");
}

TEST_F(ItemTest, FontStreamsItsSixProperties) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TZefaFont::StaticClass().Props())
    if (p->IsStored(nullptr)) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Charset", "Color", "Name", "Pitch", "Size", "Style"}));
  TZefaFont* a = Create<TZefaFont>();
  TZefaFont* b = Create<TZefaFont>();
  a->SetName("Courier New");
  a->SetSize(14);
  a->SetStyle(fsBold);
  b->Assign(a);
  EXPECT_EQ(b->Name(), "Courier New");
  EXPECT_EQ(b->Size(), 14);
  EXPECT_EQ(b->Style(), fsBold);
  a->free();
  b->free();
}

}  // namespace
