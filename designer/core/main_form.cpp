// The designer's main window: its construction and actions, the keys it
// handles, the Edit menu and the page's popup with the components' verbs,
// the data system's connection, and its closing.
#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtCore/QSignalBlocker>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <filesystem>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>

#include "designer/core/command_pictures.h"
#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/editor_registries.h"
#include "designer/core/palette_tabs.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/window_placement.h"
#include "platform/settings_store.h"
#include "runtime/model/designer_support.h"
#include "platform/help_service.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/model/zefa_define.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/data/data_system.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/pdf_render.h"

namespace zefa::designer {

// Called by CreateShortCuts for a plug-in's shortcut that names a control. The definition comes by
// reference with a handler that does nothing, which the hook may replace; while the hook is unset,
// such a shortcut stays without effect.
std::function<void(TShortCutDef& Def)> BindPluginShortCutProc;

namespace {

// Makes an action owned by Owner whose click runs Run under Guarded. A second copy of Run goes on
// the heap, with its pointer in the "Handler" property, so that HandlerOf can fetch and run it
// without a click. The object name is the key by which FindAction finds the action later, so it
// must be unique within the window.
QAction* MakeAction(QObject* Owner, const char* Name, const std::string& Caption, std::function<void()> Run) {
  auto* action = new QAction(QString::fromStdString(Caption), Owner);
  action->setObjectName(Name);
  action->setIcon(CommandIcon(QString::fromLatin1(Name)));
  // The shortcut is shown only: every key reaches the shortcut table first.
  action->setShortcutContext(Qt::WidgetShortcut);
  // The lambda copies Run here, before the next statement moves it away; in the other order the
  // click would run an empty function.
  QObject::connect(action, &QAction::triggered, Owner, [Run] { Guarded(Run); });
  action->setProperty("Handler", QVariant::fromValue(static_cast<void*>(new std::function<void()>(std::move(Run)))));
  // The pointer is captured now rather than read from the property on destruction, because the
  // property may have been cleared by then, as BuildActions does for two actions. The heap copy is
  // freed in that case too.
  QObject::connect(action, &QObject::destroyed, [Handler = action->property("Handler").value<void*>()] {
    delete static_cast<std::function<void()>*>(Handler);
  });
  return action;
}

// What the item's click runs, whatever its enabled state.
std::function<void()> HandlerOf(const QAction* Action) {
  // A property that was never set or was cleared gives a null pointer and so an empty function,
  // which callers must test before calling it or putting it in the shortcut table. Otherwise the
  // caller gets a copy of its own.
  auto* h = static_cast<std::function<void()>*>(Action->property("Handler").value<void*>());
  return h ? *h : std::function<void()>();
}

}  // namespace

// Run by the GotoTreeNodeAI action, and through it by OpenTreeMI in the popup. While it is unset,
// both do nothing.
std::function<void()> GotoTreeNodeProc;

TMainForm::TMainForm()
    : designerControl_(new QTabWidget(this)), pageTabs_(new QTabWidget(this)), toolsMenu_(new QMenu(this)), helpMenu_(new QMenu(this)) {
  setObjectName("MainForm");
  pageTabs_->setObjectName("PageTabs");
  pageTabs_->hide();
  // Key preview: the application's key events, for this window's widgets.
  qApp->installEventFilter(this);
  // Plug-in toolbars make their items while this window lives.
  CreateToolbarButtonProc = [this](TZefaAction Action, TZefaImages, int Tag, int, int GroupIndex) {
    return CreateToolbarButton(Action, Tag, GroupIndex);
  };
  CreateToolbarSeparatorProc = [this](bool Line) { return CreateToolbarSeparator(Line); };
  connect(designerControl_, &QTabWidget::currentChanged, this,
          [this](int Index) { Guarded([&] { DesignerTabChanged(Index); }); });
  toolsMenu_->setObjectName("ToolsMenu");
  toolsMenu_->setTitle(QString::fromStdString(Trans("&Tools")));
  QMenu* toolbarsMenu = toolsMenu_->addMenu(QString::fromStdString(Trans("Toolbars")));
  toolbarsMenu->setObjectName("ToolbarsMenu");
  toolbarsMenu->menuAction()->setObjectName("ToolbarsMI");
  toolbarsMenu->setIcon(CommandIcon("ToolbarsMI"));
  // The submenu is filled anew each time it opens, so it follows toolbars that have come or gone
  // since.
  connect(toolbarsMenu, &QMenu::aboutToShow, this, [this] { Guarded([&] { RebuildToolbarsMenu(); }); });
  QMenu* toolWindowsMenu = toolsMenu_->addMenu(QString::fromStdString(Trans("Tool Windows")));
  toolWindowsMenu->setObjectName("ToolWindowsMenu");
  toolWindowsMenu->menuAction()->setObjectName("ToolWindowsMI");
  toolWindowsMenu->setIcon(CommandIcon("ToolWindowsMI"));
  connect(toolWindowsMenu, &QMenu::aboutToShow, this, [this] { Guarded([&] { RebuildToolWindowsMenu(); }); });
  // The Edit menu adds itself to the menu bar, so this call must stand before the Tools and Help
  // menus are added to get the order Edit, Tools, Help.
  BuildEditMenu();
  menuBar()->addMenu(toolsMenu_);
  helpMenu_->setObjectName("HelpMenu");
  helpMenu_->setTitle(QString::fromStdString(Trans("&Help")));
  auto helpItem = [this](const char* Name, const char* Caption, std::function<void()> Run) {
    QAction* item = MakeAction(this, Name, Trans(Caption), std::move(Run));
    helpMenu_->addAction(item);
    return item;
  };
  helpItem("ContentsMI", "&Contents", [] { platform::Help().ShowContents(Library().HelpFile); });
  helpItem("IndexMI", "&Index", [] { platform::Help().ShowContents(Library().HelpFile); })->setVisible(false);
  // The selection and the property panel add the other topics once they exist.
  helpItem("DesignerMI", "&Designer", [this] { platform::Help().ShowTopic(Library().HelpFile, CurrentHelpTopic()); });
  // An application handler that answers false suppresses the box of ShowAboutBoxProc. Without a
  // handler the box is shown, and without the hook nothing happens.
  helpItem("AboutMI", "&About", [] {
    if (ApplicationEventHandler && !ApplicationEventHandler->ShowAboutDialog()) return;
    if (ShowAboutBoxProc) ShowAboutBoxProc();
  });
  menuBar()->addMenu(helpMenu_);
  BuildControlPopup();
  BuildActions();
  auto* caption = new QLabel(QString::fromStdString(Trans("Data Connection:")));
  caption->setMinimumWidth(90);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  dataLightPanel_ = new QLabel;
  dataLightPanel_->setObjectName("DataLight");
  dataLightPanel_->setFixedWidth(24);
  messagePanel_ = new QLabel;
  messagePanel_->setObjectName("StatusMessage");
  messagePanel_->setMinimumWidth(330);
  statusBar()->addWidget(caption);
  statusBar()->addWidget(dataLightPanel_);
  statusBar()->addWidget(messagePanel_, 1);
  dataLightPanel_->setPixmap(QPixmap::fromImage(MaskedImage(DataLightBitmap(0))));
  designerControl_->setObjectName("DesignerControl");
  // Top: the toolbar dock beside the component palette; below: the tool
  // window panels (hidden until a tool window docks) around the designer
  // tabs. Toolbars dock in the window's own toolbar areas.
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  auto* topSplitter = new QSplitter(Qt::Horizontal, central);
  topSplitter->setObjectName("TopSplitter");
  topSplitter->setHandleWidth(7);
  auto* dockTop = new QWidget(topSplitter);
  dockTop->setObjectName("DockTop");
  // The palette's tabs wrap onto more rows rather than scroll out of sight.
  auto* paletteColumn = new QWidget(topSplitter);
  paletteColumn->setObjectName("PaletteColumn");
  auto* paletteLayout = new QVBoxLayout(paletteColumn);
  paletteLayout->setContentsMargins(0, 0, 0, 0);
  paletteLayout->setSpacing(0);
  auto* palette = new TPaletteTabWidget(paletteColumn);
  palette->setObjectName("ToolbarPalette");
  palette->setFocusPolicy(Qt::NoFocus);
  paletteTabs_ = new TPaletteTabRows(palette, paletteColumn);
  paletteLayout->addWidget(paletteTabs_);
  paletteLayout->addWidget(palette, 1);
  auto* dockPalette = new QWidget(palette);
  dockPalette->setObjectName("DockPalette");
  // This placeholder is added before the signal is connected below, so making it the current tab
  // does not reach the handler.
  palette->addTab(dockPalette, QString::fromStdString(Trans("Empty")));
  palette_ = palette;
  emptyPaletteTab_ = dockPalette;
  connect(palette, &QTabWidget::currentChanged, this, [this](int Index) {
    // While paletteChanging_ is set, tab changes leave the bars alone. Otherwise the tab's index
    // is used directly as an index into paletteBars_, so tabs and bars must be kept in the same
    // order.
    if (paletteChanging_) return;
    // One palette toolbar shows at a time: the one of the current tab.
    for (size_t i = 0; i < paletteBars_.size(); ++i) paletteBars_[i]->setVisible(static_cast<int>(i) == Index);
  });
  // The sizes add up to the 800 pixels the window gets below; the splitter treats them as
  // proportions when the real width differs.
  topSplitter->setSizes({232, 568});
  // A wider window widens the palette, whose tabs need the room.
  topSplitter->setStretchFactor(0, 0);
  topSplitter->setStretchFactor(1, 1);
  auto* mainSplitter = new QSplitter(Qt::Horizontal, central);
  mainSplitter->setObjectName("LeftSplitter");
  mainSplitter->setHandleWidth(7);
  auto* leftPanels = new QWidget(mainSplitter);
  leftPanels->setObjectName("LeftPanels");
  leftPanels->hide();
  mainSplitter->addWidget(designerControl_);
  auto* rightPanels = new QWidget(mainSplitter);
  rightPanels->setObjectName("RightPanels");
  rightPanels->hide();
  column->addWidget(topSplitter);
  column->addWidget(mainSplitter, 1);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  resize(800, 600);
  pdfRender_.reset(Create<TPKRenderPDF>(nullptr));
  pdfRender_->SetImageQuality(90);
  pdfRender_->SetMetafileDPI(300);
  htmlRender_.reset(Create<TPKRenderHTML>(nullptr));
}

// Sits on the application object and so sees the events of every widget. Expose and Close events
// are only observed and go on to their receivers; a key press is kept from its widget when one of
// the two key methods has handled it.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Expose && Watched == windowHandle()) {
    // After the exposure has been handled: this window counts as exposed.
    if (settleOnExpose_) QTimer::singleShot(0, this, [this] { Guarded([&] { SettleOnceExposed(); }); });
    return false;
  }
  if (Event->type() == QEvent::Close) {
    // A tool window closed with its own button stays closed after a restart,
    // as one hidden through the Tool Windows menu does.
    for (const auto& reg : ProjectToolWindowRegs())
      if (reg->Window && reg->Window == Watched) reg->Visible = false;
    return false;
  }
  if (Event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || !PreviewsKeysOf(widget->window())) return false;
  // An unhandled key travels on to the parent widgets and comes by again,
  // unhandled again; a handled one goes no further.
  auto* key = static_cast<QKeyEvent*>(Event);
  bool handled = false;
  Guarded([&] {
    // The two methods answer in opposite senses: FormKeyDown says true for a key it used,
    // FormKeyPress says false, hence the negation. An "a" typed on the page that matches no
    // shortcut passes the first, is put into the value edit by the second, and is then held back
    // so that it does not arrive twice.
    handled = FormKeyDown(key->key(), key->modifiers());
    if (!handled && !key->text().isEmpty()) handled = !FormKeyPress(key->text());
  });
  return handled;
}

