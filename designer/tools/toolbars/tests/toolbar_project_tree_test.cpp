// The project tree over a project of its own: nodes made and freed with the
// components, presses on nodes of each kind, drops, collapsing.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "designer/core/runtime_hooks.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_geometry.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/toolbars/toolbar_project_tree.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/data/data_field.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

// A container that is no control.
class TTestHolder : public TZefaContainerComponent {
  ZF_CLASS(TTestHolder)
 public:
  // Accepting children lets one holder be nested in another and lets the inner one be offered as a
  // drop target.
  explicit TTestHolder(TComponent* AOwner) : TZefaContainerComponent(AOwner) { SetAcceptsChildren(true); }
};
ZF_DEFINE_CLASS(TTestHolder, TZefaContainerComponent, "toolbar_project_tree_test")

namespace {

// Gives each test a fresh tree form and a project with one report and one page. `report` and
// `page` are plain pointers into the project's model, so they must not be used once `project` has
// been reset.
class ProjectTreeTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::unique_ptr<TProjectTreeForm> form;
  TOwned<TZefaProjectManager> project;
  TZefaReport* report = nullptr;
  TZefaPage* page = nullptr;
  // Menus the form asked to open, in order. SetUp puts a recorder in PopupProc, so a right press
  // adds an entry here and no menu has to appear on screen.
  std::vector<QMenu*> popups;

  // The order matters: the hooks and the form stand before any project exists, and the global
  // ProjectManager is set before RebuildRoot, which reads it. The report is made between
  // RebuildRoot and FinishRebuild, so its node has a root to hang from.
  void SetUp() override {
    CallRegisters("ZFCL");
    InstallRuntimeHooks();
    form = std::make_unique<TProjectTreeForm>();
    form->PopupProc = [this](QMenu* Menu, QPoint) { popups.push_back(Menu); };
    project.reset(Create<TZefaProjectManager>(nullptr));
    project->SetName("TreeProject");
    ProjectManager = project.get();
    form->RebuildRoot();
    report = project->NewReport();
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    form->FinishRebuild();
    // Presses are aimed by row rectangles, so the tree needs a real size. 400 by 700 also leaves
    // the point (390, 690) inside the tree and below its few rows.
    form->ProjectTV->resize(400, 700);
    form->ProjectTV->show();
  }
  // The property panel is shared and not part of the fixture, so a selection left there would
  // point at freed components in the next test. The form goes before the project, while the
  // components behind its nodes still exist.
  void TearDown() override {
    PropertyPanel().ClearSelection();
    form.reset();
    project.reset();
    ProjectManager = nullptr;
  }
  template <class T = TZefaText>
  T* Add(TZefaComponent* Parent) {
    // The page owns the component whatever its parent is: Add(band) gives a text owned by the page
    // but placed under the band, in the model and in the tree.
    auto* c = Create<T>(page);
    c->SetParent(Parent);
    c->SetName(UniqueComponentName(*c));
    AddComponent(c);
    return c;
  }
  // Gives the centre of C's row. Everything is opened first because Qt has no usable rectangle for
  // a row under a closed parent, so a test that depends on closed nodes must take its point
  // another way.
  QPoint At(TZefaComponent* C) {
    form->ProjectTV->expandAll();
    form->ExpandFlag = false;  // opened here, not by a press
    return form->ProjectTV->visualItemRect(NodeOf(C)).center();
  }
  // Calls the form's handler directly, without a Qt mouse event, and gives the same point for both
  // position arguments.
  void Press(Qt::MouseButton B, Qt::KeyboardModifiers M, QPoint P) { form->MouseDown(B, M, P, P); }
  // Captions of the child nodes in tree order. A component without a node also gives an empty
  // list, so an empty result alone does not prove that the node exists.
  std::vector<std::string> Children(TZefaComponent* C) {
    std::vector<std::string> out;
    TProjectNode* n = NodeOf(C);
    for (int i = 0; n && i < n->childCount(); ++i) out.push_back(n->child(i)->text(0).toStdString());
    return out;
  }
};

