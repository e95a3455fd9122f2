// The query builder's form: the layout page's area with its table boxes,
// the column grid and the table list, and the pages for the SQL text, the
// parameters and the results.
#include "designer/tools/query_builder/query_builder_form.h"

#include <QtCore/QMimeData>
#include <QtGui/QActionGroup>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "designer/tools/query_builder/query_builder_dialog.h"
#include "platform/services.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

// Strings of the model and engine are UTF-8; these two convert at the border to the widgets.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The format decides who takes a drag: a table name goes to the area, a field to another box's
// list or to the grid. Each target tests for its own format and leaves the other alone.
const char* kTableMime = "application/x-zefa-qb-table";
const char* kFieldMime = "application/x-zefa-qb-field";

// The field being dragged (drags stay inside the form).
struct {
  // The mime data carries just a row number, so the box travels here as a pointer. A null Box
  // means no field drag is running, and the drop targets refuse the drag then.
  TOQBBox* Box = nullptr;
  int Index = -1;
} gFieldDrag;

void ErrorBox(const std::string& Text) {
  platform::Services().MessageBox(platform::MsgKind::Error, Text, platform::mbOK, platform::mrOk);
}

}  // namespace

// ---- The area and its boxes ---------------------------------------------------

// A box's field list: check marks, drags of a field and drops of a field.
class TOQBLbx : public QListWidget {
 public:
  // Both scroll bars stay hidden because the box is sized from the model. The itemChanged signal
  // comes from the user's clicks and from code setting check marks alike; Loading tells them
  // apart, so that filling or syncing the list does not write back into the model.
  TOQBLbx(TOQBForm* Form, TOQBBox* Box, QWidget* Parent) : QListWidget(Parent), form_(Form), box_(Box) {
    setObjectName("TOQBLbx");
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QFont f = font();
    f.setPointSize(8);
    f.setBold(false);
    setFont(f);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
      if (Loading) return;
      Guarded([&] { form_->Layout.SetChecked(box_, row(item), item->checkState() == Qt::Checked); });
    });
  }
  bool Loading = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    QListWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) pressed_ = e->pos();
  }
  // A press becomes a drag once the mouse has gone the start distance, counted as x plus y. With a
  // distance of 10, going from (10,10) to (14,13) makes 7 and stays an ordinary move; reaching
  // (16,14) makes 10 and starts the drag. Without a current row there is no field to carry.
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) || currentRow() < 0 ||
        (e->pos() - pressed_).manhattanLength() < QApplication::startDragDistance()) {
      QListWidget::mouseMoveEvent(e);
      return;
    }
    gFieldDrag = {box_, currentRow()};
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kFieldMime, QByteArray::number(currentRow()));
    drag->setMimeData(mime);
    // exec returns when the drag is over, after any drop has been delivered, so gFieldDrag is
    // valid for exactly that span and is cleared right after.
    drag->exec(Qt::LinkAction | Qt::CopyAction);
    gFieldDrag = {};
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime) && gFieldDrag.Box) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime) && gFieldDrag.Box) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!gFieldDrag.Box) return;
    // Copied because mouseMoveEvent clears gFieldDrag when the drag ends, which can come before
    // the queued call runs.
    const auto drag = gFieldDrag;
    // The drop position is relative to the visible part; adding the scrolled distance gives the
    // position in the whole list. A drop at 30 in a list scrolled by 48 becomes 78.
    const int y = static_cast<int>(e->position().y()) + verticalOffset();
    e->acceptProposedAction();
    // The model may replace this box's widgets: act after the drop.
    QMetaObject::invokeMethod(
        form_, [f = form_, drag, box = box_, y] { Guarded([&] { f->Layout.DropField(drag.Box, drag.Index, box, y); }); },
        Qt::QueuedConnection);
  }

 private:
  TOQBForm* form_;
  TOQBBox* box_;
  QPoint pressed_;
};

// The widget of one model box. It reads name, place and check marks from Box and does not own it;
// TOQBAreaWidget::Sync creates the widget when the box appears in the model and removes it when
// the box is gone. User actions go to the layout model, and Sync brings the result back.
class TOQBTableWidget : public QFrame {
 public:
  TOQBTableWidget(TOQBForm* Form, TOQBBox* Box, QWidget* Parent);
  TOQBBox* Box;
  TOQBLbx* List;
  QToolButton* CloseButton;
  QMenu* mnu;
  void Sync();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TOQBForm* form_;
  // The point inside the box where the mouse went down, kept under the mouse during a move.
  QPoint pressOffset_;
  bool dragging_ = false;
};