// The window's own keys, and those of its tool windows and toolbars while
// they float: a floating panel is still part of the designer, and Alt+X or
// F1 work there as they do when it is docked.
bool TMainForm::PreviewsKeysOf(const QWidget* Window) const {
  if (Window == this) return true;
  // Dialogs and other top-level windows are left out, so keys typed there are not taken as
  // designer commands. The walk up the parents then makes sure that the floating panel belongs to
  // this window.
  if (!Window || !(qobject_cast<const QDockWidget*>(Window) || qobject_cast<const QToolBar*>(Window))) return false;
  for (const QWidget* p = Window->parentWidget(); p; p = p->parentWidget())
    if (p == this) return true;
  return false;
}

// Answers true when the key has been used up. A pending two-stroke shortcut gets the key first,
// then come the fixed keys of the exact modifier combination, and last the shortcut table. A fixed
// key therefore wins over a table entry for the same key, unless it completes a pending shortcut.
bool TMainForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
  TDesignerParts& parts = DesignerParts();
  // Qt also reports flags such as the keypad one. Without this mask a key from the number pad
  // would fail the exact comparisons below, Shift+Insert for example.
  Shift &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  // A modifier pressed on its own neither completes nor cancels a pending
  // first stroke: it is how the second stroke's modifiers start.
  const bool modifierOnly = Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt ||
                            Key == Qt::Key_Meta || Key == Qt::Key_AltGr;
  bool tried = false;
  if (parts.ShortCutPending() && !modifierOnly) {
    // Remembers that the table has already seen this key. If it did not complete the shortcut, it
    // may still act as a fixed key, but table() will not offer it a second time as a first stroke.
    tried = true;
    if (parts.MatchShortCut(Key, Shift)) {
      swallowKey_ = true;
      return true;
    }
  }
  auto table = [&] { return !tried && !modifierOnly && parts.MatchShortCut(Key, Shift); };
  const bool arrow = Key == Qt::Key_Left || Key == Qt::Key_Up || Key == Qt::Key_Right || Key == Qt::Key_Down;
  // Takes the AlignSelection tags in the order left, up, right, down and picks one by the key:
  // Shift+Right passes 22, Ctrl+Up passes 19. The last tag also stands for any key that is not
  // left, up or right, so call it only when arrow is true.
  auto nudge = [&](int Left, int Up, int Right, int Down) {
    parts.AlignSelection(Key == Qt::Key_Left ? Left : Key == Qt::Key_Up ? Up : Key == Qt::Key_Right ? Right : Down);
  };
  if (Shift == Qt::ShiftModifier) {
    // The Edit menu refreshes its items only on opening. A key comes without that, so the states
    // are brought up to date here before the key is looked up.
    UpdateEditStates();
    if (arrow && parts.PageTabsFocused()) {
      nudge(21, 23, 22, 24);
      return true;
    }
    if (Key == Qt::Key_Insert) {
      EditCommand(TEditCommand::Paste);
      return true;
    }
    if (Key == Qt::Key_Delete) {
      EditCommand(TEditCommand::Cut);
      return true;
    }
    return table();
  }
  if (Shift == Qt::ControlModifier) {
    UpdateEditStates();
    if (arrow && parts.PageTabsFocused()) {
      nudge(17, 19, 18, 20);
      return true;
    }
    if (Key == Qt::Key_Insert) {
      EditCommand(TEditCommand::Copy);
      return true;
    }
    return table();
  }
  if (Shift == Qt::NoModifier) {
    // Escape climbs one level at a time, from a component to its parent, and stops at the page.
    // The key is used up even when there is nowhere to climb.
    if (Key == Qt::Key_Escape && DesignerFocus()) {
      TZefaComponent* first = parts.FirstSelected();
      if (first && !first->HasRole(zrPage)) parts.SelectOnly(first->Parent());
      return true;
    }
    // Delete counts as a command only with the focus on the page tabs. In a text field it must
    // reach the field, where it removes a character.
    if (Key == Qt::Key_Delete && parts.PageTabsFocused()) {
      parts.DeleteSelection();
      return true;
    }
    if (Key == Qt::Key_F1) {
      platform::Help().ShowTopic(Library().HelpFile, CurrentHelpTopic());
      return true;
    }
  }
  // Combinations such as Ctrl+Shift or Alt have no fixed keys and come straight here.
  return table();
}

