// The main window's toolbars, component palette, tool windows and their
// stored layout.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <set>

#include "designer/core/designer_parts.h"
#include "designer/core/palette_tabs.h"
#include "designer/core/main_form.h"
#include "designer/core/palette_names.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/window_placement.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// A side panel's width on a first start.
constexpr int kFirstSideWidth = 200;

Qt::ToolBarArea AreaOfDock(const std::string& Dock) {
  if (Dock == "DockTop") return Qt::TopToolBarArea;
  if (Dock == "DockBottom") return Qt::BottomToolBarArea;
  if (Dock == "DockLeft") return Qt::LeftToolBarArea;
  if (Dock == "DockRight") return Qt::RightToolBarArea;
  return Qt::NoToolBarArea;
}

// Positions and sizes kept on the screens that exist now.
QRect OnScreen(const QRect& R) { return KeptOnScreens(R, ScreenAreas()); }

// Set on a tool window once it has had a floating place of its own.
constexpr const char* kFloatPlaced = "zfFloatPlaced";
constexpr int kToolWindowMinWidth = 80;

std::string HintOf(const std::string& ClassName) { return Format(Trans("%s component"), {PaletteName(ClassName)}); }

QToolBar* BarOf(const TZefaProjectToolbarReg& Reg) { return qobject_cast<QToolBar*>(Reg.Bar); }
QDockWidget* WindowOf(const TZefaProjectToolWindowReg& Reg) { return qobject_cast<QDockWidget*>(Reg.Window); }

std::string NameOf(const QObject* O) { return O->objectName().toStdString(); }

}  // namespace

std::string TMainForm::DockOf(QToolBar* Bar) const {
  if (std::find(paletteBars_.begin(), paletteBars_.end(), Bar) != paletteBars_.end()) return "DockPalette";
  if (Bar->parentWidget() != this || Bar->isWindow()) return "+";
  switch (toolBarArea(Bar)) {
    case Qt::TopToolBarArea: return "DockTop";
    case Qt::BottomToolBarArea: return "DockBottom";
    case Qt::LeftToolBarArea: return "DockLeft";
    case Qt::RightToolBarArea: return "DockRight";
    default: return "+";
  }
}

void TMainForm::DockBar(QToolBar* Bar, const std::string& Dock) {
  if (SameText(Dock, "DockPalette")) {
    DockIntoPalette(Bar);
    return;
  }
  TakeOutOfPalette(Bar);
  const bool visible = !Bar->isHidden();
  const Qt::ToolBarArea area = AreaOfDock(Dock);
  if (area != Qt::NoToolBarArea) {
    if (Bar->isWindow()) Bar->setParent(this);
    addToolBar(area, Bar);
  } else {
    // Floating: a tool window of its own.
    removeToolBar(Bar);
    Bar->setParent(this, Qt::Tool);
  }
  Bar->setVisible(visible);
}

void TMainForm::DockIntoPalette(QToolBar* Bar) {
  if (std::find(paletteBars_.begin(), paletteBars_.end(), Bar) != paletteBars_.end()) return;
  paletteChanging_ = true;
  TScopeGuard done([this] {
    paletteChanging_ = false;
    paletteTabs_->TabsChanged();
  });
  if (paletteBars_.empty()) {
    palette_->clear();
  } else if (QToolBar* current = paletteBars_[static_cast<size_t>(std::max(0, palette_->currentIndex()))]) {
    current->hide();
  }
  removeToolBar(Bar);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  Bar->setParent(page, Qt::Widget);
  Bar->setMovable(false);
  layout->addWidget(Bar);
  paletteBars_.push_back(Bar);
  palette_->setCurrentIndex(palette_->addTab(page, Bar->windowTitle()));
  Bar->show();
}

