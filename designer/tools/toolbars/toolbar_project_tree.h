// The project tree: the open project as a tree of its reports with their
// pages and components, its global pages and its data objects. A click
// selects and shows, a right press opens the menu of the node's kind, a drag
// with Ctrl or Alt moves the selection under another container. The tree
// never shows a selection of its own: state images mark the selected nodes.
#pragma once
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "designer/core/runtime_hooks.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/graphics.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QMenu;

namespace zefa {
class TStrings;
class TZefaComponent;
}

namespace zefa::designer {

// What a node stands for: one of the three roots (1 reports, 2 global
// pages, 3 data views), the project, or a component.
struct TNodeData {
  enum TKind { nkNone, nkRoot, nkProject, nkComponent };
  TKind Kind = nkNone;
  int Root = 0;
  TZefaComponent* Component = nullptr;  // the project manager for nkProject
};

// A node of the tree. A component's node and the component's reference to
// it (DesignerEntry) go together: freeing the node clears the reference.
class TProjectNode : public QTreeWidgetItem {
 public:
  explicit TProjectNode(const TNodeData& Data);
  ~TProjectNode() override;
  TNodeData Data;
  // 1 not selected, 2 selected; 3 and 4 the same for a locked control.
  int StateIndex = 1;
};

TNodeData NodeData(const QTreeWidgetItem* Item);
// The node of a component; null when it has none.
TProjectNode* NodeOf(const TZefaComponent* Component);

class TProjectTreeForm;

// The refresh question's subject: "Delete fields: A, B" and "Replace fields:
// C", each translated and ended by a carriage return, for the lists that are
// not empty; empty when both are (nothing to ask).
std::string RefreshSubject(const TStrings& Deleted, const TStrings& Replaced);
// The question itself, translated as a whole once the subject is in.
std::string RefreshQuestion(const std::string& Subject);

class TProjectTreeView : public QTreeWidget {
 public:
  explicit TProjectTreeView(TProjectTreeForm& Form);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  TProjectTreeForm& form_;
  QPoint pressPos_;
  Qt::KeyboardModifiers pressMods_;
};

class TProjectTreeForm : public QWidget, public IZefaProjectTreeHooks {
 public:
  explicit TProjectTreeForm(QWidget* Parent = nullptr);
  ~TProjectTreeForm() override;

  QPointer<TProjectTreeView> ProjectTV;
  QMenu *ReportPopup, *PagePopup, *DataViewPopup, *DatabasePopup, *ProjectPopup, *ProjectTreePopup;
  QAction *ActivateReport1, *DeleteReport1, *PageMenu1, *LoadPageItem, *UnloadPageItem, *DataViewMenu1, *Refresh1,
      *MenuItem1, *ExpandAllMI, *CollapseAllMI;
  TProjectNode* ProjectNode = nullptr;
  TProjectNode* RootNodes[3] = {nullptr, nullptr, nullptr};
  bool ExpandFlag = false;
  TProjectNode* ClickedNode = nullptr;
  TZefaComponent* DropTarget = nullptr;
  // Set by a press that may start a drag: the drag begins once the mouse
  // moved past the threshold with the button down.
  bool DragArmed = false;
  // The popup that the last press opened (tests read it; the view shows it).
  QMenu* LastPopup = nullptr;

  // ---- The runtime's hooks ----
  void AddComponent(TZefaComponent* Component) override;
  void DeleteComponent(TZefaComponent* Component) override;
  void RenameComponent(TZefaComponent* Component, const std::string& NewName) override;
  void SetNodeBold(TZefaComponent* Component, bool Bold) override;
  void ReorderNode(TZefaComponent* Component, int Operation) override;

  // ---- The project editor's events ----
  void RebuildRoot();
  void FinishRebuild();
  void LoadImages();
  // The state images follow the property panel's selection.
  void SyncStates();

  // ---- What the user does ----
  // A press at Point (view coordinates) with Button and Modifiers; Popup
  // menus open at Global (16 pixels right of the press).
  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Point, QPoint Global);
  void SelectByClick(TZefaComponent* C, bool Toggle);
  void DoubleClick();
  bool DragOver(QTreeWidgetItem* Target);
  // Moves the top-level selection under the drop target; the number moved.
  int Drop();
  void PagePopupOpening();
  void ActivateReport();
  void DeleteSelected();
  void LoadPage();
  void ExpandAll();
  void CollapseAll();
  // Shows the tree's tool window and the node of the first selected
  // component, its parents expanded.
  void GotoSelected();
  void Refresh();

  // Opens Menu at Global; tests replace it.
  std::function<void(QMenu* Menu, QPoint Global)> PopupProc;
  std::vector<TOwned<TActionRef>> ShortCutRefs;

 private:
  std::vector<TProjectNode*> marked_;
  std::vector<QIcon> images_;
};

extern TProjectTreeForm* ProjectTreeForm;
// The main window's popup of the selected components; unset: none opens.
extern std::function<void(const TPoint& ScreenPoint)> ControlPopupProc;
// The main window's Unload Page command; unset: nothing happens.
extern std::function<void()> UnloadPageProc;

class TProjectTreeToolWindow : public TZefaProjectToolWindow {
  ZF_CLASS(TProjectTreeToolWindow)
 public:
  TProjectTreeToolWindow();
  void CreateControls(TZefaWidget Parent) override;
  // Nodes outlive docking in Qt: the references stay true.
  void DockChanged() override {}
};

class TProjectTreeProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TProjectTreeProjectEditor)
 public:
  TProjectTreeProjectEditor() = default;
  void AfterProjectOpen() override;
  void AfterNewProject() override;
  void PrepareViewChange(bool Rebuild) override;
  void AfterViewChange(bool Rebuild) override;
  void AfterNewReport(TZefaReport*) override;
  void ShowControlPopup(const TPoint* Point) override;
  void LoadState() override;
  void SaveState() override {}
  // A designer that starts without loading a project (the library's) shows
  // the project it has, rather than an empty tree.
  void Initialize() override;
  // The state images follow the selection.
  void AfterSelectionChange() override;
  // "Expand Project Tree" and "Collapse Project Tree" run Expand All and
  // Collapse All.
  void AddShortCuts() override;
};

void RegisterProjectTree();

}  // namespace zefa::designer
