/*
 * Shows the open project as a tree and turns presses, drags and menu commands on its nodes into
 * changes of selection, active report and component parents. The view translates Qt events into
 * calls on the form, and the form records the pressed node and the drop target for later steps to
 * read back. The selection itself lives in the property panel; SyncStates copies it into the
 * nodes' state images. Nodes and components point at each other through DesignerEntry. A full
 * rebuild runs RebuildRoot, then AddComponent with parents before their children, then
 * FinishRebuild, which turns painting back on.
 */
#include "designer/tools/toolbars/toolbar_project_tree.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/format.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/forms/guard.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

// Set by the form's constructor and reset by its destructor, so callers test it for null before
// each use.
TProjectTreeForm* ProjectTreeForm = nullptr;
std::function<void(const TPoint& ScreenPoint)> ControlPopupProc;
std::function<void()> UnloadPageProc;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
// Canvases take the tree's drags of fields and controls too.
constexpr const char* kDragFormat = kTreeDragFormat;

// Null when there is no project manager or when it is of another class; callers have to test the
// result.
TZefaProjectManager* Pm() { return dynamic_cast<TZefaProjectManager*>(ProjectManager); }

bool IsProjectItem(const TZefaComponent* C) { return C->HasRole(zrProjectItem) || C->HasRole(zrProjectManager); }

// Compares by pointer, not by name: a page that merely shares its name with a catalog page does
// not count. Without a project manager the answer is false.
bool IsGlobalPage(const TZefaComponent* C) {
  TZefaProjectManager* pm = Pm();
  const auto* page = dynamic_cast<const TZefaPage*>(C);
  return pm && page && std::find(pm->GlobalPages.begin(), pm->GlobalPages.end(), page) != pm->GlobalPages.end();
}

// The project item that owns C.
TComponent* OwningItem(TZefaComponent* C) {
  // The walk starts at the owner, so C itself is not returned even when it is a project item.
  // Owners that are not TZefaComponent are stepped over, not taken as the end.
  for (TComponent* o = C->Owner(); o; o = o->Owner())
    if (auto* z = dynamic_cast<TZefaComponent*>(o); z && IsProjectItem(z)) return z;
  return nullptr;
}

// The state image in front of the node's own picture.
class TStateDelegate : public QStyledItemDelegate {
 public:
  explicit TStateDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {}
  // Draws the state glyph for component nodes and leaves the rest of the row to the base class.
  // The parent is cast without a check, so this delegate may only be created with a QTreeWidget as
  // its parent.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    auto* view = static_cast<const QTreeWidget*>(parent());
    auto* node = dynamic_cast<const TProjectNode*>(view->itemFromIndex(Index));
    QStyleOptionViewItem rest(Option);
    // Selection and focus are removed from the copied option so that the base class draws no
    // highlight; the state glyph alone shows what is selected.
    rest.state &= ~QStyle::State_Selected;
    rest.state &= ~QStyle::State_HasFocus;
    if (node && node->Data.Kind == TNodeData::nkComponent) {
      // The glyph is 16 pixels square and centred in the row: a row 18 high puts it (18 - 16) / 2
      // = 1 pixel below the top. The icon and text then start 17 pixels in, which leaves a gap of
      // one pixel.
      const QRect mark(Option.rect.left(), Option.rect.top() + (Option.rect.height() - 16) / 2, 16, 16);
      Painter->drawPixmap(mark, StateGlyph(node->StateIndex));
      rest.rect.setLeft(Option.rect.left() + 17);
    }
    QStyledItemDelegate::paint(Painter, rest, Index);
  }
  // Widens the row by the same 17 pixels that paint takes for the glyph, so the text is not cut
  // short. The minimum height of 18 leaves room for the 16-pixel glyph.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize s = QStyledItemDelegate::sizeHint(Option, Index);
    return QSize(s.width() + 17, std::max(s.height(), 18));
  }
  static QPixmap StateGlyph(int Index) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    // The two properties are read from one number: 2 and 4 fill the box blue, 3 and 4 add the red
    // stroke. A selected locked control, 4, gets both; 1 gets a plain white box.
    const bool selected = Index == 2 || Index == 4, locked = Index >= 3;
    g.setPen(QColor(0x40, 0x40, 0x40));
    g.setBrush(selected ? QColor(0x20, 0x70, 0xE0) : QColor(0xFF, 0xFF, 0xFF));
    g.drawRect(3, 3, 9, 9);
    if (locked) {
      g.setPen(QColor(0xC0, 0x20, 0x20));
      g.drawLine(2, 13, 13, 2);
    }
    return p;
  }
};

}  // namespace

// ---- Nodes -----------------------------------------------------------------------

TProjectNode::TProjectNode(const TNodeData& D) : Data(D) {}

// Clears the component's reference only if it still points to this node, so a component that has
// since been given another node keeps that one. Deleting an item also deletes its children, so a
// whole subtree detaches itself this way.
TProjectNode::~TProjectNode() {
  // The project node's manager may be gone already; it is never touched here.
  if (Data.Kind == TNodeData::nkComponent && Data.Component && Data.Component->DesignerEntry == this)
    Data.Component->DesignerEntry = nullptr;
}

