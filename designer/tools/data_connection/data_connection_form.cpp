/*
 * Creates a new data object in a project through a paged wizard, split into a model that holds the
 * pages and rules and a Qt dialog that mirrors it. A list click or Next copies the widgets'
 * selection into the model, the model decides, and Sync then rewrites the widgets from the model.
 * The model's Next either turns to a follow-up page and returns false, or makes the object, stores
 * it in Result and returns true, upon which the dialog is accepted. Direct views are built from
 * copied connection records, the latest of which stays in a process-wide slot.
 */
#include "designer/tools/data_connection/data_connection_form.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include "designer/core/plugin_registries.h"
#include "designer/core/registries.h"
#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/data/links/link_config.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/project_manager.h"

namespace zefa::designer {

std::function<void(TStringList& List, bool Runtime, bool Design, bool Warn)> ConnectionListProc;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Owned here and freed when the next view is made or the process ends;
// a cancelled dialog leaves it as it was.
TOwned<TZefaDataConnection>& LastConnectionSlot() {
  static TOwned<TZefaDataConnection> last;
  return last;
}

}  // namespace

// The pointer is borrowed: a later finish on the direct views page frees the record behind it, so
// callers must not keep it across one.
TZefaDataConnection* LastConnection() { return LastConnectionSlot().get(); }

// ---- The model ----------------------------------------------------------------

TGetDataConnectionModel::TGetDataConnectionModel(TZefaProjectManager* AProject, bool LibraryStart)
    : Project(AProject) {
  // Refreshes before answering, so each fill sees the current connections. The list is the data
  // system's own, not a copy, and null stands for "no data system", which FillConnectionList shows
  // as an empty list.
  RuntimeConnections = []() -> TStringList* {
    if (!ZefaDataSystem) return nullptr;
    ZefaDataSystem->UpdateConnections();
    return ZefaDataSystem->RuntimeConnections;
  };
  // The row in the type list is the index into this vector, and Next uses the same index to find
  // the class, so the order must not change while the page is up.
  ObjectTypes = DataObjectRegs();
  if (LibraryStart) {
    ConnectionGBVisible = false;
    Page = TDataConnectionPage::DirectDV;
    // Relies on RuntimeConnections being set above when no ConnectionListProc is installed.
    FillConnectionList(true);
    ShowFinish();
    // The fill has preselected row 0, so ShowFinish may just have enabled the button. It is turned
    // off again, and stays off until a change of selection reaches ListClick.
    NextEnabled = false;
  }
}

// Call it after Page and that page's selection are set: HasSelection looks at the current page
// only, so an earlier call would judge the button by the page being left.
void TGetDataConnectionModel::ShowFinish() {
  NextCaption = Trans("&Finish");
  NextEnabled = HasSelection();
}

bool TGetDataConnectionModel::HasSelection() const {
  switch (Page) {
    case TDataConnectionPage::ObjectType: return ObjectTypeIndex >= 0;
    case TDataConnectionPage::Database: return LinkTypeIndex >= 0;
    case TDataConnectionPage::DirectDV: return !SelectedConnections.empty();
    case TDataConnectionPage::SQLDVGetDatabase: return DatabaseIndex >= 0;
  }
  return false;
}