void TMainForm::TakeOutOfPalette(QToolBar* Bar) {
  auto it = std::find(paletteBars_.begin(), paletteBars_.end(), Bar);
  if (it == paletteBars_.end()) return;
  paletteChanging_ = true;
  TScopeGuard done([this] {
    paletteChanging_ = false;
    paletteTabs_->TabsChanged();
  });
  const int index = static_cast<int>(it - paletteBars_.begin());
  paletteBars_.erase(it);
  QWidget* page = palette_->widget(index);
  const bool visible = !Bar->isHidden();
  Bar->setParent(this, Qt::Widget);
  Bar->setMovable(true);
  Bar->setVisible(visible);
  palette_->removeTab(index);
  delete page;
  if (paletteBars_.empty()) {
    emptyPaletteTab_ = new QWidget;
    emptyPaletteTab_->setObjectName("DockPalette");
    palette_->addTab(emptyPaletteTab_, Q(Trans("Empty")));
    return;
  }
  const int current = std::max(0, index - 1);
  palette_->setCurrentIndex(current);
  paletteBars_[static_cast<size_t>(current)]->show();
}

void TMainForm::MakePluginBars() {
  for (const auto& reg : ProjectToolbarRegs()) {
    if (reg->IsGroupToolbar || reg->Bar || !reg->Toolbar) continue;
    // The items are this window's: a toolbar registered before it (or in an
    // earlier designer cycle) makes them again now.
    if (reg->Toolbar->Items.empty()) reg->Toolbar->CreateItems();
    auto* bar = new QToolBar(Q(reg->Toolbar->Caption), this);
    bar->setObjectName(Q(reg->ToolbarClass->Name()));
    Qt::ToolBarAreas areas;
    if (reg->Toolbar->DockSides & TZefaProjectToolbar::dsTop) areas |= Qt::TopToolBarArea;
    if (reg->Toolbar->DockSides & TZefaProjectToolbar::dsBottom) areas |= Qt::BottomToolBarArea;
    if (reg->Toolbar->DockSides & TZefaProjectToolbar::dsLeft) areas |= Qt::LeftToolBarArea;
    if (reg->Toolbar->DockSides & TZefaProjectToolbar::dsRight) areas |= Qt::RightToolBarArea;
    bar->setAllowedAreas(areas);
    bar->setFloatable(reg->Toolbar->CanFloat);
    // One strip holds the items, so that an item hidden with its action
    // leaves no gap.
    auto* strip = new QWidget(bar);
    strip->setObjectName("Items");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (TZefaWidget item : reg->Toolbar->Items)
      if (item) row->addWidget(static_cast<QWidget*>(item));
    // Room to spare stays after the items, which sit together.
    row->addStretch(1);
    bar->addWidget(strip);
    addToolBar(Qt::TopToolBarArea, bar);
    reg->Bar = bar;
  }
  for (const auto& reg : ProjectToolWindowRegs()) {
    if (reg->Window || !reg->ToolWindow) continue;
    auto* dock = new QDockWidget(Q(reg->ToolWindow->Caption), this);
    dock->setObjectName(Q(reg->ToolWindowClass->Name()));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* inner = new QWidget(dock);
    // The controls fill the window, docked or floating, at any height.
    auto* fill = new QVBoxLayout(inner);
    fill->setContentsMargins(0, 0, 0, 0);
    // A side panel keeps the width it was given (or dragged to) whatever its
    // controls would like: the page beside it does not move as they change.
    inner->setMinimumWidth(kToolWindowMinWidth);
    dock->setWidget(inner);
    reg->ToolWindow->CreateControls(inner);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Hidden until its place is known (the stored layout shows it): floated
    // while not hidden, it would map at once in the corner of the screen, to
    // be moved, unmapped and mapped again. A window mapped twice that fast
    // races its window manager, and can end up where it should be while the
    // program keeps its first place, so that a drag by its title does nothing.
    dock->hide();
    dock->setFloating(true);
    dock->resize(200, 400);
    dock->move(0, 0);
    reg->Window = dock;
    // Floated for the first time from a side panel: beside the main window,
    // not where the window was parked before it was first docked.
    connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool Floating) {
      if (!Floating || dock->property(kFloatPlaced).toBool()) return;
      dock->setProperty(kFloatPlaced, true);
      // Dragged out by the mouse, it is where the pointer takes it. A click
      // on its float button or a double click on its title leaves it where it
      // was parked before it was first docked.
      const bool dragged = (dock->windowFlags() & Qt::X11BypassWindowManagerHint) ||
                           ((QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                            dock->frameGeometry().contains(QCursor::pos()));
      if (!dragged) dock->move(FirstFloatPlace(dock->size()));
    });
    connect(dock, &QDockWidget::dockLocationChanged, this, [this, reg = reg.get(), dock](Qt::DockWidgetArea Area) {
      Guarded([&] {
        if (reg->ToolWindow) reg->ToolWindow->DockChanged();
      });
      // Docked by the user beside others: it takes half of the last one's
      // height once the dock has laid it out.
      if (isVisible() && !dock->isFloating())
        QTimer::singleShot(0, this, [this, Area] { ShareSideHeight(Area); });
    });
  }
}