// A null item, or one that is not a TProjectNode, gives a default TNodeData of kind nkNone, so
// callers can test Kind without checking the item first.
TNodeData NodeData(const QTreeWidgetItem* Item) {
  auto* node = dynamic_cast<const TProjectNode*>(Item);
  return node ? node->Data : TNodeData{};
}

// The cast is unchecked: DesignerEntry may hold nothing but a TProjectNode or null.
TProjectNode* NodeOf(const TZefaComponent* Component) {
  return Component ? static_cast<TProjectNode*>(Component->DesignerEntry) : nullptr;
}

// ---- View ------------------------------------------------------------------------

TProjectTreeView::TProjectTreeView(TProjectTreeForm& Form) : form_(Form) {
  setObjectName("ProjectTV");
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(19);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Must follow setDragDropMode, which switches Qt's own dragging on for the DragDrop mode. Drags
  // are started by mouseMoveEvent instead, since they depend on the modifiers held at the press.
  setDragEnabled(false);
  setItemDelegate(new TStateDelegate(this));
  // Both signals are emitted while the node is being opened or closed, so a press that toggles a
  // node has set the flag by the time MouseDown reads it.
  connect(this, &QTreeWidget::itemExpanded, this, [this] { form_.ExpandFlag = true; });
  connect(this, &QTreeWidget::itemCollapsed, this, [this] { form_.ExpandFlag = true; });
}

// The base class is not called, so opening and closing a node is done here. The sign occupies the
// one indentation step left of the item: with an indentation of 19 and an item starting at x = 38,
// presses from 19 to 37 toggle it.
void TProjectTreeView::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  pressPos_ = p;
  pressMods_ = Event->modifiers();
  Guarded([&] {
    // A press on the plus or minus sign opens or closes the node only.
    if (QTreeWidgetItem* item = itemAt(p); item && item->childCount() > 0 && p.x() < visualItemRect(item).left() &&
                                             p.x() >= visualItemRect(item).left() - indentation())
      item->setExpanded(!item->isExpanded());
    // Has to come after the toggle: MouseDown sees ExpandFlag set by it and then drops the press
    // instead of selecting the node.
    form_.MouseDown(Event->button(), Event->modifiers(), p, mapToGlobal(p) + QPoint(16, 0));
  });
  Event->accept();
}