// Rebuilds the lines from scratch. The old selection goes too, since its row numbers mean nothing
// in the new list; if any line results, row 0 is chosen.
void TGetDataConnectionModel::FillConnectionList(bool Warn) {
  Connections.clear();
  SelectedConnections.clear();
  if (ConnectionListProc) {
    // Lives only for this block, so the names are copied out. The Record pointers are borrowed and
    // have to stay valid until Next copies the chosen ones.
    TStringList list;
    ConnectionListProc(list, RTime, DTime, Warn);
    for (int i = 0; i < list.Count(); ++i)
      Connections.push_back({list[i], static_cast<TZefaDataConnection*>(list.Objects(i))});
  } else if (RTime) {
    // A missing source or a null list gives no lines rather than an error.
    TStringList* list = RuntimeConnections ? RuntimeConnections() : nullptr;
    // Appended, not "(" + text: GCC 12 at -O3 warns falsely of an
    // impossible copy in the inlined insert.
    std::string previous = "(";
    previous += Trans("empty");
    previous += ")";
    for (int i = 0; list && i < list->Count(); ++i) {
      const std::string& name = (*list)[i];
      // Compares neighbours only, so equal names must stand together, as they do in a sorted list.
      // Customers, Orders, Orders, Orders gives two lines and, with Warn, two messages, one for
      // each repeat; the first record of a name is the one kept.
      if (name != previous) {
        Connections.push_back({name, static_cast<TZefaDataConnection*>(list->Objects(i))});
      } else if (Warn) {
        platform::Services().MessageBox(
            platform::MsgKind::Warning,
            Format(Trans("Warning!  Duplicate Runtime Data Connections found with name \"%s\""), {name}),
            platform::mbOK, platform::mrOk);
      }
      previous = name;
    }
  }
  if (!Connections.empty()) SelectedConnections = {0};
}

// Keeps at least one of the two kinds ticked. With Runtime on and Design-time off, unticking
// Runtime leaves both false, so the call repeats itself for Design-time with true; that inner call
// fills the list.
void TGetDataConnectionModel::CheckBoxClick(bool RuntimeBox, bool Checked) {
  bool& clicked = RuntimeBox ? RTime : DTime;
  bool& other = RuntimeBox ? DTime : RTime;
  clicked = Checked;
  if (!Checked && !other) {
    // One kind stays listed: the other box checks itself, and its click
    // refills the list.
    CheckBoxClick(!RuntimeBox, true);
    // The inner call has already refilled the list, so falling through would only do it again.
    return;
  }
  // Warn is false so that ticking boxes does not bring the duplicate messages up again.
  FillConnectionList(false);
}

void TGetDataConnectionModel::ListClick() { NextEnabled = HasSelection(); }