QPoint TMainForm::FirstFloatPlace(const QSize& Size) const {
  // Inside the window's top left corner, below its menu and palette, where
  // it is seen at once and covers little of the page.
  const QRect frame = FrameOf(this);
  const QPoint corner = mapToGlobal(QPoint(0, 0));
  const QRect wanted(QPoint(frame.left() + 40, corner.y() + 80), Size);
  return OnScreen(wanted).topLeft();
}

void TMainForm::CreateGroupToolbar(TZefaGroupReg& Group) {
  auto* bar = new QToolBar(Q(Group.Caption), this);
  bar->setObjectName(Q(Group.Name));
  addToolBar(Qt::TopToolBarArea, bar);
  QImage pointer = LoadPackageBitmap("SELECTIONPOINTER");
  if (pointer.isNull()) pointer = DefaultBitmap();
  pointer = ButtonGlyph(pointer);
  QWidget* button = DesignerParts().CreatePaletteButton("", pointer, bar);
  if (!button) {
    auto* plain = new QToolButton(bar);
    plain->setIcon(QIcon(QPixmap::fromImage(pointer)));
    plain->setCheckable(true);
    button = plain;
  }
  button->setFixedSize(26, 26);
  if (auto* b = qobject_cast<QAbstractButton*>(button)) {
    b->setIconSize(kPaletteGlyphSize);
    b->setChecked(true);
  }
  bar->addWidget(button);
  bar->addSeparator();
  AddGroupToolbarReg(Group, bar);
}

void TMainForm::RebuildToolbars(bool StartUp) {
  if (!StartUp) SaveToolbarStates();
  for (const auto& reg : ProjectToolbarRegs())
    if (reg->IsGroupToolbar && reg->Bar) {
      TakeOutOfPalette(BarOf(*reg));
      delete reg->Bar;
    }
  RemoveGroupToolbarRegs();
  MakePluginBars();
  for (const auto& group : GroupRegs()) CreateGroupToolbar(*group);
  std::set<std::string> warned;
  for (const auto& comp : ComponentRegs()) {
    if (comp->Hidden || comp->Group.empty() || !comp->ComponentClass) continue;
    TZefaGroupReg* group = FindGroup(comp->Group);
    const std::string className = comp->ComponentClass->Name();
    if (!group || !group->Toolbar) {
      const std::string text = Format(Trans("Component group %0:s not found when registering %1:s"), {comp->Group, className});
      // Only the library's own registrations are a fault of the program; a
      // package's component goes without a button, said once.
      if (!comp->Package) throw EZefaClass(text);
      if (warned.insert(text).second)
        platform::Services().MessageBox(platform::MsgKind::Warning, text, platform::mbOK, platform::mrOk);
      continue;
    }
    auto* bar = static_cast<QToolBar*>(group->Toolbar);
    const QImage glyph = ButtonGlyph(comp->Bitmap.isNull() ? DefaultBitmap() : comp->Bitmap);
    QWidget* button = DesignerParts().CreatePaletteButton(className, glyph, bar);
    if (!button) {
      auto* plain = new QToolButton(bar);
      plain->setIcon(QIcon(QPixmap::fromImage(glyph)));
      plain->setCheckable(true);
      button = plain;
    }
    button->setObjectName(Q(className));
    button->setFixedSize(26, 26);
    if (auto* b = qobject_cast<QAbstractButton*>(button)) b->setIconSize(kPaletteGlyphSize);
    button->setToolTip(Q(HintOf(className)));
    bar->addWidget(button);
  }
  LoadToolbarStates();
}