// Answers true when the key may go on to its widget and false when it has been used up, the
// reverse of FormKeyDown.
bool TMainForm::FormKeyPress(const QString& Text) {
  if (swallowKey_) {
    swallowKey_ = false;
    return false;
  }
  // Typing on the page starts an edit of the current property.
  TDesignerParts& parts = DesignerParts();
  QLineEdit* edit = parts.ValueEdit();
  // Only a single printable ASCII character, 32 to 126, starts an edit; Enter or Tab (13 and 9)
  // and characters such as 233 go on to the widget.
  if (Text.size() == 1 && Text[0].unicode() >= 32 && Text[0].unicode() <= 126 && edit && edit->isVisible() &&
      !edit->hasFocus() && parts.PageTabsFocused()) {
    edit->setFocus();
    // The character replaces the old value instead of being added to it. The focus is in the edit
    // by now, so the characters that follow are typed there in the normal way.
    edit->setText(Text);
    return false;
  }
  return true;
}

std::string TMainForm::CurrentHelpTopic() const {
  TDesignerParts& parts = DesignerParts();
  // The menu's popup leaves the keyboard focus where it was.
  const bool editing = parts.ValueEdit() && QApplication::focusWidget() == parts.ValueEdit();
  // What is missing is passed as an empty string: without an edit in progress there is no property
  // name, and without a selection no class name.
  TZefaComponent* first = parts.FirstSelected();
  return HelpTopic(editing ? parts.EditedPropertyName() : std::string(), first ? first->ClassName() : std::string());
}

// Answers null for an unknown name. Callers that do not test for that rely on the names given in
// the Build methods.
QAction* TMainForm::FindAction(const std::string& Name) const { return findChild<QAction*>(QString::fromStdString(Name)); }

namespace {

// Data in either of the two formats counts. The clipboard may have no data object at all, hence
// the test for null.
bool ClipboardHasComponents() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && (data->hasFormat("ZEFA Component") || data->hasFormat("application/x-zefa-component"));
}

}  // namespace