// False means either that nothing was chosen or that Page has moved on; in both cases the dialog
// stays open and the caller shows the model's state again. Hide is called only by the two steps
// that open a further dialog.
bool TGetDataConnectionModel::Next(const std::function<void()>& Hide) {
  switch (Page) {
    case TDataConnectionPage::ObjectType: {
      if (ObjectTypeIndex < 0) return false;
      const TClassInfo* cls = ObjectTypes[ObjectTypeIndex].second;
      // Classes are matched by the address of their class info, so only these exact classes get a
      // page of their own; a class derived from one of them goes on to the plain creation below.
      if (cls == &TZefaDatabase::StaticClass()) {
        Page = TDataConnectionPage::Database;
        LinkTypes.clear();
        TStringList names;
        // Without a link registry the list stays empty, the index becomes -1 and ShowFinish leaves
        // the button disabled.
        if (GILLinks) GILLinks->GetLinkNames(&names);
        for (int i = 0; i < names.Count(); ++i) LinkTypes.push_back(names[i]);
        LinkTypeIndex = LinkTypes.empty() ? -1 : 0;
        ShowFinish();
        return false;
      }
      if (cls == &TZefaSQLDataView::StaticClass()) {
        Databases.clear();
        // Collects borrowed pointers to the databases already in the project. With none there, the
        // index is -1 and the page cannot be finished.
        for (TZefaProjectItem* item : Project->DataObjects)
          if (auto* db = dynamic_cast<TZefaDatabase*>(item)) Databases.push_back(db);
        DatabaseIndex = Databases.empty() ? -1 : 0;
        Page = TDataConnectionPage::SQLDVGetDatabase;
        ShowFinish();
        return false;
      }
      if (cls == &TZefaDataView::StaticClass()) {
        // Entering the page warns of duplicates once; later refills from the check boxes are
        // silent.
        FillConnectionList(true);
        Page = TDataConnectionPage::DirectDV;
        ShowFinish();
        return false;
      }
      // Any other registered class needs no further choice, so the object is made at once.
      Result = Project->NewDataObject(*cls);
      return true;
    }
    case TDataConnectionPage::Database: {
      if (LinkTypeIndex < 0) return false;
      if (Hide) Hide();
      // The database is created before its settings are asked for, so cancelling the connection
      // dialog still leaves it in the project as Result, only without settings.
      auto* db = static_cast<TZefaDatabase*>(Project->NewDataObject(TZefaDatabase::StaticClass()));
      Result = db;
      // Has to come before Edit, which is given the link type read back from the database.
      db->SetLinkType(LinkTypes[LinkTypeIndex]);
      std::string datasource, options, username, password;
      if (TILConfig::Edit(db->GetLinkType(), datasource, options, username, password)) {
        // Setup is passed the password before the username, while Edit fills the username first,
        // so keep the two orders apart. The design-time and runtime settings start out with the
        // same four values.
        db->GetAuthDesign()->Setup(datasource, options, password, username);
        db->GetAuthRun()->Setup(datasource, options, password, username);
      }
      return true;
    }
    case TDataConnectionPage::SQLDVGetDatabase: {
      if (DatabaseIndex < 0) return false;
      if (Hide) Hide();
      auto* view = static_cast<TZefaSQLDataView*>(Project->NewDataObject(TZefaSQLDataView::StaticClass()));
      Result = view;
      view->SetDatabase(Databases[DatabaseIndex]);
      // The dialog goes before the engine, whatever happens.
      auto engine = MakeOwned<TOQBEngineWexo>(nullptr);
      // The builder works on the same database as the new view.
      engine->SetDatabase(Databases[DatabaseIndex]);
      auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
      dialog->SetOQBEngine(engine.get());
      dialog->Component = view;
      // Cancelling the builder still counts as finishing: the view stays in the project with its
      // database but no query.
      if (dialog->Execute()) {
        view->SetQueryStruct(dialog->LayoutText);
        view->SetSQL(dialog->SQLText);
        view->GetParams()->Assign(&dialog->ParamLines);
        // Fields are created last, once the view has its database, SQL and parameters.
        TBusyCursor busy;
        CreateFields(view, nullptr, nullptr, true);
      }
      return true;
    }
    case TDataConnectionPage::DirectDV: {
      if (SelectedConnections.empty()) return false;
      // The rows run in list order, so Result and LastConnection end up with the lowest chosen
      // line of the list, whatever order the user clicked in.
      for (int i : SelectedConnections) {
        auto copy = MakeOwned<TZefaDataConnection>();
        copy->Assign(*Connections[i].Record);
        // Each pass frees the copy made by the pass before, so only the last chosen line's record
        // remains afterwards.
        LastConnectionSlot() = std::move(copy);
        Result = CreateDataView(Project, LastConnectionSlot().get());
      }
      return true;
    }
  }
  return false;
}

// ---- The dialog ----------------------------------------------------------------

namespace {

// The placement helpers' view of the form.
class TToolWindow : public IZefaToolWindow {
 public:
  explicit TToolWindow(QWidget* W) : w_(W) {}
  std::string Name() const override { return w_->objectName().toStdString(); }
  TZefaFormBorderStyle BorderStyle() const override { return TZefaFormBorderStyle::bsSizeToolWin; }
  void SetPosition(TZefaFormPosition Value) override {
    if (Value != TZefaFormPosition::poScreenCenter) return;
    // The window's own centre is subtracted to get its top left corner. On a 1920 by 1080 area
    // starting at 0,0 the centre is 959,539; a 300 by 320 window has its centre at 149,159, so it
    // moves to 810,380.
    if (QScreen* s = QGuiApplication::primaryScreen()) w_->move(s->availableGeometry().center() - w_->rect().center());
  }
  int Left() const override { return w_->geometry().left(); }
  int Top() const override { return w_->geometry().top(); }
  int Width() const override { return w_->width(); }
  int Height() const override { return w_->height(); }
  void SetLeft(int V) override { w_->move(V, w_->geometry().top()); }
  void SetTop(int V) override { w_->move(w_->geometry().left(), V); }
  // Applies the same floor of 250 as the form's minimum size, so a width of 180 becomes 250.
  void SetWidth(int V) override { w_->resize(std::max(250, V), w_->height()); }
  void SetHeight(int V) override { w_->resize(w_->width(), std::max(250, V)); }
  // Without a screen, 1920 by 1080 stands in, so callers get a usable size.
  int ScreenWidth() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 1920;
  }
  int ScreenHeight() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().height() : 1080;
  }

 private:
  // Borrowed; the form makes this wrapper on the stack for the length of one call.
  QWidget* w_;
};