void TMainForm::LoadToolbarStates() {
  struct TPlaced {
    QToolBar* Bar;
    TToolbarLayout Layout;
    TZefaProjectToolbarReg* Reg;
  };
  std::vector<TPlaced> placed;
  for (const auto& reg : ProjectToolbarRegs())
    if (QToolBar* bar = BarOf(*reg)) placed.push_back({bar, LoadToolbarLayout(NameOf(bar)), reg.get()});
  // Docks fill by row, then position.
  std::stable_sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) {
    return std::tie(a.Layout.DockRow, a.Layout.DockPos) < std::tie(b.Layout.DockRow, b.Layout.DockPos);
  });
  std::map<std::string, int> lastRow;
  for (TPlaced& p : placed) {
    p.Reg->Visible = p.Layout.Visible;
    if (p.Layout.InPalette()) {
      DockBar(p.Bar, "DockPalette");
      continue;
    }
    const std::string dock = p.Layout.Floating() ? "+" : p.Layout.DockedTo;
    const Qt::ToolBarArea area = AreaOfDock(dock);
    if (area != Qt::NoToolBarArea) {
      auto it = lastRow.find(dock);
      if (it != lastRow.end() && it->second != p.Layout.DockRow) addToolBarBreak(area);
      lastRow[dock] = p.Layout.DockRow;
    }
    DockBar(p.Bar, dock);
    if (dock == "+") {
      const int width = std::max(20, p.Layout.FloatRightX - p.Layout.FloatLeft);
      p.Bar->setGeometry(OnScreen(QRect(p.Layout.FloatLeft, p.Layout.FloatTop, width, p.Bar->sizeHint().height())));
    }
    p.Bar->setVisible(p.Reg->Visible);
  }
  // No place stored yet: one under the other just right of the window (a
  // further column when one is full), so that they cover neither the page nor
  // its rulers. Where the screen has no room beside the window they dock on
  // its left side instead: a floating window there would hide the page.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room for a title bar and frame between neighbours.
  constexpr int kGap = 16, kTitleGap = 40;
  const QRect frame = FrameOf(this);
  int besideLeft = frame.right() + kGap;
  int columnRight = besideLeft;
  int firstStartTop = frame.top();
  for (const auto& reg : ProjectToolWindowRegs()) {
    QDockWidget* dock = WindowOf(*reg);
    if (!dock) continue;
    const TToolWindowLayout l = LoadToolWindowLayout(NameOf(dock));
    reg->Visible = l.Visible;
    QRect place(l.Left, l.Top, l.Width, l.Height);
    if (!l.HasKey && dock->isFloating()) {
      place.moveTo(besideLeft, firstStartTop);
      if (place.bottom() > area.bottom() && firstStartTop != frame.top()) {
        besideLeft = columnRight + kGap;
        firstStartTop = frame.top();
        place.moveTo(besideLeft, firstStartTop);
      }
      if (place.right() > area.right() || place.bottom() > area.bottom()) {
        addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->setFloating(false);
        resizeDocks({dock}, {TSidePanelsLayout().LeftPos}, Qt::Horizontal);
      } else {
        firstStartTop += l.Height + kTitleGap;
        columnRight = std::max(columnRight, place.right());
      }
    }
    if (dock->isFloating()) {
      dock->setGeometry(OnScreen(place));
      dock->setProperty(kFloatPlaced, true);
    }
    SetToolWindowVisible(dock, l.Visible);
  }
}