std::function<void()> ShowAboutBoxProc;

void TMainForm::BuildEditMenu() {
  editMenu_ = new QMenu(QString::fromStdString(Trans("&Edit")), this);
  editMenu_->setObjectName("EditMenu");
  auto item = [this](const char* Name, const char* Caption, std::function<void()> Run) {
    editMenu_->addAction(MakeAction(this, Name, Trans(Caption), std::move(Run)));
  };
  // UpdateEditStates and the rows of AddMainShortCuts find these items by their names, and the
  // former uses the result without a test for null. A name changed here must be changed there as
  // well.
  item("UndoDeleteMI", "&Undo Delete", [this] { EditCommand(TEditCommand::UndoDelete); });
  item("CutMI", "Cu&t", [this] { EditCommand(TEditCommand::Cut); });
  item("CopyMI", "&Copy", [this] { EditCommand(TEditCommand::Copy); });
  item("PasteMI", "&Paste", [this] { EditCommand(TEditCommand::Paste); });
  item("DeleteMI", "&Delete", [this] { EditCommand(TEditCommand::Delete); });
  editMenu_->addSeparator();
  item("PreferencesMI", "Pr&eferences...", [] { DesignerParts().ShowPreferences(); });
  connect(editMenu_, &QMenu::aboutToShow, this, [this] { Guarded([&] { UpdateEditStates(); }); });
  menuBar()->addMenu(editMenu_);
}

void TMainForm::BuildControlPopup() {
  controlPopup_ = new QMenu(this);
  controlPopup_->setObjectName("ControlPopup");
  auto sub = [this](const char* Caption) { return controlPopup_->addMenu(QString::fromStdString(Trans(Caption))); };
  // The tag is all that tells the items apart: it goes through AlignmentClick to AlignSelection.
  // Tags 1 to 6 work horizontally and 7 to 12 are their vertical partners, each 6 higher: left
  // edges 1 and top edges 7, equal widths 6 and equal heights 12. Tags 13 to 16 change the order,
  // and FormKeyDown uses 17 to 24 for the arrow keys.
  auto align = [this](QMenu* Menu, const char* Name, const char* Caption, int Tag) {
    QAction* a = MakeAction(this, Name, Trans(Caption), [this, Tag] { AlignmentClick(Tag); });
    a->setProperty("Tag", Tag);
    Menu->addAction(a);
  };
  QMenu* m = sub("&Align");
  align(m, "AlignLeftMI", "&Left Edges", 1);
  align(m, "AlignHorzCentersMI", "&Horizontal Centers", 2);
  align(m, "AlignRightMI", "&Right Edges", 3);
  align(m, "AlignTopMI", "&Top Edges", 7);
  align(m, "AlignVertCentersMI", "&Vertical Centers", 8);
  align(m, "AlignBottomMI", "&Bottom Edges", 9);
  m = sub("Ce&nter");
  align(m, "CenterHorzMI", "&Horizontally in Parent", 4);
  align(m, "CenterVertMI", "&Vertically in Parent", 10);
  m = sub("&Space");
  align(m, "SpaceHorzMI", "Equally &Horizontally", 5);
  align(m, "SpaceVertMI", "Equally &Vertically", 11);
  m = sub("Si&ze");
  align(m, "EquateWidthsMI", "Equate &Widths", 6);
  align(m, "EquateHeightsMI", "Equate &Heights", 12);
  m = sub("&Order");
  align(m, "MoveForwardMI", "Move For&ward", 13);
  align(m, "MoveBehindMI", "Move Be&hind", 14);
  align(m, "BringToFrontMI", "Bring to &Front", 15);
  align(m, "SendToBackMI", "Send to &Back", 16);
  controlPopup_->addAction(MakeAction(this, "OpenTreeMI", Trans("Open Tre&e"), [this] {
    // The action is looked up at the click because BuildActions, which makes it, runs only after
    // this method.
    if (QAction* a = FindAction("GotoTreeNodeAI")) HandlerOf(a)();
  }));
  controlPopup_->addSeparator();
  controlPopup_->addAction(MakeAction(this, "PopupCutMI", Trans("Cu&t"), [this] { EditCommand(TEditCommand::Cut); }));
  controlPopup_->addAction(MakeAction(this, "PopupCopyMI", Trans("&Copy"), [this] { EditCommand(TEditCommand::Copy); }));
  controlPopup_->addAction(MakeAction(this, "PopupPasteMI", Trans("&Paste"), [this] { EditCommand(TEditCommand::Paste); }));
  controlPopup_->addAction(MakeAction(this, "PopupDeleteMI", Trans("&Delete"), [this] { EditCommand(TEditCommand::Delete); }));
  controlPopup_->addSeparator();
  controlPopup_->addAction(MakeAction(this, "PropertiesMI", Trans("Properties..."), [] { DesignerParts().ShowPropertyPanel(); }));
  // Only Paste depends on something outside the designer, so only Paste is refreshed here. The
  // other commands test the selection themselves in EditCommand.
  connect(controlPopup_, &QMenu::aboutToShow, this, [this] {
    if (QAction* paste = FindAction("PopupPasteMI")) paste->setEnabled(ClipboardHasComponents());
  });
}

