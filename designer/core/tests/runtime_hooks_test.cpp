// The runtime's hooks as the designer fills them: block packing by method,
// the names a component reference may take, pages and reports announced to
// the project tree, and changes marking the project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/core/page_canvas.h"
#include "designer/core/runtime_hooks.h"

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {
namespace {

// The hook procs that InstallRuntimeHooks fills are called directly, and their effects are read
// from streams, name lists, tabs and a recorded list of tree calls. Most tests share a small
// project: one report with two pages, plus a global page. The recording tree turns each call into
// a line of text, so one comparison checks both what was announced and in which order. The hooks
// work through globals such as ProjectManager, CurrentDesigner and ProjectTreeHooks, so a test
// that points one at its own objects has to put it back before those objects go.
struct RecordingTree : IZefaProjectTreeHooks {
  std::vector<std::string> Calls;
  void AddComponent(TZefaComponent* c) override { Calls.push_back("add " + c->Name()); }
  void DeleteComponent(TZefaComponent* c) override { Calls.push_back("delete " + c->Name()); }
  void RenameComponent(TZefaComponent* c, const std::string& n) override {
    Calls.push_back("rename " + c->Name() + " " + n);
  }
  void SetNodeBold(TZefaComponent* c, bool b) override { Calls.push_back(std::string(b ? "bold " : "plain ") + c->Name()); }
};

class RuntimeHooksTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  RecordingTree tree;
  TOwned<TZefaProjectManager> pm;
  // These plain pointers come from the project and are not deleted by the fixture. Don't use them
  // once pm has been reset.
  TZefaReport* report = nullptr;
  TZefaPage* page1 = nullptr;
  TZefaPage* page2 = nullptr;
  TZefaPage* global = nullptr;

  void SetUp() override {
    // The static makes the registration run once per process, however many tests use the fixture.
    // The comma expression only supplies a value to initialise it with.
    static const bool registered = (CallRegisters("ZFCL"), true);
    (void)registered;
    InstallRuntimeHooks();
    pm = MakeOwned<TZefaProjectManager>(nullptr);
    pm->SetName("ZefaProject");
    report = pm->NewReport();
    // A new report already has its first page as child 0, so only the second page is made by hand.
    page1 = dynamic_cast<TZefaPage*>(report->Child(0));
    page1->SetName("Page1");
    page2 = report->NewPage();
    // This name sorts before Page1, so a list that starts with Page1's own components can't be the
    // result of plain name order.
    page2->SetName("APage");
    global = pm->NewGlobalPage();
    global->SetName("Global1");
    pm->ActiveReport = report;
  }
  void TearDown() override {
    // The tree is a member of this fixture, so the global pointer must not outlive it. Clearing it
    // before the project goes also keeps the teardown from reaching the tree.
    ProjectTreeHooks = nullptr;
    pm.reset();
  }
  // The page creates the component as its owner, while the parent may be another component on that
  // page, as with Inner inside Outer.
  template <class T = TZefaText>
  T* Add(TZefaComponent* parent, TZefaPage* page, const std::string& name) {
    auto* c = Create<T>(page);
    c->SetParent(parent);
    c->SetName(name);
    return c;
  }
  static std::vector<std::string> Names(TStrings& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.Count(); ++i) out.push_back(s.Strings(i));
    return out;
  }
};