void TProjectTreeView::mouseMoveEvent(QMouseEvent* Event) {
  if (!form_.DragArmed || !(Event->buttons() & Qt::LeftButton)) return;
  if ((Event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  // Disarmed before the drag runs, so that one press starts at most one drag.
  form_.DragArmed = false;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  // The bytes are only a marker. This view checks the format alone, and the components to move are
  // taken from the property panel's selection when the drop comes.
  mime->setData(kDragFormat, QByteArray("node"));
  drag->setMimeData(mime);
  TProjectNode* pressed = form_.ClickedNode;
  // Describes the drag for as long as it runs: the pressed component and whether Ctrl was down at
  // the press, not at this moment. It is filled before exec, which returns only when the drag is
  // over, and emptied right after.
  TreeDrag = {pressed && pressed->Data.Kind == TNodeData::nkComponent ? pressed->Data.Component : nullptr,
              (pressMods_ & Qt::ControlModifier) != 0};
  drag->exec(Qt::MoveAction);
  TreeDrag = {};
}

void TProjectTreeView::mouseReleaseEvent(QMouseEvent* Event) {
  form_.DragArmed = false;
  Event->accept();
}

void TProjectTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
  Guarded([&] { form_.DoubleClick(); });
  Event->accept();
}

// Accepting the key without calling the base class turns off the view's built-in keyboard
// navigation and keeps the key from travelling on to the parent widget.
void TProjectTreeView::keyPressEvent(QKeyEvent* Event) { Event->accept(); }

// Accepts this view's own drags wherever they enter, since Qt sends move events only after an
// accepted enter. Whether a particular node can take the drop is decided in dragMoveEvent.
void TProjectTreeView::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->source() == this && Event->mimeData()->hasFormat(kDragFormat))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TProjectTreeView::dragMoveEvent(QDragMoveEvent* Event) {
  bool ok = false;
  // DragOver also records the node's component as the drop target, which dropEvent depends on. If
  // the call does not complete, ok stays false and the position is refused.
  Guarded([&] { ok = Event->source() == this && form_.DragOver(itemAt(Event->position().toPoint())); });
  if (ok)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

// Does not look at the drop position again: Drop uses the target stored by the last move event.
void TProjectTreeView::dropEvent(QDropEvent* Event) {
  Guarded([&] { form_.Drop(); });
  Event->acceptProposedAction();
}

// ---- Form ------------------------------------------------------------------------

TProjectTreeForm::TProjectTreeForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ProjectTreeForm");
  ProjectTV = new TProjectTreeView(*this);
  // Builds one menu entry with a translated caption and connects it to a method of the form. A
  // null Run leaves the action unconnected, as for UnloadPageItem, which is connected separately
  // below.
  auto item = [this](QMenu* Menu, const char* Name, const char* Caption, void (TProjectTreeForm::*Run)()) {
    QAction* a = Menu->addAction(Q(Trans(Caption)));
    a->setObjectName(Name);
    if (Run) connect(a, &QAction::triggered, this, [this, Run] { Guarded([&] { (this->*Run)(); }); });
    return a;
  };
  auto menu = [this](const char* Name) {
    auto* m = new QMenu(this);
    m->setObjectName(Name);
    return m;
  };
  ReportPopup = menu("ReportPopup");
  ActivateReport1 = item(ReportPopup, "ActivateReport1", "&Activate Report", &TProjectTreeForm::ActivateReport);
  DeleteReport1 = item(ReportPopup, "DeleteReport1", "&Delete Report", &TProjectTreeForm::DeleteSelected);
  PagePopup = menu("PagePopup");
  connect(PagePopup, &QMenu::aboutToShow, this, [this] { Guarded([&] { PagePopupOpening(); }); });
  PageMenu1 = item(PagePopup, "PageMenu1", "&Delete Page", &TProjectTreeForm::DeleteSelected);
  LoadPageItem = item(PagePopup, "LoadPageItem", "&Load Page", &TProjectTreeForm::LoadPage);
  UnloadPageItem = item(PagePopup, "UnloadPageItem", "&Unload Page", nullptr);
  // UnloadPageProc is read when the command is triggered, so it may be set after the form has been
  // built.
  connect(UnloadPageItem, &QAction::triggered, this, [] { Guarded([] { if (UnloadPageProc) UnloadPageProc(); }); });
  DataViewPopup = menu("DataViewPopup");
  DataViewMenu1 = item(DataViewPopup, "DataViewMenu1", "&Delete", &TProjectTreeForm::DeleteSelected);
  Refresh1 = item(DataViewPopup, "Refresh1", "&Refresh", &TProjectTreeForm::Refresh);
  DatabasePopup = menu("DatabasePopup");
  MenuItem1 = item(DatabasePopup, "MenuItem1", "&Delete", &TProjectTreeForm::DeleteSelected);
  ProjectPopup = menu("ProjectPopup");
  ProjectTreePopup = menu("ProjectTreePopup");
  ExpandAllMI = item(ProjectTreePopup, "ExpandAllMI", "&Expand All", &TProjectTreeForm::ExpandAll);
  CollapseAllMI = item(ProjectTreePopup, "CollapseAllMI", "&Collapse All", &TProjectTreeForm::CollapseAll);
  // A menu without actions is not shown. ProjectPopup gets none here, so it stays closed unless
  // entries are added to it elsewhere.
  PopupProc = [](QMenu* Menu, QPoint Global) {
    if (!Menu->actions().isEmpty()) Menu->popup(Global);
  };
  ProjectTreeForm = this;
  ProjectTreeHooks = this;
}

TProjectTreeForm::~TProjectTreeForm() {
  // The globals are reset only while they still point to this form; a form created later has put
  // itself there and must stay registered.
  if (ProjectTreeHooks == this) ProjectTreeHooks = nullptr;
  if (ProjectTreeForm == this) ProjectTreeForm = nullptr;
  // The view may sit in the tool window by now and be destroyed with it, in which case the
  // QPointer has become null. A view that still has a parent is left for that parent to delete.
  if (ProjectTV) {
    // The nodes clear their components' references while those still live.
    if (!Library().Exiting) ProjectTV->clear();
    if (!ProjectTV->parent()) delete ProjectTV.data();
  }
}

// Keeps the order of the source list, because component image indexes are used directly as
// positions in images_. Nodes take their icon when they are created, so nodes that already exist
// do not change.
void TProjectTreeForm::LoadImages() {
  images_.clear();
  if (const TProjectImages* images = ProjectImages())
    for (const QImage& image : images->Images) images_.emplace_back(QPixmap::fromImage(MaskedImage(image)));
}

// Adds at most one node per component; a second call for the same one does nothing. The parent's
// node has to exist already, otherwise the component is skipped silently, so callers add from the
// top down.
void TProjectTreeForm::AddComponent(TZefaComponent* C) {
  if (!ProjectTV || !C || NodeOf(C)) return;
  QTreeWidgetItem* parent = nullptr;
  const TProjectImages* images = ProjectImages();
  int image = images ? ComponentImageIndex(&C->ClassType()) : -1;
  if (C->HasRole(zrDataObject))
    parent = RootNodes[2];
  else if (C->HasRole(zrReport))
    parent = RootNodes[0];
  else if (IsGlobalPage(C)) {
    parent = RootNodes[1];
    if (images) image = images->GlobalPageImage;
  } else if (C->HasRole(zrPage))
    parent = NodeOf(C->ReportComponent());
  else
    parent = NodeOf(C->Parent());
  if (!parent) return;
  auto* node = new TProjectNode({TNodeData::nkComponent, 0, C});
  node->setText(0, Q(C->Name()));
  // An index of -1, or one beyond the loaded images, leaves the node without an icon.
  if (image >= 0 && static_cast<size_t>(image) < images_.size()) node->setIcon(0, images_[static_cast<size_t>(image)]);
  parent->addChild(node);
  C->DesignerEntry = node;
}