// Makes the actions that appear in no visible menu. HiddenActions is not attached to the menu bar,
// and the later ones are in no menu at all; they are there to be found by name, chiefly for the
// shortcut table. They must exist before CreateShortCuts runs.
void TMainForm::BuildActions() {
  hiddenActions_ = new QMenu(this);
  hiddenActions_->setObjectName("HiddenActions");
  hiddenActions_->addAction(MakeAction(this, "ToggleDesignerMI", Trans("Toggle Designer"), [this] { ToggleDesigner(); }));
  hiddenActions_->addAction(MakeAction(this, "UnloadPageMI", Trans("Unload Page"), [this] { UnloadPage(); }));
  auto sibling = [](int Step) {
    TZefaComponent* s = DesignerParts().FirstSelected();
    TZefaComponent* parent = s ? s->Parent() : nullptr;
    // Null means there is no sibling to go to, and SelectComponent ignores it.
    if (!parent || parent->ChildCount() == 0) return static_cast<TZefaComponent*>(nullptr);
    int i = 0;
    while (i < parent->ChildCount() && parent->Child(i) != s) ++i;
    const int n = parent->ChildCount();
    // Steps around the ends in both directions. With three children, -1 from index 0 gives (-1 % 3
    // + 3) % 3 = 2, the last child, and +1 from index 2 gives 0. Adding n is needed because the
    // remainder of a negative number is negative in C++.
    return parent->Child(((i + Step) % n + n) % n);
  };
  auto project = [] { return dynamic_cast<TZefaProjectManager*>(ProjectManager); };
  MakeAction(this, "SelectNextAI", Trans("Select Next"), [this, sibling] { SelectComponent(sibling(1)); });
  MakeAction(this, "SelectPrevAI", Trans("Select Previous"), [this, sibling] { SelectComponent(sibling(-1)); });
  MakeAction(this, "SelectFirstChildAI", Trans("Select First Child"), [this] {
    TZefaComponent* s = DesignerParts().FirstSelected();
    // A component without children stays selected itself.
    SelectComponent(s && s->ChildCount() > 0 ? s->Child(0) : s);
  });
  MakeAction(this, "SelectParentAI", Trans("Select Parent"), [this] {
    TZefaComponent* s = DesignerParts().FirstSelected();
    // The project manager is the top of the tree, so the climb ends there.
    SelectComponent(s && !s->HasRole(zrProjectManager) ? s->Parent() : s);
  });
  MakeAction(this, "SelectCurrentPageAI", Trans("Select Current Page"),
             [this] { SelectComponent(DesignerParts().CurrentPage()); });
  MakeAction(this, "SelectCurrentReportAI", Trans("Select Current Report"), [this, project] {
    if (TZefaProjectManager* pm = project()) SelectComponent(pm->ActiveReport);
  });
  MakeAction(this, "SelectProjectAI", Trans("Select Project"), [this, project] { SelectComponent(project()); });
  auto stepPage = [](int Delta) {
    DesignerParts().StepPageTab(Delta);
    if (QLineEdit* edit = DesignerParts().ValueEdit(); edit && edit->isVisible()) edit->setFocus();
  };
  MakeAction(this, "SelectNextLoadedPageAI", Trans("Select Next Page"), [stepPage] { stepPage(1); });
  MakeAction(this, "SelectPrevLoadedPageAI", Trans("Select Previous Page"), [stepPage] { stepPage(-1); });
  // The project tree gives these their work once it exists.
  MakeAction(this, "GotoTreeNodeAI", Trans("Open Project Tree to Selected"), [] {
    if (GotoTreeNodeProc) GotoTreeNodeProc();
  });
  for (const char* name : {"CollapseAllAI", "ExpandAllAI"}) {
    QAction* a = MakeAction(this, name, name, [] {});
    // Clearing the property makes HandlerOf answer an empty function, for which AddMainShortCuts
    // puts in one that does nothing.
    a->setProperty("Handler", QVariant());
  }
}

// Decides whether an edit command means components or text. The project tree counts as well as the
// page, since both work on the same selection.
bool TMainForm::DesignerFocus() { return DesignerParts().PageTabsFocused() || DesignerParts().TreeFocused(); }

void TMainForm::UpdateEditStates() {
  TDesignerParts& parts = DesignerParts();
  QAction* undo = FindAction("UndoDeleteMI");
  QAction* paste = FindAction("PasteMI");
  if (DesignerFocus()) {
    TZefaComponent* first = parts.FirstSelected();
    const bool any = parts.SelectionCount() > 0;
    // The parts that make up the project's structure, such as reports, pages and data objects, can
    // be deleted but not cut or copied. The first selected component decides for the whole
    // selection.
    const bool cut = any && first && !first->HasRole(zrProjectItem) && !first->HasRole(zrReport) &&
                     !first->HasRole(zrPage) && !first->HasRole(zrDataObject) && !first->HasRole(zrProjectManager);
    FindAction("CutMI")->setEnabled(cut);
    FindAction("CopyMI")->setEnabled(cut);
    FindAction("DeleteMI")->setEnabled(any);
    paste->setEnabled(ClipboardHasComponents());
  } else {
    // Outside the page and the tree Paste inserts text, so text is what the clipboard must hold.
    paste->setEnabled(QGuiApplication::clipboard()->mimeData() &&
                      QGuiApplication::clipboard()->mimeData()->hasText());
  }
  undo->setEnabled(parts.CanUndoDelete());
}

// Sends a command to whatever has the focus: the page or tree first, then the property value's
// edit, then the syntax memo. Undo Delete comes before all of these because it does not depend on
// the focus. Menu items, popup items and keys all end up here, so each case tests its own
// conditions and does not rely on an item being disabled.
void TMainForm::EditCommand(TEditCommand Command) {
  TDesignerParts& parts = DesignerParts();
  if (Command == TEditCommand::UndoDelete) {
    // Without deleted components there is nothing to bring back.
    if (parts.CanUndoDelete()) parts.UndoDelete();
    return;
  }
  if (DesignerFocus()) {
    parts.HideValueList();
    switch (Command) {
      case TEditCommand::Cut:
        if (parts.SelectionCount() == 0) return;
        // The copy must come first, because the deletion empties the selection it is made from.
        parts.CopySelection();
        parts.DeleteSelection();
        break;
      case TEditCommand::Copy:
        if (parts.SelectionCount() > 0) parts.CopySelection();
        break;
      case TEditCommand::Paste:
        if (ClipboardHasComponents()) parts.PasteSelection();
        break;
      case TEditCommand::Delete:
        if (parts.SelectionCount() > 0) parts.DeleteSelection();
        break;
      default:
        break;
    }
    return;
  }
  QLineEdit* edit = parts.ValueEdit();
  if (edit && edit->hasFocus()) {
    switch (Command) {
      case TEditCommand::Cut:
        // In the value edit, Cut, Copy and Delete take the whole text and not only the marked
        // part; Paste inserts at the cursor as usual.
        QGuiApplication::clipboard()->setText(edit->text());
        edit->clear();
        break;
      case TEditCommand::Copy:
        QGuiApplication::clipboard()->setText(edit->text());
        break;
      case TEditCommand::Paste:
        edit->paste();
        break;
      case TEditCommand::Delete:
        edit->clear();
        break;
      default:
        break;
    }
    return;
  }
  QWidget* focus = QApplication::focusWidget();
  // The memo is known only by its object name, and its slots are called by name through Qt's
  // meta-object, so this file needs no knowledge of its class. The focused widget must have slots
  // with exactly these names.
  if (focus && focus->objectName() == "SyntaxMemo" && Command != TEditCommand::Delete) {
    const char* slot = Command == TEditCommand::Cut ? "cut" : Command == TEditCommand::Copy ? "copy" : "paste";
    QMetaObject::invokeMethod(focus, slot);
    return;
  }
  if (Command == TEditCommand::Delete && edit) edit->clear();
}