TEST_F(RuntimeHooksTest, BlocksPackByMethodAndAnUnknownMethodIsNamed) {
  std::string payload(3000, 'a');
  // Every seventh byte becomes a digit: '0' at 0, '7' at 7, '4' at 14, with the pattern repeating
  // after 70 bytes. The block is varied enough to show misplaced bytes and regular enough to
  // shrink.
  for (size_t i = 0; i < payload.size(); i += 7) payload[i] = static_cast<char>('0' + i % 10);
  for (uint8_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    TOwned<TMemoryStream> source(Create<TMemoryStream>()), packed(Create<TMemoryStream>()),
        unpacked(Create<TMemoryStream>());
    source->Write(payload.data(), static_cast<int64_t>(payload.size()));
    // Writing leaves the position at the end, so each stream is rewound before it is read.
    source->SetPosition(0);
    CompressStreamProc(method, *source, *packed);
    packed->SetPosition(0);
    UncompressStreamProc(method, *packed, *unpacked);
    const std::string back(reinterpret_cast<const char*>(unpacked->Memory()), static_cast<size_t>(unpacked->Size()));
    // Methods 0 and 2 give the payload back. Method 1 is accepted without an exception but yields
    // nothing.
    EXPECT_EQ(back, method == 1 ? std::string() : payload);
    if (method == 2) {
      EXPECT_LT(packed->Size(), static_cast<int64_t>(payload.size()));
    }
  }
  TOwned<TMemoryStream> a(Create<TMemoryStream>()), b(Create<TMemoryStream>());
  try {
    UncompressStreamProc(7, *a, *b);
    // Reached only if the call returns instead of throwing.
    FAIL() << "method 7 read";
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Unknown compression method 7");
  }
}

TEST_F(RuntimeHooksTest, ReferenceNamesListTheOwnPagePlainThenOtherPagesQualifiedInNameOrder) {
  auto* control = Add(page1, page1, "Zeta");
  Add(page1, page1, "Alpha");
  Add(page2, page2, "Other");
  Add(global, global, "Shared");
  TOwned<TStringList> names(Create<TStringList>());
  GetComponentNamesProc(control, nullptr, names.get(), nullptr);
  // Page1's own entries come first, unqualified and sorted with the page itself among them. Each
  // other page then gives its own name, followed by its components as page.component.
  EXPECT_EQ(Names(*names), (std::vector<std::string>{"Alpha", "Page1", "Zeta", "APage", "APage.Other", "Global1",
                                                     "Global1.Shared"}));
  // Each name carries its component as the object beside it.
  EXPECT_EQ(names->Objects(0), page1->FindComponent("Alpha"));

  // A filter sees each candidate; a control on a global page lists no report page.
  auto* onGlobal = Add(global, global, "G");
  names->Clear();
  GetComponentNamesProc(onGlobal, nullptr, names.get(),
                        [](TZefaComponent* c, const TClassInfo*) { return c->Name() != "Shared"; });
  // Shared is on the same page and is missing only because the filter refused it.
  EXPECT_EQ(Names(*names), (std::vector<std::string>{"G", "Global1"}));
}

TEST_F(RuntimeHooksTest, PagesAnnounceTheirComponentsDepthFirstAndReportsTurnBold) {
  auto* outer = Add<TZefaRegion>(page1, page1, "Outer");
  Add(outer, page1, "Inner");
  Add(page1, page1, "Second");
  // Set after the components are made and named, so that none of that setup is recorded.
  ProjectTreeHooks = &tree;
  OpenProjectItemProc(page1, true);
  OpenProjectItemProc(global, true);  // global pages have their nodes already
  OpenProjectItemProc(page1, false);
  OpenProjectItemProc(report, true);
  OpenProjectItemProc(report, false);
  // The hook runs while the page still has its old name, which is why the recorded line reads
  // "rename APage Renamed".
  ZefaNameChangeProc(page2, "Renamed");
  // Puts the global back on leaving the test, before TearDown destroys the project it points to.
  TRestoreOnExit keepProject(ProjectManager);
  ProjectManager = pm.get();
  DeleteComponentProc(pm.get());  // the project's node stays
  // Closing a page gives one delete for the page and none for its components. Opening or closing a
  // report changes only its bold state.
  EXPECT_EQ(tree.Calls, (std::vector<std::string>{"add Page1", "add Outer", "add Inner", "add Second", "delete Page1",
                                                  "bold Report1", "plain Report1", "rename APage Renamed"}));

  tree.Calls.clear();
  pm->RunCopy = true;  // a report run's copy opens nothing
  OpenProjectItemProc(page1, true);
  EXPECT_TRUE(tree.Calls.empty());
}

