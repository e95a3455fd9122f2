#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>

#include "designer/core/plugin_registries.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/tool_menu_events.h"

namespace zefa::designer {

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

TMainForm::TMainForm() : designerControl_(new QTabWidget(this)), toolsMenu_(new QMenu(this)) {
  setObjectName("MainForm");
  toolsMenu_->setObjectName("ToolsMenu");
  toolsMenu_->setTitle(QString::fromStdString(Trans("&Tools")));
  toolsMenu_->addMenu(QString::fromStdString(Trans("Toolbars")))->setObjectName("ToolbarsMenu");
  toolsMenu_->addMenu(QString::fromStdString(Trans("Tool Windows")))->setObjectName("ToolWindowsMenu");
  menuBar()->addMenu(toolsMenu_);
  designerControl_->setObjectName("DesignerControl");
  setCentralWidget(designerControl_);
  statusBar()->setObjectName("StatusBar");
  resize(800, 600);
}

TMainForm::~TMainForm() {
  if (modalLoop_) modalLoop_->quit();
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
    if (ModalResult == 0) ModalResult = 2;
    Event->accept();
    if (modalLoop_) modalLoop_->quit();
  });
}

}  // namespace zefa::designer
