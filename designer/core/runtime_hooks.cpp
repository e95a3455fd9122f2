/*
 * Implements the designer's side of the runtime's hooks. InstallRuntimeHooks sets the procedure
 * variables; afterwards calls from the runtime arrive here and are passed on to the designer's
 * parts, the project tree or the main window's page tabs. Opening and closing a page ties these
 * together: DesignerParts is asked first, and the plain tab built here is the fallback. The page's
 * TabSheet pointer records whether it has a tab, and CurrentDesigner follows the active canvas.
 */
#include "designer/core/runtime_hooks.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_parts.h"
#include "designer/core/main_form.h"
#include "designer/core/page_canvas.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

// Not owned here: the interface's destructor is protected, so the tree cannot be deleted through
// this pointer.
IZefaProjectTreeHooks* ProjectTreeHooks = nullptr;

namespace {

// Gives null for a null item and for one whose project component is of another type; callers must
// test the result.
TZefaProjectManager* ProjectOfItem(TZefaComponent* Item) {
  return Item ? dynamic_cast<TZefaProjectManager*>(Item->ProjectComponent()) : nullptr;
}

// Depth first: each child, then its own children, then the next child.
void AnnounceTree(TZefaComponent* Component) {
  // The parent goes first, so the tree hears of a component before it hears of that component's
  // children.
  DoAddComponent(Component);
  for (int i = 0; i < Component->ChildCount(); ++i)
    if (TZefaComponent* child = Component->Child(i)) AnnounceTree(child);
}

// Fixes only the thickness, 16 pixels across the direction of Along; the length is left to the
// layout.
QWidget* Strip(QWidget* Parent, Qt::Orientation Along) {
  auto* strip = new QWidget(Parent);
  if (Along == Qt::Horizontal)
    strip->setFixedHeight(16);
  else
    strip->setFixedWidth(16);
  return strip;
}

// The page's tab: rulers at the top and the left, the canvas in a framed
// panel with a strip for each scroll bar.
void OpenPageTab(TZefaPage* Page, QTabWidget* Tabs) {
  auto* sheet = new QWidget(Tabs);
  sheet->setProperty("Tag", 2);
  auto* grid = new QGridLayout(sheet);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* horzRuler = new QWidget(sheet);
  horzRuler->setObjectName("HorzRuler");
  horzRuler->setFixedHeight(25);
  auto* vertRuler = new QWidget(sheet);
  vertRuler->setObjectName("VertRuler");
  vertRuler->setFixedWidth(25);
  auto* panel = new QFrame(sheet);
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Cell 0,0 stays empty, so each ruler begins level with the panel's edge rather than at the
  // sheet's corner.
  grid->addWidget(horzRuler, 0, 1);
  grid->addWidget(vertRuler, 1, 0);
  grid->addWidget(panel, 1, 1);

  auto* canvas = new TPageCanvas(Page, panel);
  canvas->ZoomFactor = 75;
  canvas->HorzRuler = horzRuler;
  canvas->VertRuler = vertRuler;
  auto* right = Strip(panel, Qt::Vertical);
  canvas->VertScrollBar = new QScrollBar(Qt::Vertical, right);
  // Keeps a click on the scroll bar from taking the keyboard focus away from the canvas.
  canvas->VertScrollBar->setFocusPolicy(Qt::NoFocus);
  (new QVBoxLayout(right))->addWidget(canvas->VertScrollBar);
  auto* bottom = Strip(panel, Qt::Horizontal);
  canvas->HorzScrollBar = new QScrollBar(Qt::Horizontal, bottom);
  canvas->HorzScrollBar->setFocusPolicy(Qt::NoFocus);
  // The bottom strip spans both columns of the panel, so this square fills the spot below the
  // vertical bar and the horizontal bar ends where the canvas does.
  auto* corner = new QWidget(bottom);
  corner->setFixedSize(16, 16);
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->addWidget(canvas->HorzScrollBar);
  bottomRow->addWidget(corner);
  // Default layout margins would use up much of the 16 pixels that each strip has.
  for (QLayout* l : {right->layout(), bottom->layout()}) {
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
  }
  auto* inner = new QGridLayout(panel);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  inner->addWidget(canvas, 0, 0);
  inner->addWidget(right, 0, 1);
  inner->addWidget(bottom, 1, 0, 1, 2);

  // Set before the tab is added, because adding or selecting a tab can emit currentChanged, and a
  // handler then already finds the page's sheet.
  Page->TabSheet = sheet;
  Tabs->setCurrentIndex(Tabs->addTab(sheet, QString::fromStdString(Page->Name())));
  CurrentDesigner = canvas;
}

// The tab and its canvas always go with the page; the tab before the one
// that was active takes over, and with no tab left there is no current
// canvas.
void ClosePageTab(TZefaPage* Page, QTabWidget* Tabs) {
  auto* sheet = static_cast<QWidget*>(Page->TabSheet);
  Page->TabSheet = nullptr;
  // Worked out before the sheet is deleted, since removing a tab shifts the current index. With
  // tab 2 active the target is 1; with tab 0 active, max(0, -1) keeps it at 0.
  const int target = std::max(0, Tabs->currentIndex() - 1);
  // Compared while the page still knows its canvas; the next line clears that link.
  if (CurrentDesigner == Page->Designer()) CurrentDesigner = nullptr;
  Page->SetDesigner(nullptr);
  // Deleting the sheet also deletes its child widgets, and the tab widget drops the tab by itself.
  delete sheet;
  if (Tabs->count() == 0) {
    CurrentDesigner = nullptr;
    return;
  }
  Tabs->setCurrentIndex(std::min(target, Tabs->count() - 1));
  // The canvas is found by its object name. If the newly active sheet has none, CurrentDesigner is
  // left as it was.
  if (auto* canvas = dynamic_cast<TPageCanvas*>(Tabs->currentWidget()->findChild<QWidget*>("PageCanvas")))
    CurrentDesigner = canvas;
}

// Null before the main form exists and while the library is exiting; callers then build or close
// no tab here.
QTabWidget* PageTabsOfMainWindow() {
  return Library().MainForm && !Library().Exiting ? Library().MainForm->PageTabs() : nullptr;
}

// Sorted by name without case; the first of equal names stays.
using TNameList = std::map<std::string, std::pair<std::string, TZefaComponent*>>;

void ListPage(TZefaPage* Page, bool Qualified, const TClassInfo* Class, const TZefaComponentFilter& Filter,
              TStrings* Strings) {
  TNameList names;
  auto add = [&](TZefaComponent* c, const std::string& name) {
    // An empty filter lets every component through, and Class is then not looked at: only the
    // filter uses it.
    if (!Filter || Filter(c, Class)) names.emplace(UpperCase(name), std::make_pair(name, c));
  };
  // The page goes in first, so in an unqualified list it wins over a component that has the page's
  // own name.
  add(Page, Page->Name());
  for (int i = 0; i < Page->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TZefaComponent*>(Page->Components(i));
    // Compares the exact class name, so a descendant of TShape with another name is still listed.
    if (!c || c->ClassType().Name() == "TShape") continue;
    add(c, Qualified ? Page->Name() + "." + c->Name() : c->Name());
  }
  for (const auto& [key, entry] : names) Strings->AddObject(entry.first, entry.second);
}

}  // namespace

