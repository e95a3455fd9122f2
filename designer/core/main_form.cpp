#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <filesystem>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/plugin_registries.h"
#include "platform/help_service.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/model/zefa_define.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/designer_support.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/pdf_render.h"

namespace zefa::designer {

std::function<void(TMainForm& Form)> RebuildToolbarsProc;
std::function<void(TMainForm& Form)> ShortCutsCreatedProc;
std::function<bool(int Key, Qt::KeyboardModifiers Shift)> ShortCutKeyProc;

namespace {

// What an item added by a project editor carries beside its caption.
constexpr const char* kTagProp = "Tag";
constexpr const char* kEditorRegProp = "EditorReg";

const TZefaProjectEditorReg* EditorRegOf(const QAction* Item) {
  return static_cast<const TZefaProjectEditorReg*>(Item->property(kEditorRegProp).value<void*>());
}

bool IsToolMenuItem(const QAction* Item) { return Item->property(kEditorRegProp).isValid(); }

// Depth first, each item before its subitems.
QAction* FindParentItem(QMenu* Menu, int Tag, const TZefaProjectEditorReg* Reg) {
  for (QAction* item : Menu->actions()) {
    if (item->property(kTagProp).toInt() == Tag && (!IsToolMenuItem(item) || EditorRegOf(item) == Reg)) return item;
    if (item->menu())
      if (QAction* found = FindParentItem(item->menu(), Tag, Reg)) return found;
  }
  return nullptr;
}

}  // namespace

TMainForm::TMainForm()
    : designerControl_(new QTabWidget(this)), pageTabs_(new QTabWidget(this)), toolsMenu_(new QMenu(this)), helpMenu_(new QMenu(this)) {
  setObjectName("MainForm");
  pageTabs_->setObjectName("PageTabs");
  pageTabs_->hide();
  // Key preview: the application's key events, for this window's widgets.
  qApp->installEventFilter(this);
  connect(designerControl_, &QTabWidget::currentChanged, this,
          [this](int Index) { Guarded([&] { DesignerTabChanged(Index); }); });
  toolsMenu_->setObjectName("ToolsMenu");
  toolsMenu_->setTitle(QString::fromStdString(Trans("&Tools")));
  toolsMenu_->addMenu(QString::fromStdString(Trans("Toolbars")))->setObjectName("ToolbarsMenu");
  toolsMenu_->addMenu(QString::fromStdString(Trans("Tool Windows")))->setObjectName("ToolWindowsMenu");
  menuBar()->addMenu(toolsMenu_);
  helpMenu_->setObjectName("HelpMenu");
  helpMenu_->setTitle(QString::fromStdString(Trans("&Help")));
  auto helpItem = [this](const char* Name, const char* Caption, auto Run) {
    QAction* item = helpMenu_->addAction(QString::fromStdString(Trans(Caption)));
    item->setObjectName(Name);
    connect(item, &QAction::triggered, this, [Run] { Guarded(Run); });
    return item;
  };
  helpItem("ContentsMI", "&Contents", [] { platform::Help().ShowContents(Library().HelpFile); });
  helpItem("IndexMI", "&Index", [] { platform::Help().ShowContents(Library().HelpFile); })->setVisible(false);
  // The selection and the property panel add the other topics once they exist.
  helpItem("DesignerMI", "&Designer", [] { platform::Help().ShowTopic(Library().HelpFile, HelpTopic("", "")); });
  menuBar()->addMenu(helpMenu_);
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
  auto* palette = new QTabWidget(topSplitter);
  palette->setObjectName("ToolbarPalette");
  palette->setFocusPolicy(Qt::NoFocus);
  auto* dockPalette = new QWidget(palette);
  dockPalette->setObjectName("DockPalette");
  palette->addTab(dockPalette, QString::fromStdString(Trans("Empty")));
  topSplitter->setSizes({232, 568});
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

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || widget->window() != this) return false;
  // An unhandled key travels on to the parent widgets and comes by again,
  // unhandled again; a handled one goes no further.
  auto* key = static_cast<QKeyEvent*>(Event);
  bool handled = false;
  Guarded([&] {
    handled = FormKeyDown(key->key(), key->modifiers());
    if (!handled && !key->text().isEmpty()) handled = !FormKeyPress(key->text());
  });
  return handled;
}