// The scrolling area: boxes as child widgets, links painted from the model
// and hit-tested against their polygons (a widget mask would clip them).
class TOQBAreaWidget : public QWidget {
 public:
  TOQBAreaWidget(TOQBForm* Form, QWidget* Parent) : QWidget(Parent), form_(Form) {
    setObjectName("TOQBArea");
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));  // colour value 8421504
    setPalette(p);
  }
  // Keyed by the address of the model's box. A key may outlive its box until the next Sync, so it
  // is compared there and not dereferenced before the entry is known to be alive.
  std::map<TOQBBox*, TOQBTableWidget*> Boxes;
  // In area coordinates; a null rectangle means no move is in progress.
  QRect Outline;  // a box being moved

  // Brings the child widgets in line with the model: first drops those whose box has gone, then
  // creates missing ones and refreshes all. Removal comes first, so that no widget is synced from
  // a box that no longer exists.
  void Sync() {
    const auto& model = form_->Layout.Query.Boxes;
    for (auto it = Boxes.begin(); it != Boxes.end();) {
      const bool alive = std::any_of(model.begin(), model.end(), [&](const auto& b) { return b.get() == it->first; });
      if (alive) {
        ++it;
        continue;
      }
      // Hidden at once but deleted later, because Sync can be reached from a handler of the widget
      // itself, which must be able to return first.
      it->second->hide();
      it->second->deleteLater();
      it = Boxes.erase(it);
    }
    int right = 0, bottom = 0;
    for (const auto& b : model) {
      // A reference to the map's slot: a new box gets a null entry here, and assigning w below
      // fills that entry.
      TOQBTableWidget*& w = Boxes[b.get()];
      if (!w) {
        w = new TOQBTableWidget(form_, b.get(), this);
        w->show();
      }
      w->Sync();
      right = std::max(right, b->Left + b->Width);
      bottom = std::max(bottom, b->Top + b->Height);
    }
    // The minimum size is what makes the scroll area show its bars. It reaches 20 pixels past the
    // outermost edges: boxes ending at 150 and 300 give a width of 320. An empty model shrinks it
    // to 20 by 20.
    setMinimumSize(right + 20, bottom + 20);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    for (std::size_t i = 0; i < form_->Layout.Query.Links.size(); ++i) {
      // The polyline's four points are relative to the link's Left and Top, so both are added to
      // get area coordinates. Boxes are child widgets and paint over the lines.
      const TOQBLinkGeometry& g = form_->Layout.Link(static_cast<int>(i))->Geometry;
      const auto pts = g.Polyline();
      QPoint q[4];
      for (int k = 0; k < 4; ++k) q[k] = QPoint(g.Left + pts[k].X, g.Top + pts[k].Y);
      p.drawPolyline(q, 4);
    }
    if (!Outline.isNull()) {
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      // drawRect with a one pixel pen covers one pixel more than the rectangle each way, so a 100
      // by 50 outline is drawn as 99 by 49 to match the box.
      p.drawRect(Outline.adjusted(0, 0, -1, -1));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The button is not tested: a left or a right press on a link opens its menu. LinkAt gives
    // null where there is no link.
    if (TOQBLink* l = form_->Layout.LinkAt(e->pos().x(), e->pos().y())) form_->LinkMenu(l, e->globalPosition().toPoint());
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kTableMime)) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    const std::string name = e->mimeData()->data(kTableMime).toStdString();
    const QPoint at = e->position().toPoint();
    e->acceptProposedAction();
    // Queued, so that the drop event finishes before the model changes and Sync creates a widget.
    // The name and the point are copied, since the event is gone by then.
    QMetaObject::invokeMethod(
        form_, [f = form_, name, at] { Guarded([&] { f->Layout.InsertTable(name, at.x(), at.y()); }); },
        Qt::QueuedConnection);
  }

 private:
  TOQBForm* form_;
};

TOQBTableWidget::TOQBTableWidget(TOQBForm* Form, TOQBBox* ABox, QWidget* Parent)
    : QFrame(Parent), Box(ABox), form_(Form) {
  setObjectName(Q("Box_" + ABox->TableName));
  // The mouse handlers cast parentWidget() to TOQBAreaWidget without a check, so any other parent,
  // null included, is refused here.
  if (!dynamic_cast<TOQBAreaWidget*>(Parent)) throw EZefaException("Parent must be TScrollBox or its descendant.");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  QFont f = font();
  f.setPointSize(8);
  f.setBold(true);
  setFont(f);
  setToolTip(Q(ABox->TableName));
  List = new TOQBLbx(Form, ABox, this);
  // Adding items and setting their check state fires itemChanged; without the flag each field
  // would be reported to the model as unchecked, wiping the marks the box already holds. Sync sets
  // the real marks later.
  List->Loading = true;
  for (const std::string& field : ABox->Fields) {
    auto* item = new QListWidgetItem(Q(field), List);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Row height comes from the model's Metrics, so the drawn rows and the model's measurements
    // share one figure.
    item->setSizeHint(QSize(10, Form->Layout.Metrics.ItemHeight));
  }
  List->Loading = false;
  CloseButton = new QToolButton(this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setToolTip(Q(Trans("Close")));
  CloseButton->setIcon(QIcon(":/zefadll/CLOSEBMP"));
  CloseButton->setIconSize(QSize(12, 12));
  CloseButton->setAutoRaise(true);
  mnu = new QMenu(this);
  mnu->setObjectName("mnu");
  // Fn receives the layout model and the box. The call is queued on the form, not on this widget,
  // because Close takes the box out of the model and with it this widget and the menu whose action
  // is still being handled.
  auto add = [&](const char* Name, const char* Caption, auto Fn) {
    QAction* a = mnu->addAction(Q(Trans(Caption)));
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, [Form, Fn, B = ABox] {
      QMetaObject::invokeMethod(Form, [Form, Fn, B] { Guarded([&] { Fn(Form->Layout, B); }); }, Qt::QueuedConnection);
    });
  };
  add("mnuSelectAll", "Select All", [](TOQBLayoutModel& m, TOQBBox* b) { m.SelectAll(b); });
  add("mnuUnSelectAll", "Unselect All", [](TOQBLayoutModel& m, TOQBBox* b) { m.UnselectAll(b); });
  add("mnuUnLink", "Unlink", [](TOQBLayoutModel& m, TOQBBox* b) { m.UnlinkTable(b); });
  add("mnuClose", "Close", [](TOQBLayoutModel& m, TOQBBox* b) { m.CloseTable(b); });
  // The button goes through the menu action, so both ways of closing take the same queued path.
  connect(CloseButton, &QToolButton::clicked, this, [this] { mnu->findChild<QAction*>("mnuClose")->trigger(); });
  connect(List, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnu->popup(List->mapToGlobal(p)); });
}