namespace {
// The lookup that was in place before the designer's.
std::function<TComponent*(const std::string&)> previousFindGlobal;
}  // namespace

TComponent* DoFindGlobalComponent(const std::string& Name) {
  // Answers even when ProjectManager is null, without asking the earlier lookup.
  if (SameText(Name, "ProjectManager")) return ProjectManager;
  return previousFindGlobal ? previousFindGlobal(Name) : nullptr;
}

void InstallRuntimeHooks() {
  // Chained once: installing again must not make the lookup ask itself.
  using TLookup = TComponent* (*)(const std::string&);
  // target() answers only for the exact type stored, so the hook must go on being assigned as a
  // plain function pointer for this test to recognise it.
  const TLookup* current = FindGlobalComponentProc.target<TLookup>();
  if (!current || *current != &DoFindGlobalComponent) {
    previousFindGlobal = FindGlobalComponentProc;
    FindGlobalComponentProc = &DoFindGlobalComponent;
  }
  CompressStreamProc = DoCompressStream;
  UncompressStreamProc = DoUncompressStream;
  ModifiedProc = DoModified;
  OpenProjectItemProc = DoOpenProjectItem;
  AddComponentProc = DoAddComponent;
  DeleteComponentProc = DoDeleteComponent;
  GetComponentNamesProc = DoGetComponentNames;
  ZefaNameChangeProc = DoZefaNameChange;
}

void DoCompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  if (Method != 1) CompressStream(Method, Source, Dest);
}

void DoUncompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  if (Method != 1) UncompressStream(Method, Source, Dest);
}