TEST_F(ProjectTreeTest, NodesFollowTheComponents) {
  ASSERT_NE(form->ProjectNode, nullptr);
  EXPECT_EQ(form->ProjectNode->text(0).toStdString(), "TreeProject");
  ASSERT_EQ(form->ProjectNode->childCount(), 3);
  EXPECT_EQ(form->RootNodes[0]->text(0).toStdString(), "Report Library");
  EXPECT_EQ(form->RootNodes[1]->text(0).toStdString(), "Global Page Catalog");
  EXPECT_EQ(form->RootNodes[2]->text(0).toStdString(), "Data View Dictionary");
  // Root numbers start at one while RootNodes starts at zero, so index 2 carries 3.
  EXPECT_EQ(NodeData(form->RootNodes[2]).Root, 3);
  ASSERT_NE(NodeOf(report), nullptr);
  EXPECT_EQ(NodeOf(report)->parent(), form->RootNodes[0]);
  EXPECT_EQ(NodeOf(page)->parent(), NodeOf(report));
  // A global page belongs to the catalog root and not to the report that is open.
  TZefaPage* global = project->NewGlobalPage();
  EXPECT_EQ(NodeOf(global)->parent(), form->RootNodes[1]);
  auto* text = Add(page);
  EXPECT_EQ(NodeOf(text)->parent(), NodeOf(page));
  text->SetName("Renamed");
  EXPECT_EQ(NodeOf(text)->text(0).toStdString(), "Renamed");
  // Freed either way round, node and reference go together.
  text->free();
  EXPECT_EQ(Children(page), std::vector<std::string>{});
  auto* other = Add(page);
  // Deleting the node from the tree's side must clear the component's link to it. The component
  // itself lives on, still owned by the page.
  delete NodeOf(other);
  EXPECT_EQ(other->DesignerEntry, nullptr);
}