void TMainForm::AlignmentClick(int Tag) {
  DesignerParts().HideValueList();
  DesignerParts().AlignSelection(Tag);
}

// Adds one item of a component editor to the popup. Top-level verbs stand at the head of the popup
// with a separator after them, and verbCount_ counts both the verbs and that separator.
// ShowControlPopup relies on the count to remove exactly these entries the next time.
void TMainForm::AddVerb(const std::string& Caption, int Tag, int ParentTag) {
  auto* item = new QAction(QString::fromStdString(Caption), this);
  item->setProperty("Tag", Tag);
  connect(item, &QAction::triggered, this, [this, Tag] {
    Guarded([&] {
      // The editor goes after its click, also when the click raises.
      TOwned<TZefaComponentEditor> editor = std::move(componentEditor_);
      if (editor) editor->ItemClick(Tag);
    });
  });
  // Depth first among the verbs: each item before its subitems.
  std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& Items) -> QAction* {
    for (QAction* a : Items) {
      if (a->property("Tag").toInt() == ParentTag) return a;
      if (a->menu())
        if (QAction* f = find(a->menu()->actions())) return f;
    }
    return nullptr;
  };
  // The last counted entry is the separator and is left out. The search must also stop before the
  // popup's own items, whose "Tag" values could equal a verb's.
  QList<QAction*> verbs = controlPopup_->actions().mid(0, std::max(0, verbCount_ - 1));
  // A parent tag of 0 asks for the top level. A tag that is not found leads there too, so a parent
  // must be added before its subitems.
  QAction* parent = ParentTag != 0 ? find(verbs) : nullptr;
  if (parent) {
    if (!parent->menu()) {
      // An item that opens a submenu is no longer a command, so its click is disconnected before
      // it gets its first subitem.
      disconnect(parent, &QAction::triggered, nullptr, nullptr);
      parent->setMenu(new QMenu(this));
    }
    parent->menu()->addAction(item);
    return;
  }
  QList<QAction*> all = controlPopup_->actions();
  // The first verb brings the separator with it: the separator goes before the popup's first item
  // and the verb before the separator, which makes a count of 2.
  if (verbCount_ == 0) {
    QAction* separator = new QAction(this);
    separator->setSeparator(true);
    controlPopup_->insertAction(all.isEmpty() ? nullptr : all.first(), separator);
    controlPopup_->insertAction(separator, item);
    verbCount_ = 2;
  } else {
    // Index verbCount_ - 1 is the separator, so the verbs keep the order in which they are added.
    // With two verbs the count is 3, the separator is at index 2, and the third verb goes in just
    // before it.
    controlPopup_->insertAction(all.at(verbCount_ - 1), item);
    ++verbCount_;
  }
}

// Rebuilds the verbs at the head of the popup for the current selection and then opens it. With
// Exec false the verbs are built but nothing is shown. The new editor is kept in componentEditor_
// because a verb's click needs it after this method has returned.
void TMainForm::ShowControlPopup(const QPoint& ScreenPoint, bool Exec) {
  buildingToolsMenu_ = false;
  componentEditor_.reset();
  TDesignerParts& parts = DesignerParts();
  if (parts.SelectionCount() == 1 && parts.FirstSelected())
    if (const TClassInfo* cls = FindComponentEditor(&parts.FirstSelected()->ClassType()); cls && cls->CreateBare) {
      // The object is made bare, and its Create runs only further down, after its class has been
      // checked. An object of another class stays with this owner and is freed at the end of the
      // block.
      TOwned<TObject> made(cls->CreateBare());
      if (dynamic_cast<TZefaComponentEditor*>(made.get()))
        componentEditor_.reset(static_cast<TZefaComponentEditor*>(made.release()));
    }
  const QList<QAction*> old = controlPopup_->actions().mid(0, verbCount_);
  for (QAction* a : old) {
    controlPopup_->removeAction(a);
    // Deletion waits for the event loop, because this method may be running inside the click of
    // one of these very items.
    a->deleteLater();
  }
  // The count may be reset only after the old entries have been taken out by it; AddVerb then
  // starts again with a new separator.
  verbCount_ = 0;
  if (componentEditor_) {
    componentEditor_->Create(parts.FirstSelected());
    componentEditor_->AddItems(
        [this](const std::string& Caption, int Tag, int ParentTag) { AddVerb(Caption, Tag, ParentTag); });
  }
  if (Exec) controlPopup_->popup(ScreenPoint);
}

// The common path of the selection actions. Null is ignored, so callers may pass on a failed
// search as it is. The property panel is told first, then the selection is set, and then the page
// designer shows the page; a visible value edit gets the focus last.
void TMainForm::SelectComponent(TZefaComponent* Component) {
  if (!Component) return;
  if (PropertyPanelEventHandler) PropertyPanelEventHandler->SelectComponent(Component);
  DesignerParts().SelectOnly(Component);
  if (PageDesignerEventHandler) PageDesignerEventHandler->ShowPage(Component);
  if (QLineEdit* edit = DesignerParts().ValueEdit(); edit && edit->isVisible()) edit->setFocus();
}