// Handles three cases: at process exit the nodes stay but forget their components, the project
// node stays without its manager, and an ordinary component loses its node and the whole subtree.
// Raw pointers to the removed nodes are dropped before the nodes are freed.
void TProjectTreeForm::DeleteComponent(TZefaComponent* C) {
  if (Library().Exiting) {
    // The process is ending and Qt may be gone: the nodes stay (they go
    // with the tree) but forget their components.
    std::function<void(QTreeWidgetItem*)> forget = [&](QTreeWidgetItem* n) {
      if (auto* node = dynamic_cast<TProjectNode*>(n)) node->Data.Component = nullptr;
      for (int i = 0; i < n->childCount(); ++i) forget(n->child(i));
    };
    if (TProjectNode* node = NodeOf(C)) forget(node);
    C->DesignerEntry = nullptr;
    return;
  }
  if (TProjectNode* node = NodeOf(C); node && node->Data.Kind == TNodeData::nkProject) {
    // A project manager freed while it is not the current one (a new project
    // replaces it): the project node and the three roots belong to the tree
    // and stay until the next rebuild; only the reference goes.
    node->Data.Component = nullptr;
    C->DesignerEntry = nullptr;
    return;
  }
  marked_.erase(std::remove(marked_.begin(), marked_.end(), NodeOf(C)), marked_.end());
  if (TProjectNode* node = NodeOf(C)) {
    // Its descendants' nodes go with it.
    std::vector<TProjectNode*> below;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
      for (int i = 0; i < n->childCount(); ++i) {
        below.push_back(static_cast<TProjectNode*>(n->child(i)));
        walk(n->child(i));
      }
    };
    walk(node);
    // marked_ holds raw pointers that the next SyncStates writes through, so every node about to
    // be freed has to leave the list first.
    for (TProjectNode* n : below) marked_.erase(std::remove(marked_.begin(), marked_.end(), n), marked_.end());
    if (ClickedNode == node || std::count(below.begin(), below.end(), ClickedNode)) ClickedNode = nullptr;
    // Detaches the node from its parent and deletes its children too. Each destructor resets the
    // DesignerEntry of its own component.
    delete node;
  }
  if (DropTarget == C) DropTarget = nullptr;
}

void TProjectTreeForm::RenameComponent(TZefaComponent* C, const std::string& NewName) {
  if (TProjectNode* node = NodeOf(C)) node->setText(0, Q(NewName));
}

void TProjectTreeForm::SetNodeBold(TZefaComponent* C, bool Bold) {
  if (TProjectNode* node = NodeOf(C)) {
    QFont f = node->font(0);
    f.setBold(Bold);
    node->setFont(0, f);
  }
}

// First half of a rebuild: empties the tree and creates the project node with its three roots. It
// switches painting off, so FinishRebuild must follow or the view stays frozen. Components are
// added between the two.
void TProjectTreeForm::RebuildRoot() {
  if (!ProjectTV) return;
  TZefaProjectManager* pm = Pm();
  if (ProjectNode) ProjectNode->Data.Component = pm;
  // The project node's destructor does not touch the manager, so its reference has to be reset
  // here, before clear frees the node.
  if (pm) pm->DesignerEntry = nullptr;
  ProjectTV->setUpdatesEnabled(false);
  // These members point to nodes or to components of the old tree, and have to be emptied before
  // the nodes go.
  marked_.clear();
  ClickedNode = nullptr;
  DropTarget = nullptr;
  ProjectTV->clear();
  const TProjectImages* images = ProjectImages();
  auto icon = [&](int Index) {
    return Index >= 0 && static_cast<size_t>(Index) < images_.size() ? images_[static_cast<size_t>(Index)] : QIcon();
  };
  ProjectNode = new TProjectNode({TNodeData::nkProject, 0, pm});
  ProjectNode->setText(0, Q(pm ? pm->Name() : std::string()));
  ProjectNode->setIcon(0, icon(images ? images->ProjectManagerImage : -1));
  ProjectTV->addTopLevelItem(ProjectNode);
  if (pm) pm->DesignerEntry = ProjectNode;
  const char* roots[3] = {"Report Library", "Global Page Catalog", "Data View Dictionary"};
  const int rootImages[3] = {images ? images->ReportsImage : -1, images ? images->GlobalPagesImage : -1,
                             images ? images->DataViewsImage : -1};
  for (int i = 0; i < 3; ++i) {
    // Root numbers start at 1 while the array starts at 0: the reports root is number 1 in
    // RootNodes[0], the data views root number 3 in RootNodes[2].
    RootNodes[i] = new TProjectNode({TNodeData::nkRoot, i + 1, nullptr});
    RootNodes[i]->setText(0, Q(Trans(roots[i])));
    RootNodes[i]->setIcon(0, icon(rootImages[i]));
    ProjectNode->addChild(RootNodes[i]);
  }
  ProjectNode->setExpanded(true);
  // Opening the project node has just set the flag through the itemExpanded signal. Without this
  // reset the user's first press would be swallowed.
  ExpandFlag = false;
  ProjectTV->clearSelection();
}