TEST_F(ProjectTreeTest, PressesSelectShowAndOpenMenus) {
  auto* t1 = Add(page);
  auto* t2 = Add(page);
  TZefaPropertyPanel& panel = PropertyPanel();
  // One press and what must follow it. A null On means a press on the blank area below the rows,
  // and a null Popup means that no menu may open.
  struct Step {
    const char* What;
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Mods;
    TZefaComponent* On;
    std::vector<TZefaComponent*> Selected;
    QMenu* Popup;
  };
  // The steps share one selection and cannot be reordered. Shift takes it from {t1} to {t1, t2}, a
  // plain click on t2 keeps both, and Shift on t1 leaves {t2}. The press on the blank area keeps
  // {page}, and Shift+Ctrl then keeps the page selected and adds its children, where Shift alone
  // would toggle it off.
  const std::vector<Step> steps{
      {"plain click selects alone", Qt::LeftButton, Qt::NoModifier, t1, {t1}, nullptr},
      {"shift adds", Qt::LeftButton, Qt::ShiftModifier, t2, {t1, t2}, nullptr},
      {"plain click in the selection keeps it", Qt::LeftButton, Qt::NoModifier, t2, {t1, t2}, nullptr},
      {"shift toggles off", Qt::LeftButton, Qt::ShiftModifier, t1, {t2}, nullptr},
      {"right on a report", Qt::RightButton, Qt::NoModifier, report, {report}, form->ReportPopup},
      {"right on a page", Qt::RightButton, Qt::NoModifier, page, {page}, form->PagePopup},
      {"right on the project", Qt::RightButton, Qt::NoModifier, nullptr, {page}, form->ProjectTreePopup},
      {"shift+ctrl adds the children", Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, page,
       {page, t1, t2},
       nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    popups.clear();
    const QPoint p = s.On ? At(s.On) : QPoint(390, 690);
    Press(s.Button, s.Mods, p);
    std::vector<TZefaComponent*> selected;
    for (int32_t i = 0; i < panel.SelectionCount(); ++i) selected.push_back(panel.Selection(i));
    // The vectors are compared element by element, so the order of selecting is tested as well as
    // the members.
    EXPECT_EQ(selected, s.Selected);
    EXPECT_EQ(popups, s.Popup ? std::vector<QMenu*>{s.Popup} : std::vector<QMenu*>{});
    // The node icons are brought up to date on request, so this call has to come before StateIndex
    // is read. A selected node shows 2 and another 1: after Shift toggles t1 off, its node is back
    // at 1.
    form->SyncStates();
    if (s.On && s.On != page) {
      EXPECT_EQ(NodeOf(s.On)->StateIndex, panel.IsSelected(s.On) ? 2 : 1);
    }
  }
}

// A new project replaces the open one after the global manager moved on:
// the old manager's end leaves the tree's own nodes, and the rebuild takes
// the new manager.
TEST_F(ProjectTreeTest, AManagerFreedWhileNotCurrentLeavesTheProjectNode) {
  // Clearing the global first makes the manager die while it is not the current one, which is the
  // case under test.
  ProjectManager = nullptr;
  project.reset();
  ASSERT_NE(form->ProjectNode, nullptr);
  // The node outlives its manager, so its component pointer must be null and not left pointing at
  // freed memory.
  EXPECT_EQ(form->ProjectNode->Data.Component, nullptr);
  project.reset(Create<TZefaProjectManager>(nullptr));
  project->SetName("NextProject");
  ProjectManager = project.get();
  form->RebuildRoot();
  form->FinishRebuild();
  EXPECT_EQ(form->ProjectNode->text(0).toStdString(), "NextProject");
  EXPECT_EQ(NodeOf(project.get()), form->ProjectNode);
  EXPECT_EQ(form->RootNodes[0]->parent(), form->ProjectNode);
}

TEST_F(ProjectTreeTest, ThePlusSignOnlyOpensAndCtrlDragsMemosNotPictures) {
  auto* t1 = Add(page);
  // Only the project and the first root are opened again, so the report's row is visible but
  // closed and can still be expanded below.
  form->ProjectTV->collapseAll();
  form->ProjectNode->setExpanded(true);
  form->RootNodes[0]->setExpanded(true);
  form->ExpandFlag = false;
  QTreeWidgetItem* node = NodeOf(report);
  const QRect r = form->ProjectTV->visualItemRect(node);
  form->ProjectTV->setFocus();
  // Expanding the node raises ExpandFlag, and the next press uses it up without selecting. The
  // second press at the same point then selects the report.
  node->setExpanded(true);  // what a press on its sign does
  Press(Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
  Press(Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(PropertyPanel().SelectionCount(), 1);
  // Field nodes of a data view, as the hooks would place them.
  TOwned<TZefaMemoField> memo(Create<TZefaMemoField>(nullptr));
  TOwned<TZefaGraphicField> picture(Create<TZefaGraphicField>(nullptr));
  // Node and field are linked by hand in both directions: the node's data holds the field, and the
  // field's DesignerEntry holds the node.
  for (TZefaComponent* f : std::initializer_list<TZefaComponent*>{memo.get(), picture.get()}) {
    auto* n = new TProjectNode({TNodeData::nkComponent, 0, f});
    n->setText(0, "field");
    form->RootNodes[2]->addChild(n);
    f->DesignerEntry = n;
  }
  struct Drag {
    TZefaComponent* On;
    Qt::KeyboardModifiers Mods;
    bool Armed;
  };
  // Ctrl arms a drag for the memo field and the text but not for the picture field, which takes
  // Alt, nor for the report. The expected run true, false, true, true, false also shows that each
  // press decides anew and no armed state carries over.
  for (const Drag& d : {Drag{memo.get(), Qt::ControlModifier, true}, Drag{picture.get(), Qt::ControlModifier, false},
                        Drag{picture.get(), Qt::AltModifier, true}, Drag{t1, Qt::ControlModifier, true},
                        Drag{report, Qt::ControlModifier, false}}) {
    Press(Qt::LeftButton, d.Mods, At(d.On));
    EXPECT_EQ(form->DragArmed, d.Armed);
  }
  // The nodes go while the fields still exist; the owners free the fields only at the end of the
  // test.
  delete NodeOf(memo.get());
  delete NodeOf(picture.get());
}

TEST_F(ProjectTreeTest, DropsMoveTheSelectionInOrderAndNeverIntoItself) {
  auto* region = Add<TZefaRegion>(page);
  auto* band = Add<TZefaBand>(region);
  auto* inside = Add(band);
  auto* t1 = Add(page);
  auto* t2 = Add(page);
  // t2 is selected before t1, against their order on the page, so the result tells selection order
  // from tree order: the band ends with inside, t2, t1.
  PropertyPanel().Select(t2);
  PropertyPanel().Select(t1);
  ASSERT_TRUE(form->DragOver(NodeOf(band)));
  EXPECT_FALSE(form->DragOver(NodeOf(t1)));  // no container
  // Drop takes no target and relies on the last DragOver. The refused try on t1 came in between,
  // so the band is offered again.
  ASSERT_TRUE(form->DragOver(NodeOf(band)));
  // Cleared here so that DataChanged below can only come from the drop, not from building the
  // components.
  project->ClearChanged();
  EXPECT_EQ(form->Drop(), 2);
  EXPECT_EQ(t1->Parent(), band);
  EXPECT_EQ(Children(band), (std::vector<std::string>{inside->Name(), t2->Name(), t1->Name()}));
  EXPECT_TRUE(project->DataChanged);
  PropertyPanel().ClearSelection();
  // A band hidden in the designer hides its components from the tree's clicks.
  band->SetDesignerHide(true);
  Press(Qt::LeftButton, Qt::NoModifier, At(inside));
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
  band->SetDesignerHide(false);
  Press(Qt::LeftButton, Qt::NoModifier, At(inside));
  EXPECT_EQ(PropertyPanel().SelectionCount(), 1);
  PropertyPanel().ClearSelection();
  // A holder inside a holder: moving the outer one into the inner would
  // make each the other's ancestor.
  auto* outer = Add<TTestHolder>(page);
  auto* inner = Add<TTestHolder>(outer);
  PropertyPanel().Select(outer);
  // DragOver accepts the inner holder because it is a container. The refusal comes in Drop, which
  // returns the number moved, here 0, and leaves both parents as they were.
  ASSERT_TRUE(form->DragOver(NodeOf(inner)));
  EXPECT_EQ(form->Drop(), 0);
  EXPECT_EQ(outer->Parent(), page);
  EXPECT_EQ(inner->Parent(), outer);
}

TEST_F(ProjectTreeTest, DeleteNeedsAPageCanvasAndCommitsFirst) {
  auto* t1 = Add(page);
  PropertyPanel().Select(t1);
  form->DeleteSelected();  // no canvas: nothing
  EXPECT_NE(NodeOf(t1), nullptr);
  auto canvas = std::make_unique<TZIDEDesigner>(page, nullptr, 96);
  CurrentDesigner = canvas.get();
  int commits = 0;
  CommitPanelEditProc = [&] { ++commits; };
  form->DeleteSelected();
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(Children(page), std::vector<std::string>{});
  // Both globals refer to locals of this test, the counter and the canvas, so they are reset
  // before those go out of scope.
  CommitPanelEditProc = nullptr;
  CurrentDesigner = nullptr;
}

TEST_F(ProjectTreeTest, CollapseAllLeavesTheRootsAndKeysAreSwallowed) {
  Add(page);
  form->ExpandAll();
  EXPECT_TRUE(NodeOf(page)->isExpanded());
  form->CollapseAll();
  EXPECT_TRUE(form->ProjectNode->isExpanded());
  // The project node stays open so that its three roots remain visible. The report is checked
  // separately because a Qt item keeps its own expanded state under a closed parent.
  for (TProjectNode* root : form->RootNodes) EXPECT_FALSE(root->isExpanded());
  EXPECT_FALSE(NodeOf(report)->isExpanded());
  // Keys do nothing in the tree: Left would close the current node.
  form->ExpandAll();
  form->ProjectTV->setCurrentItem(NodeOf(report));
  QTest::keyClick(form->ProjectTV, Qt::Key_Left);
  EXPECT_TRUE(NodeOf(report)->isExpanded());
  // The captions of all six menus run together in menu order. A separator would show up as an
  // empty string, so the list also fixes that there are none.
  std::vector<std::string> captions;
  for (QMenu* m : {form->ReportPopup, form->PagePopup, form->DataViewPopup, form->DatabasePopup, form->ProjectPopup,
                   form->ProjectTreePopup})
    for (QAction* a : m->actions()) captions.push_back(a->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"&Activate Report", "&Delete Report", "&Delete Page", "&Load Page",
                                                "&Unload Page", "&Delete", "&Refresh", "&Delete", "&Expand All",
                                                "&Collapse All"}));
  TProjectTreeToolWindow window;
  EXPECT_EQ(window.Caption, "Project Tree");
}

TEST_F(ProjectTreeTest, GotoSelectedOpensTheNodesAboveTheSelection) {
  auto* text = Add(page);
  form->GotoSelected();  // nothing selected: nothing opens
  form->CollapseAll();
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(text);
  form->GotoSelected();
  EXPECT_TRUE(form->RootNodes[0]->isExpanded());
  EXPECT_TRUE(NodeOf(report)->isExpanded());
  EXPECT_TRUE(NodeOf(page)->isExpanded());
  EXPECT_FALSE(form->RootNodes[1]->isExpanded());
}

// Bring to Front, Send to Back and the one-place moves reorder the nodes as
// they reorder the page's children.
TEST_F(ProjectTreeTest, OrderingMovesTheNodesWithTheComponents) {
  TZefaComponent* c[3] = {Add(page), Add(page), Add(page)};
  // The replacement captures this fixture, so the saved hook must be back in place before the test
  // ends.
  auto saved = NodeOrderProc;
  NodeOrderProc = [this](TZefaComponent* C, int Operation) { form->ReorderNode(C, Operation); };
  auto model = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < page->ChildCount(); ++i) names.push_back(page->Child(i)->Name());
    return names;
  };
  // Operations are the tags of the alignment table: 13 forward, 14 behind, 15 to front, 16 to
  // back. The doubled 15 and 16 repeat a move on a component already at its end, where nodes and
  // model must still agree.
  const struct {
    int Which, Operation;
  } steps[] = {{0, 15}, {0, 15}, {2, 16}, {2, 16}, {1, 14}, {1, 13}, {0, 13}};
  for (const auto& k : steps) {
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(c[k.Which]);
    PropertyPanel().AlignSelection(k.Operation);
    EXPECT_EQ(Children(page), model()) << k.Which << " " << k.Operation;
  }
  NodeOrderProc = saved;
}

