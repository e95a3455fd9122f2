// The main window's settings: the environment and editor settings loaded at
// start-up, the window's place on the screens, the layout of its bars and
// tool windows, and their saving.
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

void TMainForm::LoadSettings(bool Starting) {
  if (!Starting) {
    LoadWindowLayout();
    return;
  }
  // Values that took their defaults, in both loaders: one warning.
  std::vector<std::string> replaced;
  LoadEnvironmentSettings(&replaced);
  editorSettings_ = LoadEditorSettings(&replaced);
  WarnReplacedSettings(replaced);
  DesignerParts().SettingsChanged();
  // A stored place on the screens that exist now; a first start a share of
  // the screen, centred.
  const QList<QRect> areas = ScreenAreas();
  QRect frame;
  if (editorSettings_.Placed) {
    const QMargins m = FrameMargins(this);
    frame = KeptOnScreens(QRect(editorSettings_.Left, editorSettings_.Top,
                                editorSettings_.Width + m.left() + m.right(), editorSettings_.Height + m.top() + m.bottom()),
                          areas);
  } else {
    frame = FirstStartFrame(areas.isEmpty() ? QRect(0, 0, 800, 600) : areas.first());
  }
  SetFrameGeometry(this, frame);
  if (editorSettings_.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (ApplicationEventHandler) ApplicationEventHandler->LoadState();
}

void TMainForm::LoadWindowLayout() {
  for (const auto& reg : ProjectToolbarRegs()) {
    auto* bar = qobject_cast<QToolBar*>(reg->Bar);
    if (!bar) continue;
    const std::string key = std::string(kToolbarsKey) + bar->objectName().toStdString() + "\\";
    if (platform::Settings().KeyExists(key)) {
      reg->Visible = platform::Settings().ReadString(key, "Visible").value_or("1") == "1";
      if (DockOf(bar) != "DockPalette") bar->setVisible(reg->Visible);
    } else {
      DockIntoPalette(bar);
      reg->Visible = false;
    }
  }
  // Every tool window shows but one the user hid: its stored flag was read
  // with the toolbar states.
  for (const auto& reg : ProjectToolWindowRegs())
    if (reg->Window) {
      if (!platform::Settings().KeyExists(kToolWindowsKey + reg->Window->objectName().toStdString() + "\\"))
        reg->Visible = true;
      if (auto* d = qobject_cast<QDockWidget*>(reg->Window))
        SetToolWindowVisible(d, reg->Visible);
      else
        reg->Window->setVisible(reg->Visible);
    }
  std::vector<std::string> names;
  for (const auto& reg : ProjectToolbarRegs())
    if (reg->Bar) names.push_back(reg->Bar->objectName().toStdString());
  const TPaletteLayout palette = LoadPaletteLayout(names);
  if (auto* splitter = findChild<QSplitter*>("TopSplitter")) {
    const int total = std::max(1, splitter->width());
    int position = palette.Position;
    // A first start: nothing is docked beside the palette yet, so its tabs
    // get the whole row and wrap onto as few rows as they can.
    if (!platform::Settings().ValueExists(kPaletteKey, "Position")) position = 0;
    splitter->setSizes({position, std::max(1, total - position)});
  }
  if (palette.Docked.empty()) return;
  std::vector<QToolBar*> bars;
  for (const std::string& name : palette.Docked)
    if (auto* bar = findChild<QToolBar*>(QString::fromStdString(name))) bars.push_back(bar);
  while (!paletteBars_.empty()) TakeOutOfPalette(paletteBars_.back());
  QToolBar* active = nullptr;
  for (QToolBar* bar : bars) {
    DockIntoPalette(bar);
    if (bar->objectName().toStdString() == palette.Active) active = bar;
  }
  if (active) {
    const auto it = std::find(paletteBars_.begin(), paletteBars_.end(), active);
    palette_->setCurrentIndex(static_cast<int>(it - paletteBars_.begin()));
  }
}

void TMainForm::SaveSettings() {
  SaveToolbarStates();
  std::vector<std::string> docked;
  std::string active;
  for (size_t i = 0; i < paletteBars_.size(); ++i) {
    docked.push_back(paletteBars_[i]->objectName().toStdString());
    if (static_cast<int>(i) == palette_->currentIndex()) active = docked.back();
  }
  int position = 232;
  if (auto* splitter = findChild<QSplitter*>("TopSplitter"); splitter && !splitter->sizes().isEmpty())
    position = splitter->sizes().first();
  SavePaletteLayout(docked, active, position);
  editorSettings_.Maximized = isMaximized();
  if (!isMaximized() && !isMinimized()) {
    // The frame's corner, where the window manager puts it back.
    editorSettings_.Left = frameGeometry().left();
    editorSettings_.Top = frameGeometry().top();
    editorSettings_.Width = width();
    editorSettings_.Height = height();
  }
  DesignerParts().StorePanelSettings(editorSettings_);
  WriteEditorSettings(editorSettings_);
  SaveEnvironmentSettings();
  if (ApplicationEventHandler) ApplicationEventHandler->SaveState();
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (Event->spontaneous()) return;
  // Floating tool windows map once this window is mapped: one mapped before
  // its main window is not kept above it, nor always shown.
  toolWindowsSettled_ = false;
  Guarded([&] {
    LoadSettings(false);
    MergeMenus();
    LayoutToolWindows();
  });
  QTimer::singleShot(0, this, [this] { Guarded([&] { SettleToolWindows(); }); });
}

}  // namespace zefa::designer