std::vector<std::string> TMainForm::SidePanelNames(bool RightSide) const {
  std::vector<QDockWidget*> docks;
  const Qt::DockWidgetArea area = RightSide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
  for (const auto& reg : ProjectToolWindowRegs())
    if (QDockWidget* d = WindowOf(*reg); d && !d->isFloating() && dockWidgetArea(d) == area) docks.push_back(d);
  std::stable_sort(docks.begin(), docks.end(), [](QDockWidget* a, QDockWidget* b) { return a->y() < b->y(); });
  std::vector<std::string> names;
  for (QDockWidget* d : docks) names.push_back(NameOf(d));
  return names;
}

void TMainForm::SaveToolbarStates() {
  std::map<std::string, int> positions;
  for (const auto& reg : ProjectToolbarRegs()) {
    QToolBar* bar = BarOf(*reg);
    if (!bar) continue;
    TToolbarLayout l;
    l.HasKey = true;
    l.DockedTo = DockOf(bar);
    if (l.DockedTo == "+") {
      l.FloatLeft = bar->x();
      l.FloatTop = bar->y();
      l.FloatRightX = bar->x() + bar->width();
    } else if (l.DockedTo != "DockPalette") {
      l.DockPos = positions[l.DockedTo]++;
      l.LastDock = l.DockedTo;
    }
    l.Visible = reg->Visible || bar->isVisibleTo(this);
    SaveToolbarLayout(NameOf(bar), l);
  }
  TSidePanelsLayout sides;
  sides.Left = SidePanelNames(false);
  sides.Right = SidePanelNames(true);
  for (const auto& reg : ProjectToolWindowRegs())
    if (QDockWidget* d = WindowOf(*reg); d && !d->isFloating()) {
      if (dockWidgetArea(d) == Qt::LeftDockWidgetArea) sides.LeftPos = d->width();
      if (dockWidgetArea(d) == Qt::RightDockWidgetArea) sides.RightPos = d->width();
    }
  SaveSidePanels(sides);
  for (const auto& reg : ProjectToolWindowRegs()) {
    QDockWidget* d = WindowOf(*reg);
    if (!d) continue;
    TToolWindowLayout l;
    l.Visible = reg->Visible || d->isVisibleTo(this);
    const QRect r = d->geometry();
    l.Left = r.left();
    l.Top = r.top();
    l.Width = r.width();
    l.Height = r.height();
    SaveToolWindowLayout(NameOf(d), l);
  }
}

void TMainForm::LayoutToolWindows() {
  std::vector<std::string> known;
  for (const auto& reg : ProjectToolWindowRegs())
    if (QDockWidget* d = WindowOf(*reg)) known.push_back(NameOf(d));
  const TSidePanelsLayout sides = LoadSidePanels(known);
  if (!sides.HasKey) return;
  auto dockAll = [&](const std::vector<std::string>& Names, Qt::DockWidgetArea Area, int Width) {
    QList<QDockWidget*> docks;
    for (const std::string& name : Names)
      if (auto* d = findChild<QDockWidget*>(Q(name))) {
        // Docked where it was, shown or hidden as it was (a floating one
        // to show may still wait for the window to map).
        bool shown = d->isVisibleTo(this);
        for (const auto& reg : ProjectToolWindowRegs())
          if (reg->Window == d) shown = reg->Visible;
        d->setFloating(false);
        addDockWidget(Area, d, Qt::Vertical);
        d->setVisible(shown);
        docks.push_back(d);
      }
    if (!docks.isEmpty()) resizeDocks({docks.first()}, {std::max(20, Width)}, Qt::Horizontal);
  };
  dockAll(sides.Left, Qt::LeftDockWidgetArea, sides.LeftPos);
  dockAll(sides.Right, Qt::RightDockWidgetArea, sides.RightPos);
}