void DoModified(bool Rebuild) {
  // The selection marks the project itself, repaints and rebuilds the rows.
  if (DesignerParts().Modified(Rebuild)) return;
  if (auto* project = dynamic_cast<TZefaProjectManager*>(ProjectManager)) project->SetDataChanged(true);
}

void DoOpenProjectItem(TZefaComponent* Item, bool Open) {
  TZefaProjectManager* project = ProjectOfItem(Item);
  // A run copy of a project gets no tabs and no tree changes. An item without a project passes
  // this test.
  if (project && project->RunCopy) return;
  if (auto* page = dynamic_cast<TZefaPage*>(Item)) {
    QTabWidget* tabs = PageTabsOfMainWindow();
    if (Open) {
      // A page that already has a sheet is not opened twice. The plain tab is made only if
      // DesignerParts declines and there is a main window.
      if (!page->TabSheet && !DesignerParts().OpenPageTab(page) && tabs) OpenPageTab(page, tabs);
      if (!page->IsGlobal()) AnnounceTree(page);
      page->SetVisible(true);
    } else {
      if (page->TabSheet && !DesignerParts().ClosePageTab(page) && tabs) ClosePageTab(page, tabs);
      // Mirrors the announcing on opening: global pages are left out of both.
      if (!page->IsGlobal()) DoDeleteComponent(page);
      // ClosePageTab has already done this; the repeat covers a page without a tab, one closed by
      // DesignerParts and one closed with no main window.
      page->SetDesigner(nullptr);
    }
  } else if (dynamic_cast<TZefaReport*>(Item)) {
    if (ProjectTreeHooks) ProjectTreeHooks->SetNodeBold(Item, Open);
  }
}

void DoAddComponent(TZefaComponent* Component) {
  if (ProjectTreeHooks && Component) ProjectTreeHooks->AddComponent(Component);
}

void DoDeleteComponent(TZefaComponent* Component) {
  // The designer's parts hear of it before the tree does. The project manager is reported to them
  // too, but its tree node is not deleted.
  if (Component) DesignerParts().ComponentGone(Component);
  if (ProjectTreeHooks && Component && Component != ProjectManager) ProjectTreeHooks->DeleteComponent(Component);
}

void DoZefaNameChange(TZefaComponent* Component, const std::string& NewName) {
  if (ProjectTreeHooks && Component) ProjectTreeHooks->RenameComponent(Component, NewName);
  auto* page = dynamic_cast<TZefaPage*>(Component);
  if (!page || !page->TabSheet || Library().Exiting) return;
  // The tab widget that holds the page's sheet, whichever designer made it.
  auto* sheet = static_cast<QWidget*>(page->TabSheet);
  // Climbs because the sheet's direct parent is the tab widget's inner stack, not the tab widget
  // itself.
  for (QWidget* w = sheet->parentWidget(); w; w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      const int index = tabs->indexOf(sheet);
      // Uses the NewName argument, so the text does not depend on whether the component has taken
      // the name yet.
      if (index >= 0) tabs->setTabText(index, QString::fromStdString(NewName));
      return;
    }
}

void DoGetComponentNames(TZefaComponent* Control, const TClassInfo* Class, TStrings* Strings,
                         const TZefaComponentFilter& Filter) {
  if (!Control || !Strings) return;
  // Null when Control is on no page; then there is no unqualified part and no page is left out
  // below.
  auto* own = dynamic_cast<TZefaPage*>(Control->PageComponent());
  TZefaProjectManager* project = ProjectOfItem(Control);
  std::map<std::string, TZefaPage*> candidates;
  auto candidate = [&](TZefaComponent* c) {
    auto* p = dynamic_cast<TZefaPage*>(c);
    // The control's own page is listed separately without a prefix. Of pages with equal names the
    // first added stays, so the active report's come before the global ones.
    if (p && p != own) candidates.emplace(UpperCase(p->Name()), p);
  };
  if (project) {
    // A control on a global page is offered the other global pages only, not those of the active
    // report.
    if (project->ActiveReport && (!own || !own->IsGlobal()))
      for (int i = 0; i < project->ActiveReport->ChildCount(); ++i) candidate(project->ActiveReport->Child(i));
    for (TZefaPage* p : project->GlobalPages) candidate(p);
  }
  // For a control on Page1 the list may run "Page1", "Text1", then "Page2", "Page2.Text1": each
  // page stands under its bare name, and only components on other pages carry the prefix.
  if (own) ListPage(own, false, Class, Filter, Strings);
  for (const auto& [key, page] : candidates) ListPage(page, true, Class, Filter, Strings);
}

}  // namespace zefa::designer