void TProjectTreeForm::FinishRebuild() {
  if (!ProjectTV) return;
  // The name is read again because it may have changed since RebuildRoot set the text, for
  // instance by loading a project in between.
  if (TZefaProjectManager* pm = Pm(); pm && ProjectNode) ProjectNode->setText(0, Q(pm->Name()));
  ProjectTV->setUpdatesEnabled(true);
  SyncStates();
}

// Resets the nodes marked last time, then marks those of the panel's present selection. Keeping
// the list avoids a walk over the whole tree at each selection change. Selected components without
// a node are passed over.
void TProjectTreeForm::SyncStates() {
  // Removes the selection but keeps the lock: 4 becomes 3 and 2 becomes 1.
  for (TProjectNode* n : marked_) n->StateIndex = n->StateIndex >= 3 ? 3 : 1;
  marked_.clear();
  TZefaPropertyPanel& panel = PropertyPanel();
  for (int32_t i = 0; i < panel.SelectionCount(); ++i)
    if (TProjectNode* n = NodeOf(panel.Selection(i))) {
      auto* control = dynamic_cast<TZefaControl*>(n->Data.Component);
      n->StateIndex = control && control->IsLocked() ? 4 : 2;
      marked_.push_back(n);
    }
  // StateIndex is a plain member that Qt knows nothing about, so changing it does not repaint the
  // row by itself.
  if (ProjectTV) ProjectTV->viewport()->update();
}

// Decides what a press means. Plain and Shift presses change the selection, Ctrl or Alt alone may
// arm a drag, and Shift together with Ctrl or Alt selects groups. A right press opens the menu
// that fits the node.
void TProjectTreeForm::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Point,
                                 QPoint Global) {
  if (!ProjectTV) return;
  ProjectTV->clearSelection();
  DragArmed = false;
  LastPopup = nullptr;
  // The press has opened or closed a node, so it uses up the flag and does nothing else.
  // ClickedNode is emptied too, which keeps a following double click from acting on the node.
  if (ExpandFlag) {
    ExpandFlag = false;
    ClickedNode = nullptr;
    return;
  }
  QTreeWidgetItem* at = ProjectTV->itemAt(Point);
  // itemAt answers for the whole row, including the indentation. The rectangle test makes a press
  // left of the item count as a press on empty space.
  ClickedNode = at && ProjectTV->visualItemRect(at).contains(Point) ? static_cast<TProjectNode*>(at) : nullptr;
  const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier,
             alt = Modifiers & Qt::AltModifier;
  auto popup = [&](QMenu* Menu) {
    LastPopup = Menu;
    if (PopupProc) PopupProc(Menu, Global);
  };
  TZefaComponent* C = ClickedNode && ClickedNode->Data.Kind == TNodeData::nkComponent ? ClickedNode->Data.Component
                                                                                        : nullptr;
  // Reached for empty space, the three roots and the project node, none of which is a component
  // node; all of them share the general menu.
  if (!C) {
    if (Button == Qt::RightButton) popup(ProjectTreePopup);
    return;
  }
  // With Ctrl or Alt held the selection stays as it is, because it is what a drag would move.
  if (!ctrl && !alt) SelectByClick(C, shift);
  if (Button == Qt::LeftButton) {
    if (!ctrl && !alt) {
      if (PageDesignerEventHandler) PageDesignerEventHandler->ShowPage(C);
    } else if (shift && ctrl) {
      if (!C->HasRole(zrDataObject) && !C->HasRole(zrReport)) PropertyPanel().SelectChildren(C);
      return;
    } else if (shift && alt) {
      if (IsProjectItem(C)) return;
      if (TComponent* owner = OwningItem(C)) PropertyPanel().SelectClass(owner, C->ClassType());
      return;
    } else {
      const bool item = IsProjectItem(C);
      if (ctrl)
        DragArmed = dynamic_cast<TZefaMemoField*>(C) ||
                    (!item && !dynamic_cast<TZefaGraphicField*>(C) && !dynamic_cast<TZefaBlobField*>(C));
      if (!DragArmed && alt) DragArmed = !item;
    }
    // Forgets the target of an earlier drag, so a drop can only land on a node that the new drag
    // has passed over.
    DropTarget = nullptr;
  } else if (Button == Qt::RightButton) {
    if (PageDesignerEventHandler) PageDesignerEventHandler->ShowPage(C);
    if (C->HasRole(zrReport))
      popup(ReportPopup);
    else if (C->HasRole(zrPage))
      popup(PagePopup);
    else if (dynamic_cast<TZefaBaseDataView*>(C))
      popup(DataViewPopup);
    else if (C->HasRole(zrDataObject))
      popup(DatabasePopup);
    else if (C->HasRole(zrProjectManager))
      popup(ProjectPopup);
    else if (PropertyPanel().SelectionCount() > 0 && ControlPopupProc)
      ControlPopupProc(TPoint{Global.x(), Global.y()});
  }
}