// Copies place and check marks from the model. The list starts at 20 below the caption and leaves
// 2 pixels at the sides and bottom: a box of 120 by 100 gets a list of 116 by 78 at (2,20).
void TOQBTableWidget::Sync() {
  setGeometry(Box->Left, Box->Top, Box->Width, Box->Height);
  const int listHeight = Box->Height - 22;
  List->setGeometry(2, 20, Box->Width - 4, listHeight);
  CloseButton->setGeometry(width() - 17, 5, 12, 12);
  List->Loading = true;
  // Bounded by both counts, as the list was filled once in the constructor and Checked belongs to
  // the model.
  for (int i = 0; i < List->count() && i < static_cast<int>(Box->Checked.size()); ++i)
    List->item(i)->setCheckState(Box->Checked[i] ? Qt::Checked : Qt::Unchecked);
  List->Loading = false;
}

void TOQBTableWidget::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  const std::string caption =
      form_->Layout.Engine()->UseTableAliases ? Box->TableName + " : " + Box->Alias : Box->TableName;
  // The caption ends before the close button: at a width of 120 it runs from 4 to 100, while the
  // button starts at 103. With aliases on, a table Customers with alias C reads "Customers : C".
  p.drawText(QRect(4, 4, width() - 24, 14), Qt::AlignLeft | Qt::AlignVCenter, Q(caption));
}

// A move follows the mouse as an outline on the area, kept inside it (the
// mouse is grabbed; Qt cannot confine the cursor itself).
void TOQBTableWidget::mousePressEvent(QMouseEvent* e) {
  // Brings the box in front of those it overlaps. The model is not told, so the stacking order is
  // a matter of the view.
  raise();
  if (e->button() == Qt::RightButton) {
    mnu->popup(e->globalPosition().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  pressOffset_ = e->pos();
  dragging_ = true;
  grabMouse();
  static_cast<TOQBAreaWidget*>(parentWidget())->Outline = geometry();
  parentWidget()->update();
}

void TOQBTableWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  QWidget* area = parentWidget();
  // The box itself stays put during the move, so its own coordinates remain a fixed base. A box at
  // (50,40) pressed at (10,5), with the mouse now at (30,25) inside it, gives (80,65) in the area
  // and (70,60) for the outline.
  QPoint at = mapToParent(e->pos()) - pressOffset_;
  // In an area 400 wide, a box of 120 can go from 0 to 280. The inner max keeps the upper bound
  // from falling below 0 when the box is larger than the area, since std::clamp is undefined with
  // crossed bounds.
  at.setX(std::clamp(at.x(), 0, std::max(0, area->width() - width())));
  at.setY(std::clamp(at.y(), 0, std::max(0, area->height() - height())));
  static_cast<TOQBAreaWidget*>(area)->Outline = QRect(at, size());
  area->update();
}

void TOQBTableWidget::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
  auto* area = static_cast<TOQBAreaWidget*>(parentWidget());
  // Taken before the outline is cleared, as it holds the target position.
  const QRect r = area->Outline;
  area->Outline = QRect();
  area->update();
  // A plain click leaves the outline where the box is and does not touch the model. For a real
  // move the model gets the new place; the widget follows when Sync reads it back.
  if (r.topLeft() != pos()) Guarded([&] { form_->Layout.MoveTable(Box, r.x(), r.y()); });
}

// ---- The grid ---------------------------------------------------------------