// A line of the type list: the component's palette image when one is
// registered for the class, then the caption.
class TTypeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class does not draw here, so the background, the selection colours, the image and the
  // text all have to be painted below.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    const bool selected = o.state & QStyle::State_Selected;
    p->fillRect(o.rect, o.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    // Sync stores the class pointer under this role; the two must agree on the role and on the
    // void* type.
    const auto* cls = static_cast<const TClassInfo*>(i.data(Qt::UserRole).value<void*>());
    int textLeft = o.rect.left() + 2;
    const TProjectImages* images = ProjectImages();
    for (const auto& reg : ComponentRegs())
      if (reg->ComponentClass == cls && images && reg->ImageIndex >= 0 &&
          reg->ImageIndex < static_cast<int>(images->Images.size())) {
        QImage img = images->Images[reg->ImageIndex].convertToFormat(QImage::Format_ARGB32);
        // The top left pixel gives the colour to clear. It is kept as a value because the loop
        // soon overwrites that very pixel, and the image is in ARGB32 so that writing 0 means
        // fully transparent.
        const QRgb transparent = img.pixel(0, 0);
        for (int y = 0; y < img.height(); ++y)
          for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == transparent) img.setPixel(x, y, 0);
        p->drawImage(o.rect.left() + 2, o.rect.top() + 2, img);
        // For an image 16 pixels wide, it covers left + 2 to left + 18 and the text starts at left
        // + 22, which leaves a gap of 4.
        textLeft = o.rect.left() + img.width() + 6;
        break;
      }
    p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p->drawText(QRect(textLeft, o.rect.top() + 3, o.rect.width(), o.rect.height() - 3), Qt::AlignLeft | Qt::AlignTop,
                i.data(Qt::DisplayRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    // One height for all rows, as the list is set to uniform item sizes.
    return QSize(QStyledItemDelegate::sizeHint(o, i).width(), 20);
  }
};

}  // namespace