// Project items replace the selection even when Toggle is set. A component that its parent does
// not show in the designer leaves the selection untouched.
void TProjectTreeForm::SelectByClick(TZefaComponent* C, bool Toggle) {
  TZefaPropertyPanel& panel = PropertyPanel();
  auto only = [&] {
    panel.BeginUpdate();
    TScopeGuard end([&] { panel.EndUpdate(); });
    panel.ClearSelection();
    panel.Select(C);
  };
  if (IsProjectItem(C)) return only();
  if (C->Parent() && !C->Parent()->ShowInDesigner(C)) return;
  if (Toggle)
    panel.ToggleSelection(C);
  else if (!panel.IsSelected(C))
    only();
}

// Acts on the node recorded by the press that came before. A report that is already active is left
// alone, and a global page is loaded only if some report is active.
void TProjectTreeForm::DoubleClick() {
  TZefaComponent* C = ClickedNode && ClickedNode->Data.Kind == TNodeData::nkComponent ? ClickedNode->Data.Component
                                                                                        : nullptr;
  TZefaProjectManager* pm = Pm();
  if (!C || !pm) return;
  if (C->HasRole(zrReport) && C != pm->ActiveReport) {
    ActivateReport();
  } else if (IsGlobalPage(C) && pm->ActiveReport) {
    // LoadPage takes its page from the first entry of the panel's selection, so the page has to be
    // made the selection first.
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(C);
    LoadPage();
  }
}

// Checks only that the target can hold children at all and remembers it in DropTarget. Whether
// each dragged component may go there is tested one by one in Drop.
bool TProjectTreeForm::DragOver(QTreeWidgetItem* Target) {
  const TNodeData d = NodeData(Target);
  if (d.Kind == TNodeData::nkComponent && d.Component && d.Component->AcceptsChildren()) {
    DropTarget = d.Component;
    return true;
  }
  DropTarget = nullptr;
  return false;
}

// Refused components are skipped and the rest still move: with three selected and one refused, the
// result is 2. Without a target that has a node, nothing moves and the result is 0.
int TProjectTreeForm::Drop() {
  TZefaComponent* target = DropTarget;
  TProjectNode* targetNode = NodeOf(target);
  if (!target || !targetNode) return 0;
  // The list changes as components move: work on a copy.
  const std::vector<TZefaComponent*> moving = PropertyPanel().TopLevelSelection();
  int moved = 0;
  for (TZefaComponent* s : moving) {
    if (!CanSetParent(s, target)) continue;
    s->SetParent(target);
    if (auto* control = dynamic_cast<TZefaControl*>(s)) control->MovePips();
    // The node follows its component, whatever parent node it hangs from at this point, and
    // becomes the last child of the target's node.
    if (TProjectNode* node = NodeOf(s); node && node->parent()) {
      node->parent()->removeChild(node);
      targetNode->addChild(node);
    }
    ++moved;
  }
  // The project is marked as changed only when something really moved.
  if (moved > 0) {
    if (CurrentDesigner) CurrentDesigner->Invalidate();
    if (TZefaProjectManager* pm = Pm()) pm->SetDataChanged(true);
  }
  return moved;
}

// Runs just before the menu appears. Load and Unload are visible for global pages only, and
// exactly one of them is enabled. Loaded pages are matched to the catalog page by name, not by
// pointer.
void TProjectTreeForm::PagePopupOpening() {
  TZefaComponent* p = PropertyPanel().Selection(0);
  TZefaProjectManager* pm = Pm();
  const bool global = p && IsGlobalPage(p);
  bool loaded = false;
  if (global && pm && pm->ActiveReport)
    for (TZefaPage* page : pm->ActiveReport->LoadedPages())
      if (page && page->Name() == p->Name()) loaded = true;
  LoadPageItem->setVisible(global);
  LoadPageItem->setEnabled(!loaded);
  UnloadPageItem->setVisible(global);
  UnloadPageItem->setEnabled(loaded);
}