TEST_F(ProjectTreeTest, ActivatingAReportKeepsItsPageAndTheGlobalPageMenuFollowsTheLoadedPages) {
  TZefaReport* second = project->NewReport();
  // Makes the first report active, so that the double click on the second has something to change.
  project->ActivateReport(report);
  second->ActivePageName = "Wanted";
  // DoubleClick takes no position and works on ClickedNode, which a press would otherwise have
  // set.
  form->ClickedNode = NodeOf(second);
  form->DoubleClick();  // a report not active: activated
  EXPECT_EQ(project->ActiveReport, second);
  EXPECT_EQ(second->ActivePageName, "Wanted");
  EXPECT_EQ(PropertyPanel().Selection(0), second);
  TZefaPage* global = project->NewGlobalPage();  // loaded into the active report at once
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(global);
  form->PagePopupOpening();
  EXPECT_TRUE(form->LoadPageItem->isVisible());
  EXPECT_FALSE(form->LoadPageItem->isEnabled());
  EXPECT_TRUE(form->UnloadPageItem->isEnabled());
  // Called directly although the menu item is disabled, so the method itself has to refuse the
  // second load.
  form->LoadPage();  // loading it twice would list it twice
  EXPECT_EQ(std::count(second->LoadedPages().begin(), second->LoadedPages().end(), global), 1);
  second->UnloadPage(global);
  form->PagePopupOpening();
  EXPECT_TRUE(form->LoadPageItem->isEnabled());
  EXPECT_FALSE(form->UnloadPageItem->isEnabled());
  form->LoadPage();
  form->PagePopupOpening();
  EXPECT_FALSE(form->LoadPageItem->isEnabled());
  PropertyPanel().ClearSelection();
  // A page that belongs to a report cannot be loaded or unloaded, so both items are hidden and not
  // just disabled.
  PropertyPanel().Select(page);
  form->PagePopupOpening();
  EXPECT_FALSE(form->LoadPageItem->isVisible());
  EXPECT_FALSE(form->UnloadPageItem->isVisible());
}

}  // namespace
}  // namespace zefa::designer

