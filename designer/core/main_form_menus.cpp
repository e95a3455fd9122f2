// The main window's menus that others fill: the plug-ins' menus merged into
// the menu bar, and the Tools menu built from the project editors' items.
#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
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

namespace {

// What an item added by a project editor carries beside its caption.
constexpr const char* kTagProp = "Tag";
// The value is a registration pointer stored as void*. Its mere presence marks an item as added by
// AddMenuItem, so it is set even when the pointer is null.
constexpr const char* kEditorRegProp = "EditorReg";

// Gives null both for an item without the property and for one whose editor matched no
// registration; ToolMenuClick relies on that to ignore such items.
const TZefaProjectEditorReg* EditorRegOf(const QAction* Item) {
  return static_cast<const TZefaProjectEditorReg*>(Item->property(kEditorRegProp).value<void*>());
}

// Tests that the property exists, not that its pointer is set: a null void* in a QVariant is still
// valid.
bool IsToolMenuItem(const QAction* Item) { return Item->property(kEditorRegProp).isValid(); }

// Depth first, each item before its subitems.
QAction* FindParentItem(QMenu* Menu, int Tag, const TZefaProjectEditorReg* Reg) {
  for (QAction* item : Menu->actions()) {
    // Two editors may use the same tag: with tag 5 on items of both, each finds its own. An item
    // no editor added matches on its tag for every editor. A missing Tag reads as 0, which
    // AddMenuItem never searches for.
    if (item->property(kTagProp).toInt() == Tag && (!IsToolMenuItem(item) || EditorRegOf(item) == Reg)) return item;
    if (item->menu())
      if (QAction* found = FindParentItem(item->menu(), Tag, Reg)) return found;
  }
  return nullptr;
}

}  // namespace

namespace {

// The view of a merged menu item: the window's own menus and the plug-ins'
// actions stay themselves; an item with subitems and no view of its own
// becomes a menu.
QAction* MenuView(TZefaMenuItem& Item, QWidget* Owner) {
  auto* action = static_cast<QAction*>(Item.Tag);
  if (!action) {
    // With neither an action nor subitems there is nothing to trigger, so the caption shows as a
    // disabled entry.
    if (Item.Items.empty()) {
      action = new QAction(QString::fromStdString(Item.Caption), Owner);
      action->setEnabled(false);
      return action;
    }
    action = (new QMenu(QString::fromStdString(Item.Caption), Owner))->menuAction();
  }
  // Subitems go after whatever the menu already holds, so one of the window's own menus keeps its
  // entries.
  if (QMenu* menu = action->menu())
    for (auto& sub : Item.Items) menu->addAction(MenuView(*sub, Owner));
  return action;
}

}  // namespace

void TMainForm::MergeMenus() {
  // Merging happens once. Without a handler the flag stays unset, so a later call can still do it.
  if (menusMerged_ || !ApplicationEventHandler) return;
  menusMerged_ = true;
  TZefaMenu menu;
  for (QAction* top : menuBar()->actions()) {
    const uint8_t group = top->menu() == editMenu_ ? 50 : 200;
    // The existing action travels in Tag, so MenuView hands back the same menu instead of building
    // a new one.
    menu.Items.Add(top->text().toStdString(), group)->Tag = top;
  }
  ApplicationEventHandler->MergeMenu(&menu);
  // This takes the actions off the bar without deleting them; each belongs to its QMenu, and the
  // merged list still points to it.
  menuBar()->clear();
  for (auto& item : menu.Items.Items) menuBar()->addAction(MenuView(*item, this));
}

void TMainForm::UpdateToolsMenu() {
  buildingToolsMenu_ = true;
  // Resets the flag even when a handler throws, so that AddMenuItem does not stay open to calls
  // outside a build.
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
  // A parent tag of 0 means the top level. A parent has to be added before its children: one not
  // found yet leaves the item directly in the Tools menu.
  QAction* parent = ParentTag != 0 ? FindParentItem(toolsMenu_, ParentTag, reg) : nullptr;
  if (!parent) {
    toolsMenu_->addAction(item);
    return;
  }
  // Only the first child converts the parent; later ones join the submenu it already has.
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
  // The editor is passed on first, because the tag sent next does not tell which editor's item was
  // clicked.
  ToolMenuEventHandler->ProcessSingle(reg->Editor);
  ToolMenuEventHandler->ToolMenuItemClick(Item->property(kTagProp).toInt());
}

}  // namespace zefa::designer