void TMainForm::UnloadPage() {
  TZefaPage* page = DesignerParts().CurrentPage();
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  // Only a global page can be unloaded, and only while a project with an active report is open;
  // otherwise the command does nothing.
  if (!page || !page->IsGlobal() || !pm || !pm->ActiveReport) return;
  if (ProjectEventHandler) ProjectEventHandler->PrepareViewChange(false);
  // The guard calls AfterViewChange also when UnloadPage throws, so each PrepareViewChange keeps
  // its counterpart.
  TScopeGuard after([] {
    if (ProjectEventHandler) ProjectEventHandler->AfterViewChange(false);
  });
  pm->ActiveReport->UnloadPage(page);
}

// Moves the focus from the page to the property value and from anywhere else back to the page. The
// panel is shown first because a hidden value edit is not given the focus.
void TMainForm::ToggleDesigner() {
  TDesignerParts& parts = DesignerParts();
  parts.ShowPropertyPanel();
  QLineEdit* edit = parts.ValueEdit();
  if (parts.PageTabsFocused()) {
    if (edit && edit->isVisible()) edit->setFocus();
  } else {
    parts.FocusPageTabs();
  }
}

// The three handlers hold a pointer to this window, so they must be taken out before it is
// destroyed. Both closeEvent and the destructor do so; the second time only clears what is already
// empty.
void TMainForm::ConnectDataSystem(bool Connect) {
  if (!ZefaDataSystem) return;
  if (!Connect) {
    ZefaDataSystem->OnProgress = nullptr;
    ZefaDataSystem->OnTimeoutWarning = nullptr;
    ZefaDataSystem->OnConnectionChange = nullptr;
    return;
  }
  ZefaDataSystem->OnProgress = [this](TObject*, int32_t Tick, int32_t Limit, int Command, const std::string& Name,
                                      bool First, uint8_t&) { WaitStatus(Tick, Limit, Command, Name, First); };
  // Here the answer goes back to the data system through Action, while the progress handler above
  // leaves its last parameter untouched.
  ZefaDataSystem->OnTimeoutWarning = [this](TObject*, int32_t Tick, int32_t Limit, int Command,
                                            const std::string& Name, bool First,
                                            uint8_t& Action) { Action = TimeoutStatus(Tick, Limit, Command, Name, First); };
  ZefaDataSystem->OnConnectionChange = [this](TObject*, int Kind) { ConnectionCount(Kind); };
}

TMainForm::~TMainForm() {
  ConnectDataSystem(false);
  // These two hooks also hold a pointer to this window and must not outlive it.
  CreateToolbarButtonProc = nullptr;
  CreateToolbarSeparatorProc = nullptr;
  // The bars, their items and the tool windows' frames go with this window;
  // the records stay for the next designer cycle, which makes them again.
  if (!Library().Exiting) {
    for (const auto& reg : ProjectToolbarRegs())
      if (!reg->IsGroupToolbar) {
        // The bar is a widget of this window and about to be deleted, so the record drops its
        // pointer and the toolbar drops its items. Group toolbars are treated differently: their
        // records are removed altogether below.
        reg->Bar = nullptr;
        if (reg->Toolbar) reg->Toolbar->Clear();
      }
    RemoveGroupToolbarRegs();
    for (const auto& reg : ProjectToolWindowRegs()) reg->Window = nullptr;
  }
  if (modalLoop_) modalLoop_->quit();
}

// Brings the finished window into working order, once, after construction. The order counts: the
// settings are read before the tabs and toolbars are made, and the shortcuts come last because
// their headings are taken from the toolbars that then exist.
void TMainForm::StartUp() {
  const std::string program = platform::ExecutablePath();
  if (!program.empty())
    LoadDataLinks((std::filesystem::path(program).parent_path() / "WexoLinks").string(), LoadLinkProc);
  // The program offers every data connection, the library a host's own.
  DeveloperZefa = ProgramBuild;
  InstallWindowPlacer();
  LoadSettings(true);
  {
    // Building the tabs enters no designer: only a change of tab does.
    QSignalBlocker quiet(designerControl_);
    CreateDesignerTabs(designerControl_);
  }
  // Since the tab signal was blocked, the current sheet has to be noted here by hand.
  activeDesignerSheet_ = designerControl_->currentWidget();
  if (ApplicationEventHandler) ApplicationEventHandler->Initialize();
  ConnectDataSystem(true);
  RebuildToolbars(true);
  UpdateToolsMenu();
  CreateShortCuts();
}