namespace {

// Shows the model's columns as six fixed rows. It holds no state of its own: drops, moves and menu
// choices go to the layout model, and SyncGrid rewrites the cells. The order of the row labels
// must match the cells array in SyncGrid and the row cases in GridMenu.
class TOQBGridWidget : public QTableWidget {
 public:
  TOQBGridWidget(TOQBForm* Form, QWidget* Parent) : QTableWidget(6, 1, Parent), form_(Form) {
    setObjectName("TOQBGrid");
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->hide();
    setVerticalHeaderLabels({Q(Trans("Field")), Q(Trans("Table")), Q(Trans("Show")), Q(Trans("Sort")),
                             Q(Trans("Function")), Q(Trans("Group"))});
    // Sections report their places from 0 and the model counts columns from 1: a move from 0 to 2
    // becomes MoveColumn(1, 3). Moving the section back fires the same signal again, and moving_
    // stops that second round from being taken as a new move.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int From, int To) {
      if (moving_) return;
      moving_ = true;
      horizontalHeader()->moveSection(To, From);  // the model reorders, the view follows it
      moving_ = false;
      QMetaObject::invokeMethod(form_, [f = form_, From, To] { f->Layout.MoveColumn(From + 1, To + 1); },
                                Qt::QueuedConnection);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
      const int row = rowAt(p.y()), col = columnAt(p.x());
      if (row >= 0 && col >= 0) form_->GridMenu(row, col + 1, viewport()->mapToGlobal(p));
    });
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime) && gFieldDrag.Box) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime) && gFieldDrag.Box) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!gFieldDrag.Box) return;
    const auto drag = gFieldDrag;
    const int col = columnAt(static_cast<int>(e->position().x()));
    // The model's column number from 1, or -1 for a drop beside the columns. The blank column of
    // an Empty grid also gives -1, because no model column stands behind it.
    const int at = col >= 0 && !form_->Layout.Query.GridEmpty() ? col + 1 : -1;
    e->acceptProposedAction();
    QMetaObject::invokeMethod(
        form_, [f = form_, drag, at] { Guarded([&] { f->Layout.DropFieldOnGrid(drag.Box, drag.Index, at); }); },
        Qt::QueuedConnection);
  }

 private:
  TOQBForm* form_;
  bool moving_ = false;
};

// Lists the table names; a drag carries the selected name.
class TOQBTableList : public QListWidget {
 public:
  explicit TOQBTableList(QWidget* Parent) : QListWidget(Parent) {
    setObjectName("QBTables");
    setDragEnabled(true);
  }

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& Items) const override {
    auto* m = new QMimeData;
    if (!Items.isEmpty()) m->setData(kTableMime, Items.first()->text().toUtf8());
    return m;
  }
  QStringList mimeTypes() const override { return {kTableMime}; }
};

}  // namespace

// ---- The form ---------------------------------------------------------------