// The model is built in the initializer list, so with LibraryStart the duplicate messages come up
// before any of the widgets below exist.
TGetDataConnectionForm::TGetDataConnectionForm(TZefaProjectManager* Project, bool LibraryStart, QWidget* Parent)
    : QDialog(Parent), Model(Project, LibraryStart) {
  setObjectName("GetDataConnectionForm");
  setWindowTitle(Q(Trans("Data Connections")));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumSize(250, 250);
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);
  // Builds a page with a titled group around one list, adds it to the stack and hands the list
  // back through the reference.
  auto page = [this](const char* Name, const char* Group, QListWidget*& List, const char* ListName) {
    auto* w = new QWidget;
    w->setObjectName(Name);
    auto* l = new QVBoxLayout(w);
    auto* box = new QGroupBox(Q(Group), w);
    auto* bl = new QVBoxLayout(box);
    List = new QListWidget(box);
    List->setObjectName(ListName);
    bl->addWidget(List);
    l->addWidget(box);
    Pages->addWidget(w);
    return w;
  };
  tabsObjectType = page("tabsObjectType", "Data Object Type", lboxDataObjectType, "lboxDataObjectType");
  // setItemDelegate does not take ownership, so the list is made the delegate's parent to free it.
  lboxDataObjectType->setItemDelegate(new TTypeDelegate(lboxDataObjectType));
  lboxDataObjectType->setUniformItemSizes(true);
  tabsDatabase = page("tabsDatabase", "Database Connection Type", lboxLinkType, "lboxLinkType");

  tabsDirectDV = new QWidget;
  tabsDirectDV->setObjectName("tabsDirectDV");
  auto* dl = new QVBoxLayout(tabsDirectDV);
  dl->addWidget(new QLabel("Active Data Connections", tabsDirectDV));
  ConnectionLB = new QListWidget(tabsDirectDV);
  ConnectionLB->setObjectName("ConnectionLB");
  // Several connections can be chosen in one go, and Next makes a view for each.
  ConnectionLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
  dl->addWidget(ConnectionLB);
  auto* gb = new QGroupBox("Connection Types", tabsDirectDV);
  gb->setObjectName("ConnectionGB");
  ConnectionGB = gb;
  auto* gl = new QHBoxLayout(gb);
  RTimeCB = new QCheckBox("Runtime", gb);
  RTimeCB->setObjectName("RTimeCB");
  DTimeCB = new QCheckBox("Design-time", gb);
  DTimeCB->setObjectName("DTimeCB");
  gl->addWidget(RTimeCB);
  gl->addWidget(DTimeCB);
  dl->addWidget(gb);
  Pages->addWidget(tabsDirectDV);

  tabsSQLDVGetDatabase = new QWidget;
  tabsSQLDVGetDatabase->setObjectName("tabsSQLDVGetDatabase");
  auto* ql = new QVBoxLayout(tabsSQLDVGetDatabase);
  ql->addWidget(new QLabel("Select the Database to connect to", tabsSQLDVGetDatabase));
  lboxSQLDVDatabase = new QListWidget(tabsSQLDVGetDatabase);
  lboxSQLDVDatabase->setObjectName("lboxSQLDVDatabase");
  ql->addWidget(lboxSQLDVDatabase);
  Pages->addWidget(tabsSQLDVGetDatabase);

  auto* bottom = new QHBoxLayout;
  CancelButton = new QPushButton("&Cancel", this);
  CancelButton->setObjectName("CancelButton");
  butnPrev = new QPushButton("< &Prev", this);
  butnPrev->setObjectName("butnPrev");
  butnPrev->hide();
  butnPrev->setEnabled(false);
  butnNext = new QPushButton("&Next >", this);
  butnNext->setObjectName("butnNext");
  butnNext->setDefault(true);
  bottom->addStretch();
  bottom->addWidget(CancelButton);
  bottom->addWidget(butnPrev);
  bottom->addWidget(butnNext);
  layout->addLayout(bottom);
  // Runs once the widgets exist, as most captions above are plain literals that have not gone
  // through Trans.
  TranslateForm(*this);

  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(butnNext, &QPushButton::clicked, this, [this] { butnNextClick(); });
  connect(butnPrev, &QPushButton::clicked, this, [this] { butnNextClick(); });
  // Uses clicked, which setChecked does not emit, so Sync can set the boxes without starting
  // another refill. Sync is needed after the click because the model may have ticked the other
  // box.
  connect(RTimeCB, &QCheckBox::clicked, this, [this](bool on) {
    Guarded([&] { Model.CheckBoxClick(true, on); });
    Sync();
  });
  connect(DTimeCB, &QCheckBox::clicked, this, [this](bool on) {
    Guarded([&] { Model.CheckBoxClick(false, on); });
    Sync();
  });
  for (QListWidget* list : {lboxDataObjectType, lboxLinkType, ConnectionLB, lboxSQLDVDatabase}) {
    connect(list, &QListWidget::itemSelectionChanged, this, [this] {
      // Sync clears and refills the lists, which changes their selection. Without this check,
      // ReadSelection would copy half-filled lists back over the model.
      if (syncing_) return;
      ReadSelection();
      Model.ListClick();
      Sync();
    });
  }
  // A double click presses Next; on the link type and connection lists
  // that finishes the dialog.
  for (QListWidget* list : {lboxDataObjectType, lboxLinkType, lboxSQLDVDatabase, ConnectionLB})
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { butnNextClick(); });

  TToolWindow tw(this);
  resize(300, 320);
  PrepareToolWin(tw);
  // The lists are empty up to here; this first pass needs every widget above to exist.
  Sync();
}

TGetDataConnectionForm::~TGetDataConnectionForm() = default;

void TGetDataConnectionForm::showEvent(QShowEvent* e) {
  TToolWindow tw(this);
  RestoreToolWin(tw);
  QDialog::showEvent(e);
}