bool TMainForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
  // Nudging, sizing, the clipboard keys and the shortcut table join here as
  // the selection and the shortcuts arrive.
  if (Shift == Qt::NoModifier && Key == Qt::Key_F1) {
    platform::Help().ShowTopic(Library().HelpFile, HelpTopic("", ""));
    return true;
  }
  return ShortCutKeyProc && ShortCutKeyProc(Key, Shift);
}

bool TMainForm::FormKeyPress(const QString&) {
  if (!swallowKey_) return true;
  swallowKey_ = false;
  return false;
}

TMainForm::~TMainForm() {
  if (modalLoop_) modalLoop_->quit();
}

void TMainForm::StartUp() {
  const std::string program = platform::ExecutablePath();
  if (!program.empty())
    LoadDataLinks((std::filesystem::path(program).parent_path() / "WexoLinks").string(), LoadLinkProc);
  // The program offers every data connection, the library a host's own.
  DeveloperZefa = ProgramBuild;
  LoadSettings(true);
  {
    // Building the tabs enters no designer: only a change of tab does.
    QSignalBlocker quiet(designerControl_);
    CreateDesignerTabs(designerControl_);
  }
  activeDesignerSheet_ = designerControl_->currentWidget();
  if (ApplicationEventHandler) ApplicationEventHandler->Initialize();
  if (RebuildToolbarsProc) RebuildToolbarsProc(*this);
  UpdateToolsMenu();
  CreateShortCuts();
  if (ShortCutsCreatedProc) ShortCutsCreatedProc(*this);
}

void TMainForm::MergeMenus() {
  if (menusMerged_) return;
  menusMerged_ = true;
  // Top items carry their QMenu, entries their QAction.
  TZefaMenu main;
  main.Items.Add(toolsMenu_->title().toStdString(), 200)->Tag = toolsMenu_;
  main.Items.Add(helpMenu_->title().toStdString(), 200)->Tag = helpMenu_;
  if (ApplicationEventHandler) ApplicationEventHandler->MergeMenu(&main);
  menuBar()->clear();
  for (const auto& top : main.Items.Items) {
    auto* menu = static_cast<QMenu*>(top->Tag);
    if (!menu) continue;
    // Entries of a same-named menu merged into this one.
    for (const auto& entry : top->Items)
      if (auto* action = static_cast<QAction*>(entry->Tag); action && !menu->actions().contains(action))
        menu->addAction(action);
    menuBar()->addMenu(menu);
  }
}

void TMainForm::showEvent(QShowEvent* Event) {
  Guarded([&] { MergeMenus(); });
  QMainWindow::showEvent(Event);
}

void TMainForm::CreateShortCuts() {
  shortCuts_.clear();
  TRestoreOnExit keepHook(CreateShortCutProc);
  CreateShortCutProc = [this](const std::string& Name, TComponent* Control, const std::string& ValueName,
                              uint16_t DefaultFirst, uint16_t DefaultSecond) {
    shortCuts_.push_back({Name, Control, ValueName, DefaultFirst, DefaultSecond});
  };
  if (ApplicationEventHandler) ApplicationEventHandler->AddShortCuts();
}