// Activates the clicked report, provided the event handler does not veto it. The selection and the
// current designer are cleared before the view changes, and the report is selected again at the
// end.
void TProjectTreeForm::ActivateReport() {
  if (ReportActionEventHandler && !ReportActionEventHandler->BeforeReportActivate()) return;
  TZefaComponent* C = ClickedNode && ClickedNode->Data.Kind == TNodeData::nkComponent ? ClickedNode->Data.Component
                                                                                        : nullptr;
  auto* report = dynamic_cast<TZefaReport*>(C);
  TZefaProjectManager* pm = Pm();
  if (!report || !pm) return;
  PropertyPanel().ClearSelection();
  CurrentDesigner = nullptr;
  // With false, this tree's own handlers of the two view change events do nothing, so the nodes
  // stay in place.
  if (ProjectEventHandler) ProjectEventHandler->PrepareViewChange(false);
  pm->ActivateReport(report);
  // The view change must not lose the page the report had open.
  const std::string pageName = pm->ActiveReport ? pm->ActiveReport->ActivePageName : std::string();
  if (ProjectEventHandler) ProjectEventHandler->AfterViewChange(false);
  if (pm->ActiveReport) pm->ActiveReport->ActivePageName = pageName;
  if (ReportActionEventHandler) ReportActionEventHandler->AfterReportActivate();
  // The view change opened the report's pages and may have selected one: the
  // panel shows the report alone.
  TZefaPropertyPanel& panel = PropertyPanel();
  panel.BeginUpdate();
  TScopeGuard end([&] { panel.EndUpdate(); });
  panel.ClearSelection();
  panel.Select(report);
}

void TProjectTreeForm::DeleteSelected() {
  if (!CurrentDesigner) return;
  // A pending edit in the panel is committed while the component it belongs to still exists.
  CommitPanelEdit();
  PropertyPanel().DeleteSelection();
}

void TProjectTreeForm::LoadPage() {
  TZefaProjectManager* pm = Pm();
  auto* page = dynamic_cast<TZefaPage*>(PropertyPanel().Selection(0));
  // All conditions are checked here because a double click arrives without passing through the
  // menu and its disabled entries.
  if (!pm || !pm->ActiveReport || !page || !IsGlobalPage(page)) return;
  // A page listed twice would open twice.
  for (TZefaPage* loaded : pm->ActiveReport->LoadedPages())
    if (loaded && loaded->Name() == page->Name()) return;
  pm->ActiveReport->LoadPage(page);
}

void TProjectTreeForm::ExpandAll() {
  if (ProjectTV) ProjectTV->expandAll();
}

// Moves the node among its siblings. With 4 children and the node at position 1, operation 13
// gives 2, 14 gives 0, 15 gives 3 and 16 gives 0. Results are kept within the list, and any other
// operation leaves the node where it is.
void TProjectTreeForm::ReorderNode(TZefaComponent* Component, int Operation) {
  TProjectNode* node = NodeOf(Component);
  QTreeWidgetItem* parent = node ? node->parent() : nullptr;
  if (!parent) return;
  const int at = parent->indexOfChild(node);
  int to = at;
  if (Operation == 13) to = std::min(at + 1, parent->childCount() - 1);
  if (Operation == 14) to = std::max(at - 1, 0);
  if (Operation == 15) to = parent->childCount() - 1;
  if (Operation == 16) to = 0;
  if (to == at) return;
  // Taking an item out of the tree loses its expanded state, so it is saved here and restored
  // after the insertion.
  const bool open = node->isExpanded();
  parent->takeChild(at);
  parent->insertChild(to, node);
  node->setExpanded(open);
}

void TProjectTreeForm::GotoSelected() {
  TZefaPropertyPanel& panel = PropertyPanel();
  if (!ProjectTV || panel.SelectionCount() == 0) return;
  TProjectNode* node = NodeOf(panel.Selection(0));
  if (!node) return;
  if (TMainForm* main = Library().MainForm.get()) main->ShowToolWindows(true, "TProjectTreeToolWindow", false);
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  ProjectTV->scrollToItem(node);
}

// Closes children before their parents, so that a root opened again shows its nodes closed. The
// project node is kept open, otherwise the three roots would disappear from view.
void TProjectTreeForm::CollapseAll() {
  if (!ProjectTV) return;
  std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* n) {
    for (int i = 0; i < n->childCount(); ++i) collapse(n->child(i));
    n->setExpanded(false);
  };
  for (TProjectNode* root : RootNodes)
    if (root) collapse(root);
  if (ProjectNode) ProjectNode->setExpanded(true);
}

// Calls CreateFields twice: first with two lists and false, whose names form the question, then
// without lists and with true. Empty lists skip the question. Any answer but Yes returns before
// the second call.
void TProjectTreeForm::Refresh() {
  auto* view = dynamic_cast<TZefaBaseDataView*>(PropertyPanel().Selection(0));
  if (!view) return;
  platform::UiServices& ui = platform::Services();
  // Restores the normal cursor on every way out, including the return after a refused question.
  TScopeGuard normal([&ui] { ui.SetScreenCursor(crDefault); });
  TOwned<TStringList> deleted(Create<TStringList>()), replaced(Create<TStringList>());
  ui.SetScreenCursor(crHourGlass);
  CreateFields(view, deleted.get(), replaced.get(), false);
  const std::string text = RefreshSubject(*deleted, *replaced);
  // The hourglass is taken away while the question is on screen and put back for the second call.
  ui.SetScreenCursor(crDefault);
  if (!text.empty() && ui.MessageBox(platform::MsgKind::Warning, RefreshQuestion(text), platform::mbYesNoCancel,
                                     platform::mrYes) != platform::mrYes)
    return;
  ui.SetScreenCursor(crHourGlass);
  CreateFields(view, nullptr, nullptr, true);
}