// Appends the designer's own commands to the shortcut list in the order of the table. The actions
// are found by name, so the Build methods must have run before.
void TMainForm::AddMainShortCuts() {
  // This bit is combined with the key's code: ctrl | 'Z' is 0x4000 + 0x5A = 0x405A. A default of 0
  // gives a command no key at first.
  constexpr uint16_t ctrl = 0x4000;
  struct TRow {
    const char* Name;
    const char* Action;  // null: a heading
    uint16_t Default;
  };
  static const TRow rows[] = {
      {"Edit Menu Actions", nullptr, 0},
      {"Undo Delete", "UndoDeleteMI", ctrl | 'Z'},
      {"Cut Selection", "CutMI", ctrl | 'X'},
      {"Copy Selection", "CopyMI", ctrl | 'C'},
      {"Paste Selection", "PasteMI", ctrl | 'V'},
      {"Delete Selection", "DeleteMI", 0},
      {"Tools Menu Actions", nullptr, 0},
      {"Help Menu Actions", nullptr, 0},
      {"Help Contents", "ContentsMI", 0},
      {"Help Designer", "DesignerMI", 0},
      {"About Zefa", "AboutMI", 0},
      {"Horizontal Alignment Actions", nullptr, 0},
      {"Align Left Edges", "AlignLeftMI", 0},
      {"Align Horizontal Centers", "AlignHorzCentersMI", 0},
      {"Align Right Edges", "AlignRightMI", 0},
      {"Center Horizontally In Parent", "CenterHorzMI", 0},
      {"Space Equally Horizontally", "SpaceHorzMI", 0},
      {"Equate Widths", "EquateWidthsMI", 0},
      {"Vertical Alignment Actions", nullptr, 0},
      {"Align Top Edges", "AlignTopMI", 0},
      {"Align Vertical Centers", "AlignVertCentersMI", 0},
      {"Align Bottom Edges", "AlignBottomMI", 0},
      {"Center Vertically In Parent", "CenterVertMI", 0},
      {"Space Equally Vertically", "SpaceVertMI", 0},
      {"Equate Heights", "EquateHeightsMI", 0},
      {"Order Actions", nullptr, 0},
      {"Move Forward", "MoveForwardMI", 0},
      {"Move Behind", "MoveBehindMI", 0},
      {"Bring To Front", "BringToFrontMI", 0},
      {"Send To Back", "SendToBackMI", 0},
      {"Selection Actions", nullptr, 0},
      {"Select Previous", "SelectPrevAI", 0},
      {"Select Next", "SelectNextAI", 0},
      {"Select First Child", "SelectFirstChildAI", 0},
      {"Select Parent", "SelectParentAI", 0},
      {"Select Current Page", "SelectCurrentPageAI", 0},
      {"Select Current Report", "SelectCurrentReportAI", 0},
      {"Select Project", "SelectProjectAI", 0},
      {"Select Next Page", "SelectNextLoadedPageAI", 0},
      {"Select Previous Page", "SelectPrevLoadedPageAI", 0},
      {"Open Project Tree to Selected", "GotoTreeNodeAI", 0},
      {"Collapse Project Tree", "CollapseAllAI", 0},
      {"Expand Project Tree", "ExpandAllAI", 0},
      {"Designer Actions", nullptr, 0},
      {"Unload Global Page", "UnloadPageMI", ctrl | 0x73},
      {"Toggle Designer Focus", "ToggleDesignerMI", 0x7A},
  };
  for (const TRow& row : rows) {
    TShortCutDef def;
    def.Name = row.Name;
    def.DefaultFirst = row.Default;
    // A heading keeps both its action and its handler empty, which tells it apart from a command
    // that has nothing to do.
    if (row.Action) {
      // The handler is copied here. If an action is given another one later, the table keeps the
      // old one until CreateShortCuts runs again.
      def.Action = FindAction(row.Action);
      // A bound item without a handler executes nothing.
      def.Handler = def.Action ? HandlerOf(def.Action) : std::function<void()>();
      if (!def.Handler) def.Handler = [] {};
    }
    shortCuts_.push_back(std::move(def));
  }
}

// Builds the whole shortcut list anew: the designer's own commands, those of the plug-ins, then
// headings for the toolbars and the component toolbars. Only the finished list is handed to the
// designer parts, so they do not see a half-built one.
void TMainForm::CreateShortCuts() {
  shortCuts_.clear();
  AddMainShortCuts();
  {
    // The hook set below holds this window and is meant only for the AddShortCuts call. The former
    // value returns at the end of the block, also after an exception.
    TRestoreOnExit keepHook(CreateShortCutProc);
    CreateShortCutProc = [this](const std::string& Name, TComponent* Control, const std::string& ValueName,
                                uint16_t DefaultFirst, uint16_t DefaultSecond) {
      TShortCutDef def{Name, Control, ValueName, DefaultFirst, DefaultSecond, nullptr, {}};
      // An entry without a control is a heading and keeps its empty handler.
      if (Control) {
        // A bound plug-in component has no handler of ours: it runs what the
        // plug-in's side binds, else nothing.
        def.Handler = [] {};
        if (BindPluginShortCutProc) BindPluginShortCutProc(def);
      }
      shortCuts_.push_back(std::move(def));
    };
    if (ApplicationEventHandler) ApplicationEventHandler->AddShortCuts();
  }
  auto heading = [this](const std::string& Name) { shortCuts_.push_back(TShortCutDef{Name, nullptr, "", 0, 0, nullptr, {}}); };
  heading("Toolbar Actions");
  for (const auto& reg : ProjectToolbarRegs())
    if (!reg->IsGroupToolbar && reg->Toolbar) heading(reg->Toolbar->Caption);
  heading("Component Toolbar Actions");
  // The heading is the group's caption if there is a group, else the toolbar's, else empty.
  for (const auto& reg : ProjectToolbarRegs())
    if (reg->IsGroupToolbar) heading(reg->Group ? reg->Group->Caption : reg->Toolbar ? reg->Toolbar->Caption : "");
  DesignerParts().SetShortCuts(shortCuts_);
}

// Shows the window and returns only when closeEvent has ended the inner event loop; the answer is
// ModalResult, which is 2 for a plain close.
int TMainForm::ShowModal() {
  // Must be cleared for each run, because closeEvent fills in its 2 only where it finds 0.
  ModalResult = 0;
  // Qt applies a change of modality only when a window is next shown, so this has to come before
  // show().
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  // Publishing the loop lets closeEvent end it. A null pointer there means the window was not
  // opened through ShowModal.
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  return ModalResult;
}

// The application is asked first and can keep the window open. After that OnClosing runs, the
// settings are saved and the data system is disconnected. A failed save does not stop the closing:
// it is reported and the window still closes.
void TMainForm::closeEvent(QCloseEvent* Event) {
  Guarded([&] {
    if (ApplicationEventHandler && !ApplicationEventHandler->BeforeAppClose()) {
      // A close event counts as accepted unless it is ignored, so returning alone would not keep
      // the window open.
      Event->ignore();
      return;
    }
    if (OnClosing) OnClosing();
    try {
      SaveSettings();
      // A successful save clears the flag, so a later failure is reported again.
      saveFailed_ = false;
    } catch (const Exception& e) {
      // Said once; the changes stay pending for the next save.
      if (!saveFailed_)
        platform::Services().MessageBox(platform::MsgKind::Error, e.what(), platform::mbOK, platform::mrOk);
      saveFailed_ = true;
    }
    ConnectDataSystem(false);
    // A result that was set before the close is kept.
    if (ModalResult == 0) ModalResult = 2;
    Event->accept();
    if (modalLoop_) modalLoop_->quit();
    // The program's loop ends with its main window, whatever else is open.
    else if (ProgramBuild) QCoreApplication::quit();
  });
}

}  // namespace zefa::designer