TOQBForm::TOQBForm(TOQBuilderDialog* ADialog, QWidget* Parent)
    : QDialog(Parent), Dialog(ADialog), Layout(ADialog->GetOQBEngine()) {
  // Builds the pages, then the menus, then connects the signals, and last hands the layout model
  // its measures and callbacks, which reach into the widgets built before.
  setObjectName("TOQBForm");
  setWindowTitle(Q(Trans("SQL Property Editor")));
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  pageMain = new QTabWidget(this);
  pageMain->setObjectName("pageMain");
  layout->addWidget(pageMain);

  tabsLayout = new QWidget;
  tabsLayout->setObjectName("tabsLayout");
  auto* ll = new QVBoxLayout(tabsLayout);
  BottomSplitter = new QSplitter(Qt::Vertical, tabsLayout);
  BottomSplitter->setObjectName("BottomSplitter");
  TopSplitter = new QSplitter(Qt::Horizontal, BottomSplitter);
  TopSplitter->setObjectName("TopSplitter");
  AreaScroll = new QScrollArea(TopSplitter);
  AreaScroll->setObjectName("AreaScroll");
  Area = new TOQBAreaWidget(this, nullptr);
  AreaScroll->setWidget(Area);
  // Lets the area fill the visible space when the boxes need less, and scroll when the minimum
  // size set in TOQBAreaWidget::Sync is larger.
  AreaScroll->setWidgetResizable(true);
  QBTables = new TOQBTableList(TopSplitter);
  Grid = new TOQBGridWidget(this, BottomSplitter);
  TopSplitter->setStretchFactor(0, 1);
  TopSplitter->setStretchFactor(1, 0);
  BottomSplitter->setStretchFactor(0, 1);
  BottomSplitter->setStretchFactor(1, 0);
  ll->addWidget(BottomSplitter);
  pageMain->addTab(tabsLayout, Q(Trans("Layout")));

  tabsSQL = new QWidget;
  tabsSQL->setObjectName("tabsSQL");
  auto* sl = new QVBoxLayout(tabsSQL);
  SQLSplitter = new QSplitter(Qt::Vertical, tabsSQL);
  SQLSplitter->setObjectName("SQLSplitter");
  auto* upper = new QWidget(SQLSplitter);
  auto* ul = new QVBoxLayout(upper);
  rbtnAuto = new QRadioButton(Q(Trans("Auto-SQL")), upper);
  rbtnAuto->setObjectName("rbtnAuto");
  memoAutoSQL = new QPlainTextEdit(upper);
  memoAutoSQL->setObjectName("memoAutoSQL");
  memoAutoSQL->setReadOnly(true);
  ul->addWidget(rbtnAuto);
  ul->addWidget(memoAutoSQL);
  auto* lower = new QWidget(SQLSplitter);
  auto* lo = new QVBoxLayout(lower);
  auto* row = new QHBoxLayout;
  rbtnUser = new QRadioButton(Q(Trans("User Defined SQL")), lower);
  rbtnUser->setObjectName("rbtnUser");
  Button3 = new QPushButton(Q(Trans("Copy Auto-SQL")), lower);
  Button3->setObjectName("Button3");
  row->addWidget(rbtnUser);
  row->addStretch();
  row->addWidget(Button3);
  memoUserSQL = new QPlainTextEdit(lower);
  memoUserSQL->setObjectName("memoUserSQL");
  lo->addLayout(row);
  lo->addWidget(memoUserSQL);
  sl->addWidget(SQLSplitter);
  pageMain->addTab(tabsSQL, Q(Trans("SQL")));
  // Two radio buttons in separate panes: exclusive by hand, as the
  // handlers say.
  rbtnAuto->setAutoExclusive(false);
  rbtnUser->setAutoExclusive(false);
  rbtnAuto->setChecked(true);

  pageParams = new QWidget;
  pageParams->setObjectName("pageParams");
  auto* pl = new QVBoxLayout(pageParams);
  auto* paramsHint = new QLabel(
      Q(Trans("One line per parameter of the SQL: its name, \"=\" and a data text, for example "
              "Country=Param.FilterParam1 for \":Country\" in \"where country = :Country\". A detail view's "
              "FilterParam1, FilterParam2, ... hold its master's key values; without such a line the detail "
              "view keeps only the rows whose key fields equal the master's.")),
      pageParams);
  paramsHint->setObjectName("lblParamsHint");
  paramsHint->setWordWrap(true);
  pl->addWidget(paramsHint);
  memoParams = new QPlainTextEdit(pageParams);
  memoParams->setObjectName("memoParams");
  memoParams->setPlaceholderText("Country=Param.FilterParam1");
  pl->addWidget(memoParams);
  pageMain->addTab(pageParams, Q(Trans("Parameters")));

  tabsResults = new QWidget;
  tabsResults->setObjectName("tabsResults");
  auto* rl = new QVBoxLayout(tabsResults);
  ResDBGrid = new QTableView(tabsResults);
  ResDBGrid->setObjectName("ResDBGrid");
  ResDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ResDataSource = new TOQBResultModel(this);
  ResDBGrid->setModel(ResDataSource);
  rl->addWidget(ResDBGrid);
  pageMain->addTab(tabsResults, Q(Trans("Results")));

  auto* bottom = new QHBoxLayout;
  Button1 = new QPushButton(Q(Trans("Ok")), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(Q(Trans("Cancel")), this);
  Button2->setObjectName("Button2");
  bottom->addStretch();
  bottom->addWidget(Button1);
  bottom->addWidget(Button2);
  layout->addLayout(bottom);

  mnuMain = new QMenu(this);
  mnuMain->setObjectName("mnuMain");
  Tables1 = mnuMain->addAction(Q(Trans("Tables")));
  Tables1->setObjectName("Tables1");
  Tables1->setCheckable(true);
  Tables1->setChecked(true);
  Columns1 = mnuMain->addAction(Q(Trans("Pages")));
  Columns1->setObjectName("Columns1");
  Columns1->setCheckable(true);
  Columns1->setChecked(true);
  mnuMain->addSeparator();
  Clear1 = mnuMain->addAction(Q(Trans("Clear All")));
  Clear1->setObjectName("Clear1");
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { mnuMain->popup(mapToGlobal(p)); });

  auto menu = [this](const char* Name) {
    auto* m = new QMenu(this);
    m->setObjectName(Name);
    return m;
  };
  mnuTbl = menu("mnuTbl");
  mnuTbl->addAction(Q(Trans("Remove")), this, [this] { Guarded([&] { mnuRemoveClick(); }); })->setObjectName("mnuRemove");
  mnuShow = menu("mnuShow");
  QAction* show = mnuShow->addAction(Q(Trans("Show")), this, [this] { Guarded([&] { mnuShowClick(); }); });
  show->setObjectName("mnuShowItem");
  show->setCheckable(true);
  mnuSort = menu("mnuSort");
  mnuFunc = menu("mnuFunc");
  auto* sorts = new QActionGroup(this);
  auto* funcs = new QActionGroup(this);
  // One loop serves both menus: tags 1 to 3 are the sorts, 1 to 6 the functions, and entry 0 of
  // either word table is unused. The tag is kept as the action's data, by which GridMenu finds the
  // entry to check. Tag 1 is the empty choice, set apart by a separator.
  for (int tag = 1; tag <= 6; ++tag) {
    if (tag <= 3) {
      QAction* a = mnuSort->addAction(Q(Trans(OQBSorts[tag].MenuItem)), this, [this, tag] { mnuSortClick(tag); });
      a->setCheckable(true);
      a->setData(tag);
      sorts->addAction(a);
      if (tag == 1) mnuSort->addSeparator();
    }
    QAction* f = mnuFunc->addAction(Q(Trans(OQBFunctions[tag].MenuItem)), this, [this, tag] { mnuFunctionClick(tag); });
    f->setCheckable(true);
    f->setData(tag);
    funcs->addAction(f);
    if (tag == 1) mnuFunc->addSeparator();
  }
  mnuGroup = menu("mnuGroup");
  QAction* group = mnuGroup->addAction(Q(Trans("Group")), this, [this] { Guarded([&] { mnuGroupClick(); }); });
  group->setObjectName("mnuGroupItem");
  group->setCheckable(true);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([&] { Button3Click(); }); });
  connect(rbtnAuto, &QRadioButton::clicked, this, [this] { Guarded([&] { rbtnAutoClick(); }); });
  connect(rbtnUser, &QRadioButton::clicked, this, [this] { Guarded([&] { rbtnUserClick(); }); });
  connect(Tables1, &QAction::triggered, this, [this] { Tables1Click(); });
  connect(Columns1, &QAction::triggered, this, [this] { Columns1Click(); });
  connect(Clear1, &QAction::triggered, this, [this] { Guarded([&] { Clear1Click(); }); });
  // The signal arrives after the switch, so lastPage_ supplies the page being left. Going from SQL
  // (1) to Results (3) runs pageMainChanging(1), stores 3, then runs pageMainChange. It is
  // connected after the tabs are added, as adding the first one changes the current page too.
  connect(pageMain, &QTabWidget::currentChanged, this, [this](int) {
    Guarded([&] { pageMainChanging(lastPage_); });
    lastPage_ = pageMain->currentIndex();
    Guarded([&] { pageMainChange(); });
  });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    Layout.Metrics.ScreenWidth = screen->availableGeometry().width();
    Layout.Metrics.ScreenHeight = screen->availableGeometry().height();
  }
  // The same 8 point bold as the caption font of TOQBTableWidget, so that the widths the model
  // works out fit what is drawn. The lambda below keeps its own copy, since this local ends with
  // the constructor.
  const QFontMetrics bold([this] {
    QFont f = font();
    f.setPointSize(8);
    f.setBold(true);
    return f;
  }());
  Layout.Metrics.TextWidth = [bold](const std::string& s) { return bold.horizontalAdvance(Q(s)); };
  Layout.Metrics.CheckWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
  // The model's way back to the view: boxes, links and grid are redrawn from it after a change.
  // Set once Area and Grid exist, since it uses both.
  Layout.OnChange = [this] {
    Area->Sync();
    SyncGrid();
  };
  Layout.ReadTables = [this] { ReadTables(); };
  // Nothing is loaded yet, so this gives the grid its single blank column to drop on.
  SyncGrid();
  resize(640, 480);
  TopSplitter->setSizes({640 - 263, 263});
  BottomSplitter->setSizes({480 - 193, 193});
  SQLSplitter->setSizes({174, 480 - 174});
  // The three handlers note in Layout.Form the width of the table list, the height of the grid and
  // the height of the upper SQL pane. The index differs for that reason: pane 1 for the first two
  // splitters, pane 0 for the last.
  connect(TopSplitter, &QSplitter::splitterMoved, this, [this] { Layout.Form.TopSplitter = TopSplitter->sizes().value(1); });
  connect(BottomSplitter, &QSplitter::splitterMoved, this,
          [this] { Layout.Form.BottomSplitter = BottomSplitter->sizes().value(1); });
  connect(SQLSplitter, &QSplitter::splitterMoved, this, [this] { Layout.Form.SQLSplitter = SQLSplitter->sizes().value(0); });
}