void TMainForm::LoadSettings(bool Starting) {
  if (!Starting) return;  // toolbar and palette states come with the toolbar layout
  // Values that took their defaults, in both loaders: one warning.
  std::vector<std::string> replaced;
  LoadEnvironmentSettings(&replaced);
  editorSettings_ = LoadEditorSettings(&replaced);
  WarnReplacedSettings(replaced);
  setGeometry(editorSettings_.Left, editorSettings_.Top, editorSettings_.Width, editorSettings_.Height);
  if (editorSettings_.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (ApplicationEventHandler) ApplicationEventHandler->LoadState();
}

void TMainForm::SaveSettings() {
  editorSettings_.Maximized = isMaximized();
  if (!isMaximized()) {
    const QRect r = geometry();
    editorSettings_.Left = r.left();
    editorSettings_.Top = r.top();
    editorSettings_.Width = r.width();
    editorSettings_.Height = r.height();
  }
  WriteEditorSettings(editorSettings_);
  SaveEnvironmentSettings();
  if (ApplicationEventHandler) ApplicationEventHandler->SaveState();
}

namespace {

TZefaProjectDesigner* DesignerOnSheet(const QWidget* Sheet) {
  if (!Sheet) return nullptr;
  for (const auto& d : ProjectDesignerRegs())
    if (d->TabSheet == Sheet) return d->Designer();
  return nullptr;
}

}  // namespace

void TMainForm::DesignerTabChanged(int Index) {
  QWidget* left = activeDesignerSheet_;
  QWidget* entered = designerControl_->widget(Index);
  activeDesignerSheet_ = entered;
  if (left == entered) return;
  if (TZefaProjectDesigner* d = DesignerOnSheet(left)) d->Exit();
  if (TZefaProjectDesigner* d = DesignerOnSheet(entered)) d->Enter();
  // Floating toolbars and tool windows follow once the layout keeps them.
}

void TMainForm::ShowPageTab(const std::string& Name) {
  if (Name.empty()) return;
  const QString name = QString::fromStdString(Name);
  for (int i = 0; i < pageTabs_->count(); ++i)
    if (pageTabs_->tabText(i).compare(name, Qt::CaseInsensitive) == 0) {
      pageTabs_->setCurrentIndex(i);
      return;
    }
}

void TMainForm::SetStatusText(const std::string& Text) { messagePanel_->setText(QString::fromStdString(Text)); }

void TMainForm::UpdateDataLight() {
  dataLightPanel_->setPixmap(QPixmap::fromImage(MaskedImage(DataLightBitmap(dataLight_.DataLight))));
  // The light changes while the wait goes on.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::WaitStatus(int Tick, int, int, const std::string&, bool First) {
  if (dataLight_.WaitStatus(Tick, First)) UpdateDataLight();
}

std::function<TTimeoutDialogParts(QWidget* Parent)> MakeTimeoutDialog;

uint8_t TMainForm::TimeoutStatus(int Tick, int Limit, int Command, const std::string& ConnectionName, bool First) {
  if (Tick == -1 || Tick == 0) {
    if (dataLight_.TimeoutStatus(Tick, First)) UpdateDataLight();
    delete timeoutDialog_;
    timeoutDialog_ = nullptr;
    timeout_ = {};
    return 0;
  }
  if (First) {
    if (dataLight_.TimeoutStatus(Tick, First)) UpdateDataLight();
    delete timeoutDialog_;
    timeoutDialog_ = nullptr;
    timeout_ = {};
    if (MakeTimeoutDialog) {
      timeout_ = MakeTimeoutDialog(this);
    } else {
      // A plain notice: never modal.
      auto* dialog = new QDialog(this);
      dialog->setObjectName("DataConnectionTimeout");
      dialog->setWindowTitle(QString::fromStdString(Trans("Data Connection Timeout")));
      auto* layout = new QVBoxLayout(dialog);
      timeout_.Dialog = dialog;
      timeout_.Message = new QLabel(dialog);
      timeout_.Message->setObjectName("Message");
      timeout_.Message->setWordWrap(true);
      timeout_.Progress = new QProgressBar(dialog);
      timeout_.Progress->setObjectName("Progress");
      timeout_.Remaining = new QLabel(dialog);
      timeout_.Remaining->setObjectName("Remaining");
      layout->addWidget(timeout_.Message);
      layout->addWidget(timeout_.Progress);
      layout->addWidget(timeout_.Remaining);
    }
    timeout_.Message->setText(QString::fromStdString(TimeoutMessage(Command, ConnectionName)));
    timeout_.Progress->setRange(0, std::max(0, Limit - Tick));
    timeoutDialog_ = timeout_.Dialog;
    timeoutDialog_->show();
  }
  if (!timeoutDialog_) return 0;
  const int left = Limit - Tick;
  if (timeout_.Progress->value() != left) {
    timeout_.Progress->setValue(std::clamp(left, timeout_.Progress->minimum(), timeout_.Progress->maximum()));
    timeout_.Remaining->setText(QString::fromStdString(RemainingLabel(left)));
  }
  if (timeout_.Aborted && timeout_.Aborted()) return 1;
  if (timeout_.Paused && timeout_.Paused()) return 2;
  return 0;
}

void TMainForm::ConnectionCount(int Change) {
  if (dataLight_.ConnectionChange(Change)) UpdateDataLight();
}

void TMainForm::UpdateToolsMenu() {
  buildingToolsMenu_ = true;
  TScopeGuard built([this] { buildingToolsMenu_ = false; });
  const bool any = !ProjectEditorRegs().empty();
  toolsMenu_->menuAction()->setVisible(any);
  if (any && ToolMenuEventHandler)
    ToolMenuEventHandler->AddToolMenuItems(
        [this](TZefaProjectEditor* Editor, const std::string& Caption, int Tag, int ParentTag) {
          AddMenuItem(Editor, Caption, Tag, ParentTag);
        });
}

void TMainForm::AddMenuItem(TZefaProjectEditor* Editor, const std::string& Caption, int Tag, int ParentTag) {
  if (!buildingToolsMenu_) return;
  const TZefaProjectEditorReg* reg = nullptr;
  for (const auto& r : ProjectEditorRegs())
    if (r->Editor == Editor) reg = r.get();
  auto* item = new QAction(QString::fromStdString(Caption), this);
  item->setProperty(kTagProp, Tag);
  item->setProperty(kEditorRegProp, QVariant::fromValue(const_cast<void*>(static_cast<const void*>(reg))));
  connect(item, &QAction::triggered, this, [this, item] { Guarded([&] { ToolMenuClick(item); }); });
  QAction* parent = ParentTag != 0 ? FindParentItem(toolsMenu_, ParentTag, reg) : nullptr;
  if (!parent) {
    toolsMenu_->addAction(item);
    return;
  }
  if (!parent->menu()) {
    // The parent now only opens its submenu.
    disconnect(parent, &QAction::triggered, nullptr, nullptr);
    auto* sub = new QMenu(this);
    parent->setMenu(sub);
  }
  parent->menu()->addAction(item);
}

void TMainForm::ToolMenuClick(QAction* Item) {
  const TZefaProjectEditorReg* reg = EditorRegOf(Item);
  if (!reg || !ToolMenuEventHandler) return;
  ToolMenuEventHandler->ProcessSingle(reg->Editor);
  ToolMenuEventHandler->ToolMenuItemClick(Item->property(kTagProp).toInt());
}

int TMainForm::ShowModal() {
  ModalResult = 0;
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  return ModalResult;
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  Guarded([&] {
    if (ApplicationEventHandler && !ApplicationEventHandler->BeforeAppClose()) {
      Event->ignore();
      return;
    }
    if (OnClosing) OnClosing();
    try {
      SaveSettings();
      saveFailed_ = false;
    } catch (const Exception& e) {
      // Said once; the changes stay pending for the next save.
      if (!saveFailed_)
        platform::Services().MessageBox(platform::MsgKind::Error, e.what(), platform::mbOK, platform::mrOk);
      saveFailed_ = true;
    }
    if (ModalResult == 0) ModalResult = 2;
    Event->accept();
    if (modalLoop_) modalLoop_->quit();
    // The program's loop ends with its main window, whatever else is open.
    else if (ProgramBuild) QCoreApplication::quit();
  });
}

}  // namespace zefa::designer