void TMainForm::ShareSideHeight(Qt::DockWidgetArea Area) {
  std::vector<QDockWidget*> docks;
  for (const auto& reg : ProjectToolWindowRegs())
    if (QDockWidget* d = WindowOf(*reg); d && !d->isFloating() && !d->isHidden() && dockWidgetArea(d) == Area)
      docks.push_back(d);
  if (docks.size() < 2) return;
  std::stable_sort(docks.begin(), docks.end(), [](QDockWidget* a, QDockWidget* b) { return a->y() < b->y(); });
  int total = 0;
  for (QDockWidget* d : docks) total += d->height();
  // The first takes the whole side; each further one half of the one above.
  QList<int> heights{total};
  for (size_t i = 1; i < docks.size(); ++i) {
    heights.back() = std::max(1, heights.back() / 2);
    heights.push_back(heights.back());
  }
  heights.back() += total - std::accumulate(heights.begin(), heights.end(), 0);
  resizeDocks(QList<QDockWidget*>(docks.begin(), docks.end()), heights, Qt::Vertical);
}

void TMainForm::SettleToolWindows() {
  std::vector<std::string> known;
  for (const auto& reg : ProjectToolWindowRegs())
    if (QDockWidget* d = WindowOf(*reg)) known.push_back(NameOf(d));
  const TSidePanelsLayout sides = LoadSidePanels(known);
  for (auto [area, width] : {std::pair{Qt::LeftDockWidgetArea, sides.LeftPos}, std::pair{Qt::RightDockWidgetArea, sides.RightPos}}) {
    QList<QDockWidget*> docks;
    for (const auto& reg : ProjectToolWindowRegs())
      if (QDockWidget* d = WindowOf(*reg); d && !d->isFloating() && !d->isHidden() && dockWidgetArea(d) == area)
        docks.push_back(d);
    if (docks.isEmpty()) continue;
    // Before the user set a width, room for a panel's names and values.
    resizeDocks({docks.first()}, {sides.HasKey ? std::max(20, width) : std::max(width, kFirstSideWidth)}, Qt::Horizontal);
    ShareSideHeight(area);
  }
  toolWindowsSettled_ = true;
  for (const auto& reg : ProjectToolWindowRegs()) {
    QDockWidget* d = WindowOf(*reg);
    if (!d || !d->isFloating() || !reg->Visible) continue;
    // Its window is made as it shows, a transient of the main window (which
    // exists now), so kept above it. Made earlier through winId(), it would
    // turn every widget of the main window into a window of its own, and
    // stay one itself once docked.
    d->show();
  }
}

void TMainForm::SetToolWindowVisible(QDockWidget* D, bool Visible) {
  if (Visible && D->isFloating() && !toolWindowsSettled_) {
    D->hide();
    return;
  }
  D->setVisible(Visible);
}

void TMainForm::HideFloatingToolbars() {
  for (const auto& reg : ProjectToolbarRegs()) {
    QToolBar* bar = BarOf(*reg);
    if (!bar) continue;
    if (DockOf(bar) == "+" && bar->isVisible()) {
      bar->hide();
      reg->Visible = true;
    } else {
      reg->Visible = false;
    }
  }
}

void TMainForm::ShowToolWindows(bool Show, const std::string& ClassName, bool All) {
  for (const auto& reg : ProjectToolWindowRegs()) {
    QDockWidget* d = WindowOf(*reg);
    if (!d || !(All || SameText(reg->ToolWindowClass->Name(), ClassName))) continue;
    if (Show) {
      // All: those hidden with the others come back, not one the user hid.
      if (All && !reg->Visible) continue;
      SetToolWindowVisible(d, true);
      reg->Visible = true;
    } else if (d->isFloating()) {
      d->hide();
    }
  }
}

void TMainForm::ShowToolbars(bool Show, const std::string& ClassName, bool All) {
  for (const auto& reg : ProjectToolbarRegs()) {
    QToolBar* bar = BarOf(*reg);
    if (!bar) continue;
    const bool match = All ? DockOf(bar) == "+" : (reg->ToolbarClass && reg->ToolbarClass->Name() == ClassName);
    if (!match) continue;
    if (Show) {
      if (reg->Visible) bar->show();
    } else if (bar->isVisible()) {
      bar->hide();
      reg->Visible = true;
    }
  }
}

void TMainForm::ShowAllPlugIns(bool Show) {
  ShowToolWindows(Show, "", true);
  ShowToolbars(Show, "", true);
}