std::string RefreshSubject(const TStrings& Deleted, const TStrings& Replaced) {
  auto line = [](const char* Caption, const TStrings& Names) {
    std::string s = Trans(Caption) + ": ";
    for (int i = 0; i < Names.Count(); ++i) s += (i ? ", " : "") + Names.Strings(i);
    return s + "\r";
  };
  std::string text;
  if (Deleted.Count() > 0) text += line("Delete fields", Deleted);
  if (Replaced.Count() > 0) text += line("Replace fields", Replaced);
  return text;
}

std::string RefreshQuestion(const std::string& Subject) {
  return Trans(Format("You are about to %s.  Do you wish to continue?", {Subject}));
}

// ---- Plug-ins --------------------------------------------------------------------

ZF_DEFINE_CLASS(TProjectTreeToolWindow, TZefaProjectToolWindow, "toolbar_project_tree")
ZF_DEFINE_CLASS(TProjectTreeProjectEditor, TZefaMasterProjectEditor, "toolbar_project_tree")

TProjectTreeToolWindow::TProjectTreeToolWindow() { Caption = Trans("Project Tree"); }

// Moves the form's view into the tool window. The form keeps its QPointer to the view, which
// becomes null if the window destroys it. Without a form or a view the window stays empty.
void TProjectTreeToolWindow::CreateControls(TZefaWidget Parent) {
  auto* parent = static_cast<QWidget*>(Parent);
  if (!parent || !ProjectTreeForm || !ProjectTreeForm->ProjectTV) return;
  TProjectTreeView* tree = ProjectTreeForm->ProjectTV;
  parent->resize(tree->size());
  tree->setParent(parent);
  if (parent->layout()) parent->layout()->addWidget(tree);
  // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
  tree->show();
}

void TProjectTreeProjectEditor::AfterProjectOpen() {
  // Nodes opened while the project was being built have set the flag; without the reset the next
  // press would be ignored.
  if (ProjectTreeForm) ProjectTreeForm->ExpandFlag = false;
}
void TProjectTreeProjectEditor::AfterNewProject() { AfterProjectOpen(); }
void TProjectTreeProjectEditor::AfterNewReport(TZefaReport*) { AfterProjectOpen(); }

// Rebuilds the roots only for a change that asks for it. AfterViewChange must then come with the
// same value, since it finishes the rebuild and turns painting back on.
void TProjectTreeProjectEditor::PrepareViewChange(bool Rebuild) {
  if (Rebuild && ProjectTreeForm) ProjectTreeForm->RebuildRoot();
}

void TProjectTreeProjectEditor::AfterViewChange(bool Rebuild) {
  if (Rebuild && ProjectTreeForm) ProjectTreeForm->FinishRebuild();
}

void TProjectTreeProjectEditor::ShowControlPopup(const TPoint* Point) {
  if (Point && ControlPopupProc) ControlPopupProc(*Point);
}

void TProjectTreeProjectEditor::Initialize() {
  TProjectTreeForm* f = ProjectTreeForm;
  // An existing project node means that the tree has already been built, so a second call changes
  // nothing.
  if (!f || f->ProjectNode) return;
  f->RebuildRoot();
  if (TZefaProjectManager* pm = Pm()) {
    for (TZefaProjectItem* d : pm->DataObjects) f->AddComponent(d);
    for (TZefaPage* g : pm->GlobalPages) f->AddComponent(g);
    for (TZefaReport* r : pm->Reports) {
      // The report goes in before its children, because AddComponent skips a child whose parent
      // has no node yet.
      f->AddComponent(r);
      for (int i = 0; i < r->ChildCount(); ++i) f->AddComponent(r->Child(i));
    }
  }
  // Needed even without a project manager, since RebuildRoot has switched painting off.
  f->FinishRebuild();
}

void TProjectTreeProjectEditor::LoadState() {
  if (ProjectTreeForm) ProjectTreeForm->LoadImages();
}

void TProjectTreeProjectEditor::AfterSelectionChange() {
  if (ProjectTreeForm) ProjectTreeForm->SyncStates();
}

void TProjectTreeProjectEditor::AddShortCuts() {
  TProjectTreeForm* f = ProjectTreeForm;
  if (!f) return;
  // References from an earlier call are released first, so repeated calls do not pile them up.
  f->ShortCutRefs.clear();
  AddShortCutRows({{"Expand Project Tree", f->ExpandAllMI}, {"Collapse Project Tree", f->CollapseAllMI}},
                  f->ShortCutRefs);
}

void RegisterProjectTree() {
  // The form is looked up when the command runs, so registration does not depend on the form
  // existing yet.
  GotoTreeNodeProc = [] {
    if (ProjectTreeForm) ProjectTreeForm->GotoSelected();
  };
  RegisterZefaProjectToolWindow(TProjectTreeToolWindow::StaticClass());
  RegisterZefaProjectEditor(TProjectTreeProjectEditor::StaticClass());
}

}  // namespace zefa::designer