#include "platform/services.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/testing/memory_data_view.h"

namespace zefa::designer {
namespace {

// Stands in for the user: it records each message and cursor change and answers from a script.
// With Answers at {No, Cancel, Yes}, the first box returns No and leaves two; once the list is
// empty, the default button is returned.
class ScriptedServices : public platform::UiServices {
 public:
  std::vector<std::string> Shown;
  std::vector<int> Answers;
  std::vector<int16_t> Cursors;
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Shown.push_back(Text);
    if (Answers.empty()) return Default;
    const int a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
  }
  void SetScreenCursor(int16_t Cursor) override { Cursors.push_back(Cursor); }
};

// The first list holds deleted fields and the second replaced ones. Each non-empty list gives a
// part ending in a carriage return, which is why the question has one before its full stop. Two
// empty lists give an empty subject.
TEST(ProjectTreeRefresh, TheSubjectNamesEachNonEmptyList) {
  TOwned<TStringList> none(Create<TStringList>()), two(Create<TStringList>()), one(Create<TStringList>());
  two->Add("VA");
  two->Add("VB");
  one->Add("VC");
  EXPECT_EQ(RefreshSubject(*none, *none), "");
  EXPECT_EQ(RefreshSubject(*two, *none), "Delete fields: VA, VB\r");
  EXPECT_EQ(RefreshSubject(*none, *one), "Replace fields: VC\r");
  EXPECT_EQ(RefreshSubject(*one, *two), "Delete fields: VC\rReplace fields: VA, VB\r");
  EXPECT_EQ(RefreshQuestion("Delete fields: VC\r"), "You are about to Delete fields: VC\r.  Do you wish to continue?");
}

TEST_F(ProjectTreeTest, RefreshAsksOnlyBeforeLosingFieldsAndOnlyYesGoesOn) {
  // The raw pointer is kept to read the records after ownership has passed to the platform layer.
  // It must not be used once the old services are installed again.
  auto* services = new ScriptedServices;
  auto old = platform::InstallServices(std::unique_ptr<platform::UiServices>(services));
  auto* view = Create<TZefaMemoryDataView>(project.get());
  view->SetName("V");
  view->SetTable({{"A", dtString}, {"B", dtInteger}}, {});
  CreateMemoryFields(view);
  PropertyPanel().Select(view);
  // A gained column loses no data, so Refresh adds its field, making three, without asking.
  view->Columns.push_back({"D", dtDate});  // only gained
  form->Refresh();
  EXPECT_TRUE(services->Shown.empty());
  EXPECT_EQ(view->ChildCount(), 3);
  EXPECT_EQ(services->Cursors.back(), 0);
  // Dropping D is a deletion, and B going from integer to float is a replacement. The question
  // names the field VB, view name and column together.
  view->Columns = {{"A", dtString}, {"B", dtFloat}};  // D gone, B retyped
  // No and Cancel leave all three fields, so the same question returns on each refresh. Yes on the
  // third leaves two, which makes three messages in all.
  services->Answers = {platform::mrNo, platform::mrCancel, platform::mrYes};
  for (int i = 0; i < 2; ++i) {
    form->Refresh();
    EXPECT_EQ(view->ChildCount(), 3);
  }
  form->Refresh();
  EXPECT_EQ(view->ChildCount(), 2);
  ASSERT_EQ(services->Shown.size(), 3u);
  EXPECT_NE(services->Shown[0].find("Delete fields: "), std::string::npos);
  EXPECT_NE(services->Shown[0].find("\rReplace fields: VB\r.  Do you wish to continue?"), std::string::npos);
  EXPECT_EQ(services->Cursors.back(), 0);  // the normal cursor again
  PropertyPanel().ClearSelection();
  platform::InstallServices(std::move(old));
}

}  // namespace
}  // namespace zefa::designer