void TMainForm::RebuildToolbarsMenu() {
  QMenu* menu = findChild<QMenu*>("ToolbarsMenu");
  if (!menu) return;
  menu->clear();
  int index = 0;
  for (const auto& reg : ProjectToolbarRegs()) {
    QToolBar* bar = BarOf(*reg);
    const int tag = index++;
    if (!bar) continue;
    QAction* item = menu->addAction(bar->windowTitle());
    item->setCheckable(true);
    item->setChecked(bar->isVisibleTo(this) || DockOf(bar) == "DockPalette");
    connect(item, &QAction::triggered, this, [this, tag] { Guarded([&] { ToolbarsMenuClick(tag); }); });
  }
}

void TMainForm::RebuildToolWindowsMenu() {
  QMenu* menu = findChild<QMenu*>("ToolWindowsMenu");
  if (!menu) return;
  menu->clear();
  int index = 0;
  for (const auto& reg : ProjectToolWindowRegs()) {
    QDockWidget* d = WindowOf(*reg);
    const int tag = index++;
    if (!d) continue;
    QAction* item = menu->addAction(d->windowTitle());
    item->setCheckable(true);
    item->setChecked(d->isVisibleTo(this));
    connect(item, &QAction::triggered, this, [this, tag] { Guarded([&] { ToolWindowsMenuClick(tag); }); });
  }
}

void TMainForm::ToolbarsMenuClick(int Index) {
  const auto& regs = ProjectToolbarRegs();
  if (Index < 0 || Index >= static_cast<int>(regs.size())) return;
  TZefaProjectToolbarReg& reg = *regs[static_cast<size_t>(Index)];
  QToolBar* bar = BarOf(reg);
  if (!bar) return;
  const std::string dock = DockOf(bar);
  const bool visible = bar->isVisibleTo(this);
  if (visible) {
    bar->hide();
    reg.Visible = false;
  } else if (dock == "DockPalette") {
    TakeOutOfPalette(bar);
    DockBar(bar, "+");
    bar->hide();
  } else if (dock != "+") {
    bar->show();
    reg.Visible = true;
  } else {
    DockIntoPalette(bar);
    bar->show();
  }
}

void TMainForm::ToolWindowsMenuClick(int Index) {
  const auto& regs = ProjectToolWindowRegs();
  if (Index < 0 || Index >= static_cast<int>(regs.size())) return;
  TZefaProjectToolWindowReg& reg = *regs[static_cast<size_t>(Index)];
  QDockWidget* d = WindowOf(reg);
  if (!d) return;
  // Ticked but not on the screen (its floating window not mapped): the
  // click brings it up rather than hiding what cannot be seen.
  const bool unseen = d->isFloating() && !d->isHidden() && (!d->windowHandle() || !d->windowHandle()->isExposed());
  const bool show = unseen || !d->isVisibleTo(this);
  if (unseen) d->hide();
  d->setVisible(show);
  if (show && d->isFloating()) d->raise();
  reg.Visible = show;
}

TZefaWidget TMainForm::CreateToolbarButton(TZefaAction Action, int Tag, int GroupIndex) {
  auto* button = new QToolButton(this);
  auto* action = static_cast<QAction*>(Action);
  if (action) button->setDefaultAction(action);
  // The glyph alone, 26 pixels square; the action brings its own image.
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  button->setFixedSize(26, 26);
  button->setIconSize(QSize(24, 24));
  button->setProperty("Tag", Tag == -1 && action ? action->property("Tag").toInt() : Tag);
  // A negative group lets every button of the group be up.
  button->setProperty("GroupIndex", std::abs(GroupIndex));
  button->setProperty("AllowAllUp", GroupIndex < 0);
  if (action) {
    button->setVisible(action->isVisible());
    connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
  }
  return button;
}

TZefaWidget TMainForm::CreateToolbarSeparator(bool Line) {
  auto* separator = new QFrame(this);
  separator->setObjectName("Separator");
  separator->setFixedWidth(8);
  if (Line) separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  return separator;
}

}  // namespace zefa::designer