TOQBForm::~TOQBForm() {
  // Child widgets outlive the Layout member, because the base class deletes them after the members
  // are gone. Callback and result data are therefore cut off first, while everything still exists.
  Layout.OnChange = nullptr;
  ResDataSource->Reset();
}

// Rewrites the whole grid from the model, reusing the cell items already there. An empty model
// still gets one column, filled from a blank record.
void TOQBForm::SyncGrid() {
  syncing_ = true;
  const auto& cols = Layout.Columns();
  const int n = std::max<int>(1, static_cast<int>(cols.size()));
  Grid->setColumnCount(n);
  const QFontMetrics fm(Grid->font());
  for (int c = 0; c < n; ++c) {
    const TOQBColumn blank;
    const TOQBColumn& col = c < static_cast<int>(cols.size()) ? cols[c] : blank;
    // In row order: GridMenu and the vertical header count on the same sequence.
    const std::string* cells[] = {&col.Field, &col.Table, &col.Show, &col.Sort, &col.Function, &col.Group};
    for (int r = 0; r < 6; ++r) {
      QTableWidgetItem* it = Grid->item(r, c);
      if (!it) Grid->setItem(r, c, it = new QTableWidgetItem);
      it->setText(Q(*cells[r]));
    }
    // The blank column of an Empty grid keeps a width to drop on.
    const int text = std::max(fm.horizontalAdvance(Q(col.Field)), fm.horizontalAdvance(Q(col.Table)));
    // Just the field and table names decide the width: 40 and 60 pixels of text give a column of
    // 68.
    Grid->setColumnWidth(c, cols.empty() ? 64 : text + 8);
  }
  syncing_ = false;
}