void TGetDataConnectionForm::closeEvent(QCloseEvent* e) {
  TToolWindow tw(this);
  Guarded([&] { SaveToolWin(tw); });
  QDialog::closeEvent(e);
}

// Copies the selection of all four lists, not just the visible page's, with -1 for a single-choice
// list that has none. The connection rows are walked by index because selectedItems promises no
// row order: picking rows 2, 0, 1 gives 0, 1, 2, the order Next depends on.
void TGetDataConnectionForm::ReadSelection() {
  auto row = [](QListWidget* l) {
    const auto sel = l->selectedItems();
    return sel.isEmpty() ? -1 : l->row(sel.first());
  };
  Model.ObjectTypeIndex = row(lboxDataObjectType);
  Model.LinkTypeIndex = row(lboxLinkType);
  Model.DatabaseIndex = row(lboxSQLDVDatabase);
  Model.SelectedConnections.clear();
  for (int i = 0; i < ConnectionLB->count(); ++i)
    if (ConnectionLB->item(i)->isSelected()) Model.SelectedConnections.push_back(i);
}

void TGetDataConnectionForm::Sync() {
  syncing_ = true;
  // Indexed by the page's enum value, so the order must match TDataConnectionPage; DirectDV, for
  // example, is 2 and picks tabsDirectDV.
  QWidget* pages[] = {tabsObjectType, tabsDatabase, tabsDirectDV, tabsSQLDVGetDatabase};
  Pages->setCurrentWidget(pages[static_cast<int>(Model.Page)]);
  // Replaces the items, then selects by index; an index outside the list, including -1 for none,
  // is ignored.
  auto fill = [](QListWidget* l, const std::vector<std::string>& items, const std::vector<int>& selected) {
    l->clear();
    for (const std::string& s : items) l->addItem(Q(s));
    for (int i : selected)
      if (i >= 0 && i < l->count()) l->item(i)->setSelected(true);
  };
  lboxDataObjectType->clear();
  for (const auto& [caption, cls] : Model.ObjectTypes) {
    auto* it = new QListWidgetItem(Q(caption), lboxDataObjectType);
    // Hands the row's class to TTypeDelegate. The const is cast away only because the variant
    // holds a void*; the delegate puts it back when reading.
    it->setData(Qt::UserRole, QVariant::fromValue(const_cast<void*>(static_cast<const void*>(cls))));
  }
  if (Model.ObjectTypeIndex >= 0 && Model.ObjectTypeIndex < lboxDataObjectType->count())
    lboxDataObjectType->item(Model.ObjectTypeIndex)->setSelected(true);
  fill(lboxLinkType, Model.LinkTypes, {Model.LinkTypeIndex});
  std::vector<std::string> dbs, conns;
  for (auto* db : Model.Databases) dbs.push_back(db->Name());
  for (const auto& c : Model.Connections) conns.push_back(c.Name);
  fill(lboxSQLDVDatabase, dbs, {Model.DatabaseIndex});
  fill(ConnectionLB, conns, Model.SelectedConnections);
  ConnectionGB->setVisible(Model.ConnectionGBVisible);
  if (!Model.ConnectionGBVisible) ConnectionLB->setFixedHeight(146);
  RTimeCB->setChecked(Model.RTime);
  DTimeCB->setChecked(Model.DTime);
  butnNext->setText(Q(Model.NextCaption));
  butnNext->setEnabled(Model.NextEnabled);
  syncing_ = false;
}

void TGetDataConnectionForm::butnNextClick() {
  ReadSelection();
  bool done = false;
  Guarded([&] { done = Model.Next([this] { hide(); }); });
  // Done means accept. Not done but hidden means that a finishing step hid the form and then did
  // not complete, so the dialog is rejected instead of lingering unseen; a form that was never
  // shown takes this way too. Otherwise the form is still up and Sync shows the page the model is
  // now on.
  if (done || !isVisible()) {
    TToolWindow tw(this);
    Guarded([&] { SaveToolWin(tw); });
    done ? accept() : reject();
    return;
  }
  Sync();
}

}  // namespace zefa::designer