TEST_F(RuntimeHooksTest, OpenPagesGetTabsAndAClosingPageAlwaysLosesTabAndCanvas) {
  Library().MainForm = std::make_unique<TMainForm>();
  // Runs even when an assertion leaves the test early. Locals go in reverse order, so
  // CurrentDesigner is restored first and the form goes after it, still ahead of the project in
  // TearDown.
  TScopeGuard noForm([] { Library().MainForm.reset(); });
  TRestoreOnExit keepDesigner(CurrentDesigner);
  QTabWidget* tabs = Library().MainForm->PageTabs();
  for (TZefaPage* p : {page1, page2, global}) OpenProjectItemProc(p, true);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Global1");
  // Each page opened becomes the current tab, so the last of the three is in front.
  EXPECT_EQ(tabs->currentIndex(), 2);
  auto* canvas = dynamic_cast<TPageCanvas*>(global->Designer());
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(CurrentDesigner, canvas);
  EXPECT_EQ(canvas->ZoomFactor, 75);
  EXPECT_EQ(canvas->Page, global);
  EXPECT_EQ(canvas->HorzRuler->maximumHeight(), 25);
  EXPECT_EQ(canvas->VertRuler->maximumWidth(), 25);
  EXPECT_EQ(canvas->HorzScrollBar->parentWidget()->maximumHeight(), 16);
  EXPECT_EQ(static_cast<QWidget*>(global->TabSheet)->property("Tag").toInt(), 2);
  ZefaNameChangeProc(page2, "Renamed");
  EXPECT_EQ(tabs->tabText(1), "Renamed");
  // The tab is found by page name in any case. The empty name below leaves the current tab alone.
  Library().MainForm->ShowPageTab("page1");
  EXPECT_EQ(tabs->currentIndex(), 0);
  Library().MainForm->ShowPageTab("");
  EXPECT_EQ(tabs->currentIndex(), 0);
  tabs->setCurrentIndex(2);

  // The tab before the active one takes over; the first closing, the new first.
  OpenProjectItemProc(global, false);
  EXPECT_EQ(global->TabSheet, nullptr);
  EXPECT_EQ(global->Designer(), nullptr);
  // With three tabs, closing the one at index 2 brings index 1, page2, to the front, and the
  // current canvas follows.
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(CurrentDesigner, page2->Designer());
  tabs->setCurrentIndex(0);
  OpenProjectItemProc(page1, false);
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_EQ(CurrentDesigner, page2->Designer());
  // The last one leaves no current canvas behind.
  OpenProjectItemProc(page2, false);
  EXPECT_EQ(tabs->count(), 0);
  EXPECT_EQ(CurrentDesigner, nullptr);
  EXPECT_EQ(page2->TabSheet, nullptr);
}

TEST_F(RuntimeHooksTest, ModifiedMarksTheProjectChanged) {
  TRestoreOnExit keepProject(ProjectManager);
  ProjectManager = pm.get();
  // Building the project may have marked it already, so the flag is cleared to show that the hook
  // sets it.
  pm->ClearChanged();
  ModifiedProc(true);
  EXPECT_TRUE(pm->DataChanged);
}

}  // namespace
}  // namespace zefa::designer

namespace zefa::designer {

TEST(GlobalLookupTest, ProjectManagerByNameThenTheLookupBefore) {
  TZefaHookScope hooks;
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  TZefaComponent* previousGlobal = ProjectManager;
  ProjectManager = pm.get();
  TOwned<TZefaProjectManager> other = MakeOwned<TZefaProjectManager>(nullptr);
  // This lookup is in place before the install, which has to keep it and ask it for names it
  // doesn't answer itself.
  FindGlobalComponentProc = [o = static_cast<TComponent*>(other.get())](const std::string& Name) -> TComponent* {
    return Name == "Other" ? o : nullptr;
  };
  InstallRuntimeHooks();
  InstallRuntimeHooks();  // a second install must not chain to itself
  // The name matches in any case and gives whatever ProjectManager points to, though the test
  // never names pm.
  EXPECT_EQ(FindGlobalComponent("projectMANAGER"), pm.get());
  EXPECT_EQ(FindGlobalComponent("Other"), other.get());
  EXPECT_EQ(FindGlobalComponent("Nobody"), nullptr);
  // Restored while pm still exists, as it is destroyed at the end of this scope.
  ProjectManager = previousGlobal;
}

}  // namespace zefa::designer