// Column counts from 1, so column 1 is Columns()[0]. The Table row has no menu and leaves through
// the default case.
void TOQBForm::GridMenu(int Row, int Column, const QPoint& Global) {
  if (Layout.Query.GridEmpty() || Column < 1 || Column > static_cast<int>(Layout.Columns().size())) return;
  // popup returns at once and the choice comes later, so the column is stored for the mnu...Click
  // handlers.
  MenuColumn = Column;
  const TOQBColumn& col = Layout.Columns()[Column - 1];
  // A star stands for all fields of its table; it offers the menu of the Field row, which removes
  // the column, and no sort, function or group.
  if (col.Field == "*" && Row != 0) return;
  QMenu* menu = nullptr;
  // Finds the tag whose word equals the cell, starting at 1 because entry 0 is an unused empty
  // word that would match a blank cell. "Asc" gives 2 and a blank cell 1; an unknown text takes
  // the fallback. Checking one action unchecks the others, as each menu's actions form an
  // exclusive group.
  auto checkIndex = [](QMenu* m, const std::string& Cell, const auto& Words, int Fallback) {
    int tag = Fallback;
    for (std::size_t i = 1; i < Words.size(); ++i)
      if (Cell == Words[i].Word) {
        tag = static_cast<int>(i);
        break;
      }
    for (QAction* a : m->actions())
      if (a->data().toInt() == tag) a->setChecked(true);
  };
  switch (Row) {
    case 0: menu = mnuTbl; break;
    case 2:
      menu = mnuShow;
      mnuShow->actions()[0]->setChecked(col.Show == "Show");
      break;
    case 3:
      menu = mnuSort;
      checkIndex(mnuSort, col.Sort, OQBSorts, 3);
      break;
    case 4:
      menu = mnuFunc;
      checkIndex(mnuFunc, col.Function, OQBFunctions, 6);
      break;
    case 5:
      menu = mnuGroup;
      mnuGroup->actions()[0]->setChecked(col.Group == "Group");
      break;
    default: return;
  }
  menu->popup(Global);
}

void TOQBForm::mnuRemoveClick() { Layout.MenuRemove(MenuColumn); }
void TOQBForm::mnuShowClick() { Layout.MenuShow(MenuColumn); }
void TOQBForm::mnuSortClick(int Tag) { Layout.MenuSort(MenuColumn, Tag); }
void TOQBForm::mnuFunctionClick(int Tag) { Layout.MenuFunction(MenuColumn, Tag); }
void TOQBForm::mnuGroupClick() { Layout.MenuGroup(MenuColumn); }

void TOQBForm::LinkMenu(TOQBLink* Link, const QPoint& Global) {
  // Made anew for each press, since its first entry names the link. popup does not wait, so the
  // menu lives on the heap and deletes itself when closed.
  auto* m = new QMenu(this);
  m->setObjectName("mnu");
  m->setAttribute(Qt::WA_DeleteOnClose);
  m->addAction(Q(Link->MenuCaption))->setObjectName("mnuLinkName");
  m->addSeparator();
  m->addAction(Q(Trans("Link options")), this, [this, Link] { Guarded([&] { ShowLinkOptions(Link); }); })
      ->setObjectName("mnuOptions");
  m->addAction(Q(Trans("Unlink")), this, [this, Link] { Guarded([&] { Layout.Unlink(Link); }); })
      ->setObjectName("mnuUnlink");
  m->popup(Global);
}

void TOQBForm::ShowLinkOptions(TOQBLink* Link) {
  TOQBLinkForm form(*Link, this);
  if (form.exec() != QDialog::Accepted) return;
  // Written straight into the model's link and followed by a repaint alone, as neither boxes nor
  // grid show these values. They take effect in the next BuildAutoSQL: join type 0 puts the
  // condition into WHERE, 1 to 3 make an outer join in FROM.
  Link->Operator = form.Operator();
  Link->JoinType = form.JoinType();
  Area->update();
}

// The aliases are built from TableList and share its index, so the list must be read first:
// Customers, Orders, Cities give C, O, C2. An error is shown and not passed on, so Execute still
// goes on to load the layout; if reading fails, QBTables keeps its previous entries.
void TOQBForm::ReadTables() {
  try {
    Layout.Engine()->ReadTableList();
    Layout.Engine()->MakeTableAliases();
    QBTables->clear();
    for (int i = 0; i < Layout.Engine()->TableList.Count(); ++i) QBTables->addItem(Q(Layout.Engine()->TableList[i]));
    ResDataSource->SetDataSet(Layout.Engine()->ResultDataSet());
    setWindowTitle(Q(Trans("SQL Property Editor")));
  } catch (const std::exception& e) {
    ErrorBox(e.what());
  }
}

void TOQBForm::ClearLayout() {
  // The result view lets go of its data before the layout behind it is cleared.
  ResDataSource->Reset();
  Layout.ClearLayout();
  memoAutoSQL->clear();
  pageMain->setCurrentWidget(tabsLayout);
}

bool TOQBForm::BuildAutoSQL() {
  // AutoSQLText is the text that counts and the memo merely shows it: the generator ends lines
  // with "\r\n", which a QPlainTextEdit does not hand back.
  AutoSQLText = Layout.BuildAutoSQL();
  memoAutoSQL->setPlainText(Q(AutoSQLText));
  return true;
}

// Passes the memo's text through a TStringList, so that it leaves with the line ends that class
// writes rather than the bare "\n" of the editor.
std::string TOQBForm::MemoText(const QPlainTextEdit* Memo) {
  TStringList l;
  l.SetText(S(Memo->toPlainText()));
  return l.Text();
}

QWidget* TOQBForm::CreateTableBox(TOQBBox* Box, QWidget* Parent) { return new TOQBTableWidget(this, Box, Parent); }

void TOQBForm::ShowInvalidSQL() { ErrorBox(Trans("Invalid SQL statement")); }

// OK tries the statement before accepting it: the query is opened and closed again, and an
// exception keeps the form open with a message. The automatic text is rebuilt first because the
// layout may have changed since the SQL page was last shown, and Execute reads AutoSQLText after
// accept.
void TOQBForm::Button1Click() {
  BuildAutoSQL();
  TOQBEngine* engine = Layout.Engine();
  try {
    ResDataSource->Reset();
    if (rbtnUser->isChecked()) {
      TStringList params;
      params.SetText(S(memoParams->toPlainText()));
      engine->SetQuerySQL(MemoText(memoUserSQL), &params);
    } else {
      engine->SetQuerySQL(AutoSQLText, &Dialog->ParamLines);
    }
    engine->OpenResultQuery();
    engine->CloseResultQuery();
  } catch (const std::exception&) {
    ShowInvalidSQL();
    return;
  }
  accept();
}

void TOQBForm::pageMainChanging(int Leaving) {
  if (Leaving == pageMain->indexOf(tabsResults)) {
    // The model drops the data set before the query closes, so the grid does not read from a
    // closed one. Button1Click and pageMainChange keep the same order.
    ResDataSource->Reset();
    Layout.Engine()->CloseResultQuery();
  }
}

void TOQBForm::SetMemoEnabled(QPlainTextEdit* Memo, bool On) {
  Memo->setEnabled(On);
  QPalette p = Memo->palette();
  // Colours come from the form's palette, not the memo's, whose Base an earlier call may have
  // replaced; reading it back would leave an enabled memo grey.
  p.setColor(QPalette::Base, On ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  Memo->setPalette(p);
}

// Entering the SQL page refreshes the automatic text, or blanks it while the user's own statement
// is chosen. Entering Results runs the chosen statement; the other two pages need nothing.
void TOQBForm::pageMainChange() {
  TOQBEngine* engine = Layout.Engine();
  if (pageMain->currentWidget() == tabsSQL) {
    if (rbtnAuto->isChecked()) {
      SetMemoEnabled(memoAutoSQL, true);
      BuildAutoSQL();
    } else {
      memoAutoSQL->clear();
      AutoSQLText.clear();
      SetMemoEnabled(memoAutoSQL, false);
    }
    return;
  }
  if (pageMain->currentWidget() != tabsResults) return;
  ResDataSource->Reset();
  engine->CloseResultQuery();
  if (rbtnUser->isChecked()) {
    try {
      TStringList params;
      params.SetText(S(memoParams->toPlainText()));
      engine->SetQuerySQL(MemoText(memoUserSQL), &params);
    } catch (const std::exception&) {
      ShowInvalidSQL();
      return;
    }
  } else {
    BuildAutoSQL();
    // Empty when the model has no columns, boxes or links, as a section without items writes no
    // line. Boxes without shown columns still give a FROM line, so that case fails later, when the
    // query is opened.
    if (AutoSQLText.empty()) {
      ShowInvalidSQL();
      return;
    }
    engine->SetQuerySQL(AutoSQLText, &Dialog->ParamLines);
  }
  try {
    engine->OpenResultQuery();
  } catch (const std::exception& e) {
    ErrorBox(e.what());
    return;
  }
  // Attached after a successful open; each failure above returns first and leaves the grid empty.
  ResDataSource->SetDataSet(engine->ResultDataSet());
}

void TOQBForm::rbtnAutoClick() {
  // Without automatic exclusion, a click on a button already on turns it off. Setting it again and
  // clearing the other keeps exactly one of the two on.
  rbtnAuto->setChecked(true);
  rbtnUser->setChecked(false);
  SetMemoEnabled(memoAutoSQL, true);
  SetMemoEnabled(memoUserSQL, false);
}

void TOQBForm::rbtnUserClick() {
  rbtnUser->setChecked(true);
  rbtnAuto->setChecked(false);
  memoAutoSQL->clear();
  AutoSQLText.clear();
  SetMemoEnabled(memoAutoSQL, false);
  SetMemoEnabled(memoUserSQL, true);
}

void TOQBForm::Button3Click() {
  // Must come before rbtnUserClick, which clears memoAutoSQL; the other way round an empty text
  // would be copied.
  memoUserSQL->setPlainText(memoAutoSQL->toPlainText());
  rbtnUser->setChecked(true);
  rbtnUserClick();
}

// The menu entry is checkable and has already flipped when this runs, so its state is the wanted
// visibility. The list keeps its contents while hidden, as does the grid below.
void TOQBForm::Tables1Click() { QBTables->setVisible(Tables1->isChecked()); }
void TOQBForm::Columns1Click() { Grid->setVisible(Columns1->isChecked()); }
void TOQBForm::Clear1Click() { ClearLayout(); }

}  // namespace zefa::designer
