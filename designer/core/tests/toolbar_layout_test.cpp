// The stored toolbar and tool-window layout: the readers' defaults and
// refusals, and the main window applying and saving it (palette tabs, side
// panels, floating windows, the Toolbars menu), read back with crudini.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QTabWidget>
#include <QtGui/QAction>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <stdio.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/window_placement.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

class TAlphaToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TAlphaToolbar)
 public:
  TAlphaToolbar() { Caption = "Alpha"; }
  void CreateItems() override {}
};
ZF_DEFINE_CLASS(TAlphaToolbar, TZefaProjectToolbar, "layouttest")

// Its items: a button showing an action, a line, the action again.
class TBetaToolbar : public TAlphaToolbar {
  ZF_CLASS(TBetaToolbar)
 public:
  TBetaToolbar() { Caption = "Beta"; }
  static QAction* Go;
  void CreateItems() override {
    if (!Go) {
      Go = new QAction("Go", qApp);
      Go->setProperty("Tag", 7);
    }
    AddButton(Go, nullptr, -2, 0, -1);
    AddSeparator(true);
    AddButton(Go, nullptr, -2, -3, 4);
  }
};
QAction* TBetaToolbar::Go = nullptr;
ZF_DEFINE_CLASS(TBetaToolbar, TAlphaToolbar, "layouttest")

class TProjectTreeToolWindow : public TZefaProjectToolWindow {
  ZF_CLASS(TProjectTreeToolWindow)
 public:
  TProjectTreeToolWindow() { Caption = "Project Tree"; }
  void CreateControls(TZefaWidget) override {}
};
ZF_DEFINE_CLASS(TProjectTreeToolWindow, TZefaProjectToolWindow, "layouttest")

class TPropertyPanelToolWindow : public TProjectTreeToolWindow {
  ZF_CLASS(TPropertyPanelToolWindow)
 public:
  TPropertyPanelToolWindow() { Caption = "Property Panel"; }
};
ZF_DEFINE_CLASS(TPropertyPanelToolWindow, TProjectTreeToolWindow, "layouttest")

namespace {

class ToolbarLayoutTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;

  void SetUp() override {
    char tmpl[] = "/tmp/zf-layout-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(File()));
    ClearPluginRegistries();
    InstallPluginRegistryHooks();
  }
  void TearDown() override {
    ClearPluginRegistries();
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
  std::string File() const { return dir + "/settings.ini"; }
  void Set(const std::string& Key, const std::string& Name, const std::string& Value) {
    platform::Settings().WriteString(std::string(kSettingsRoot) + Key + "\\", Name, Value);
  }
  void Register() {
    RegisterZefaProjectToolbar(TAlphaToolbar::StaticClass());
    RegisterZefaProjectToolbar(TBetaToolbar::StaticClass());
    RegisterZefaProjectToolWindow(TPropertyPanelToolWindow::StaticClass());
    RegisterZefaProjectToolWindow(TProjectTreeToolWindow::StaticClass());
  }
  // The designer started again on what the last one saved: registries as a
  // new process has them, the window made, started and shown.
  std::unique_ptr<TMainForm> Restarted() {
    ClearPluginRegistries();
    InstallPluginRegistryHooks();
    Register();
    return Shown();
  }
  std::unique_ptr<TMainForm> Shown() {
    auto form = std::make_unique<TMainForm>();
    form->StartUp();
    form->show();
    // The window settles its tool windows once shown, then lays them out.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return form;
  }
  std::string Crudini(const std::string& Key, const std::string& Name) {
    platform::Settings().Save();
    const std::string cmd = "crudini --get '" + File() + "' 'Software\\Tolvane Designs\\Zefa4\\" + Key + "' '" + Name + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

}  // namespace

TEST(StoredIntTest, NumbersInTheSixteenBitRangeElseTheDefault) {
  const std::pair<const char*, int> cases[] = {{"12", 12},  {"-5", -5},         {"+3", 3},     {"", 7},
                                               {"x", 7},    {"12abc", 7},       {"40000", 7},  {"-32768", -32768},
                                               {"32768", 7}, {"99999999999", 7}, {" 1", 7}};
  for (auto [text, value] : cases) EXPECT_EQ(StoredInt(std::string(text), 7), value) << text;
  EXPECT_EQ(StoredInt(std::nullopt, 7), 7);
}

TEST_F(ToolbarLayoutTest, StoredSidePanelsKeepKnownNamesOnceInOrder) {
  const std::vector<std::string> known = {"TPropertyPanelToolWindow", "TProjectTreeToolWindow", "TOther"};
  EXPECT_FALSE(LoadSidePanels(known).HasKey);
  struct Case {
    const char* Left;
    const char* Right;
    const char* LeftPos;
    std::vector<std::string> WantLeft, WantRight;
    int WantLeftPos;
  } cases[] = {
      {"TPropertyPanelToolWindow,TProjectTreeToolWindow", "", "150",
       {"TPropertyPanelToolWindow", "TProjectTreeToolWindow"}, {}, 150},
      {"tprojecttreetoolwindow,Nope,,TProjectTreeToolWindow", "TProjectTreeToolWindow,TOther", "x",
       {"TProjectTreeToolWindow"}, {"TOther"}, 120},
      {"", "TOther", "70000", {}, {"TOther"}, 120},
  };
  for (const Case& c : cases) {
    Set("ToolWindows", "LeftPanels", c.Left);
    Set("ToolWindows", "RightPanels", c.Right);
    Set("ToolWindows", "LeftPos", c.LeftPos);
    const TSidePanelsLayout l = LoadSidePanels(known);
    EXPECT_EQ(l.Left, c.WantLeft) << c.Left;
    EXPECT_EQ(l.Right, c.WantRight) << c.Right;
    EXPECT_EQ(l.LeftPos, c.WantLeftPos) << c.LeftPos;
  }
}

TEST_F(ToolbarLayoutTest, AToolbarKeyGetsItsMissingValuesWrittenBack) {
  EXPECT_TRUE(LoadToolbarLayout("TAlphaToolbar").InPalette());
  EXPECT_FALSE(platform::Settings().KeyExists(std::string(kToolbarsKey) + "TAlphaToolbar\\"));
  Set("Toolbars\\TAlphaToolbar", "DockedTo", "DockBottom");
  Set("Toolbars\\TAlphaToolbar", "FloatLeft", "abc");
  const TToolbarLayout l = LoadToolbarLayout("TAlphaToolbar");
  EXPECT_FALSE(l.InPalette());
  EXPECT_FALSE(l.Floating());
  EXPECT_EQ(l.FloatLeft, 0);
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "Rev"), "3");
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "Visible"), "1");
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "DockRow"), "0");
  // What was there stays as it was.
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "FloatLeft"), "abc");
  Set("Toolbars\\TBetaToolbar", "DockedTo", "dockpalette");
  EXPECT_TRUE(LoadToolbarLayout("TBetaToolbar").InPalette());
}

TEST_F(ToolbarLayoutTest, AFirstStartPutsEveryToolbarInThePaletteAndKeepsTheToolWindowsOffThePage) {
  // Plug-ins register while the main window exists, as in the designer.
  TMainForm form;
  Register();
  form.StartUp();
  form.show();
  QApplication::processEvents();
  auto* alpha = form.findChild<QToolBar*>("TAlphaToolbar");
  auto* beta = form.findChild<QToolBar*>("TBetaToolbar");
  ASSERT_TRUE(alpha && beta);
  ASSERT_EQ(form.PaletteBars(), (std::vector<QToolBar*>{alpha, beta}));
  // The plug-in's items, in order, on its bar.
  QList<QToolButton*> buttons;
  for (QToolButton* b : beta->findChildren<QToolButton*>())
    if (b->property("GroupIndex").isValid()) buttons.push_back(b);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->defaultAction(), TBetaToolbar::Go);
  EXPECT_EQ(buttons[0]->property("Tag").toInt(), 7);
  EXPECT_EQ(buttons[1]->property("Tag").toInt(), 4);
  EXPECT_TRUE(buttons[1]->property("AllowAllUp").toBool());
  EXPECT_EQ(buttons[1]->property("GroupIndex").toInt(), 3);
  EXPECT_EQ(form.Palette()->count(), 2);
  EXPECT_EQ(form.Palette()->tabText(0), "Alpha");
  // The one inserted last is the current tab; the other hides behind it.
  EXPECT_EQ(form.Palette()->currentIndex(), 1);
  EXPECT_TRUE(beta->isVisibleTo(&form));
  EXPECT_FALSE(alpha->isVisibleTo(&form));
  // The default window leaves the small test screen no room beside it: the
  // tool windows dock at its left rather than float over the page.
  for (const char* name : {"TPropertyPanelToolWindow", "TProjectTreeToolWindow"}) {
    auto* dock = form.findChild<QDockWidget*>(name);
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isFloating()) << name;
    EXPECT_TRUE(dock->isVisible()) << name;
  }
  EXPECT_EQ(form.SidePanelNames(false),
            (std::vector<std::string>{"TPropertyPanelToolWindow", "TProjectTreeToolWindow"}));
  form.close();
  // Palette bars are stored hidden; the palette remembers them.
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "Visible"), "0");
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "DockedTo"), "DockPalette");
  EXPECT_EQ(Crudini("Palette", "Docked"), "TAlphaToolbar,TBetaToolbar");
  EXPECT_EQ(Crudini("Palette", "Active"), "TBetaToolbar");
}

TEST_F(ToolbarLayoutTest, AFirstStartFloatsTheToolWindowsBesideTheWindowWhereThereIsRoom) {
  Set("Editor", "Left", "0");
  Set("Editor", "Top", "0");
  Set("Editor", "Width", "300");
  Set("Editor", "Height", "200");
  Register();
  // Where each floating tool window is each time it is shown.
  struct TShownAt : QObject {
    std::map<QString, std::vector<QPoint>> At;
    bool eventFilter(QObject* O, QEvent* E) override {
      auto* dock = qobject_cast<QDockWidget*>(O);
      if (E->type() == QEvent::Show && dock && dock->isWindow()) At[dock->objectName()].push_back(dock->pos());
      return false;
    }
  } shown;
  qApp->installEventFilter(&shown);
  TMainForm form;
  form.StartUp();
  form.show();
  auto* panel = form.findChild<QDockWidget*>("TPropertyPanelToolWindow");
  auto* tree = form.findChild<QDockWidget*>("TProjectTreeToolWindow");
  ASSERT_TRUE(panel && tree);
  // They show once the main window is exposed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && tree->isVisible(); }, 10000));
  qApp->removeEventFilter(&shown);
  for (QDockWidget* dock : {panel, tree}) {
    EXPECT_TRUE(dock->isFloating()) << dock->objectName().toStdString();
    EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
    EXPECT_FALSE(dock->frameGeometry().intersects(form.frameGeometry())) << dock->objectName().toStdString();
    // Mapped once, at its place: a window shown in the corner first, then
    // moved, hidden and shown again, races the window manager, which can
    // leave the program taking it for where it was first shown.
    const std::vector<QPoint>& at = shown.At[dock->objectName()];
    ASSERT_EQ(at.size(), 1u) << dock->objectName().toStdString();
    EXPECT_FALSE(QRect(at.front(), dock->size()).intersects(form.frameGeometry())) << dock->objectName().toStdString();
  }
  EXPECT_FALSE(panel->frameGeometry().intersects(tree->frameGeometry()));
  EXPECT_TRUE(form.SidePanelNames(false).empty());
}

TEST_F(ToolbarLayoutTest, StoredSidePanelsDockStackedAndComeBackAfterARestart) {
  Set("ToolWindows", "LeftPanels", "TPropertyPanelToolWindow,TProjectTreeToolWindow");
  Set("Toolbars\\TAlphaToolbar", "DockedTo", "DockTop");
  Set("Toolbars\\TAlphaToolbar", "Visible", "1");
  Register();
  {
    TMainForm form;
    form.StartUp();
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.SidePanelNames(false),
              (std::vector<std::string>{"TPropertyPanelToolWindow", "TProjectTreeToolWindow"}));
    auto* alpha = form.findChild<QToolBar*>("TAlphaToolbar");
    EXPECT_EQ(form.DockOf(alpha), "DockTop");
    EXPECT_TRUE(alpha->isVisibleTo(&form));
    EXPECT_EQ(form.PaletteBars().size(), 1u);
    // Docking the tree on the right instead.
    auto* tree = form.findChild<QDockWidget*>("TProjectTreeToolWindow");
    form.addDockWidget(Qt::RightDockWidgetArea, tree);
    form.close();
  }
  EXPECT_EQ(Crudini("ToolWindows", "LeftPanels"), "TPropertyPanelToolWindow");
  EXPECT_EQ(Crudini("ToolWindows", "RightPanels"), "TProjectTreeToolWindow");
  EXPECT_EQ(Crudini("Toolbars\\TAlphaToolbar", "DockedTo"), "DockTop");
  auto againForm = Restarted();
  TMainForm& again = *againForm;
  EXPECT_EQ(again.SidePanelNames(false), std::vector<std::string>{"TPropertyPanelToolWindow"});
  EXPECT_EQ(again.SidePanelNames(true), std::vector<std::string>{"TProjectTreeToolWindow"});
  EXPECT_EQ(again.DockOf(again.findChild<QToolBar*>("TAlphaToolbar")), "DockTop");
}

TEST_F(ToolbarLayoutTest, AToolWindowHiddenThroughTheMenuStaysHiddenUntilShownAgain) {
  Register();
  {
    auto shown = Shown();
    TMainForm& form = *shown;
    auto* tree = form.findChild<QDockWidget*>("TProjectTreeToolWindow");
    ASSERT_TRUE(tree->isVisibleTo(&form));
    form.ToolWindowsMenuClick(1);
    EXPECT_FALSE(tree->isVisibleTo(&form));
    // Leaving the first designer tab and coming back.
    form.ShowAllPlugIns(false);
    form.ShowAllPlugIns(true);
    EXPECT_FALSE(tree->isVisibleTo(&form));
    form.close();
  }
  EXPECT_EQ(Crudini("ToolWindows\\TProjectTreeToolWindow", "Visible"), "0");
  auto againForm = Restarted();
  TMainForm& again = *againForm;
  auto* tree = again.findChild<QDockWidget*>("TProjectTreeToolWindow");
  EXPECT_FALSE(tree->isVisibleTo(&again));
  EXPECT_TRUE(again.findChild<QDockWidget*>("TPropertyPanelToolWindow")->isVisibleTo(&again));
  again.ToolWindowsMenuClick(1);
  EXPECT_TRUE(tree->isVisibleTo(&again));
}

TEST_F(ToolbarLayoutTest, AToolWindowClosedWithItsOwnButtonStaysClosedAfterARestart) {
  Register();
  {
    auto shown = Shown();
    TMainForm& form = *shown;
    auto* tree = form.findChild<QDockWidget*>("TProjectTreeToolWindow");
    ASSERT_TRUE(tree->isVisibleTo(&form));
    tree->setFloating(true);
    tree->close();  // what its title bar's close button does
    EXPECT_FALSE(tree->isVisibleTo(&form));
    form.close();
  }
  EXPECT_EQ(Crudini("ToolWindows\\TProjectTreeToolWindow", "Visible"), "0");
  auto againForm = Restarted();
  TMainForm& again = *againForm;
  EXPECT_FALSE(again.findChild<QDockWidget*>("TProjectTreeToolWindow")->isVisibleTo(&again));
}

TEST_F(ToolbarLayoutTest, ToolbarsMenuClicksFollowWhereTheBarIs) {
  Register();
  TMainForm form;
  form.StartUp();
  form.show();
  QApplication::processEvents();
  auto* alpha = form.findChild<QToolBar*>("TAlphaToolbar");
  auto* beta = form.findChild<QToolBar*>("TBetaToolbar");
  // Visible (the palette's current bar): hidden.
  form.ToolbarsMenuClick(1);
  EXPECT_FALSE(beta->isVisibleTo(&form));
  // Hidden in the palette: taken out, floating and still hidden.
  form.ToolbarsMenuClick(1);
  EXPECT_EQ(form.DockOf(beta), "+");
  EXPECT_FALSE(beta->isVisibleTo(&form));
  EXPECT_EQ(form.PaletteBars(), std::vector<QToolBar*>{alpha});
  // Hidden and undocked: into the palette and shown.
  form.ToolbarsMenuClick(1);
  EXPECT_EQ(form.DockOf(beta), "DockPalette");
  EXPECT_TRUE(beta->isVisibleTo(&form));
  // The last bar out of the palette leaves the one tab "Empty".
  form.TakeOutOfPalette(alpha);
  form.TakeOutOfPalette(beta);
  ASSERT_EQ(form.Palette()->count(), 1);
  EXPECT_EQ(form.Palette()->tabText(0), "Empty");
  form.DockIntoPalette(alpha);
  ASSERT_EQ(form.Palette()->count(), 1);
  EXPECT_EQ(form.Palette()->tabText(0), "Alpha");
  form.close();
}

}  // namespace zefa::designer

namespace zefa::designer {

TEST(WindowPlacementTest, FramesComeBackWholeOnTheScreensThatExist) {
  const QList<QRect> areas{QRect(0, 0, 1280, 1000), QRect(1280, 0, 1024, 768)};
  struct TCase {
    const char* What;
    QRect Stored, Want;
  };
  const TCase cases[] = {
      {"inside", QRect(100, 50, 800, 600), QRect(100, 50, 800, 600)},
      {"title bar above the screen", QRect(100, -20, 800, 600), QRect(100, 0, 800, 600)},
      {"on a monitor removed since", QRect(3000, 100, 800, 600), QRect(480, 100, 800, 600)},
      {"half off the second screen's bottom", QRect(1400, 500, 600, 500), QRect(1400, 268, 600, 500)},
      {"mostly on the first screen", QRect(1000, 10, 400, 300), QRect(880, 10, 400, 300)},
      {"larger than the screen", QRect(-50, -50, 2000, 1500), QRect(0, 0, 1280, 1000)},
  };
  for (const TCase& c : cases) EXPECT_EQ(KeptOnScreens(c.Stored, areas), c.Want) << c.What;
  // A first start: a share of the screen, centred; a small screen whole.
  EXPECT_EQ(FirstStartFrame(QRect(0, 0, 1280, 1000)), QRect(128, 100, 1024, 800));
  EXPECT_EQ(FirstStartFrame(QRect(0, 24, 600, 400)), QRect(0, 24, 600, 400));
  // Over a parent near the screen's edge: centred as far as the screen allows.
  EXPECT_EQ(CentredOver(QSize(400, 300), QRect(0, 0, 200, 100), areas), QRect(0, 0, 400, 300));
  EXPECT_EQ(CentredOver(QSize(400, 300), QRect(100, 100, 800, 600), areas), QRect(300, 250, 400, 300));
}

namespace {

TEST_F(ToolbarLayoutTest, TheMainWindowOpensCentredThenWhereItWasKeptWholeOnTheScreen) {
  Register();
  const QRect area = ScreenAreas().first();
  {
    auto form = Shown();
    // Centred, the share of the screen give or take the frame.
    const QRect want = FirstStartFrame(area), got = form->frameGeometry();
    EXPECT_LE((got.center() - want.center()).manhattanLength(), 8);
    EXPECT_LE(std::abs(got.width() - want.width()), 8);
    EXPECT_LE(std::abs(got.height() - want.height()), 8);
    form->close();
  }
  EXPECT_EQ(Crudini("Editor", "State"), "0");
  // Stored far off the screen (a monitor gone since): it comes back whole.
  Set("Editor", "Left", "-3000");
  Set("Editor", "Top", "5000");
  Set("Editor", "Width", "300");
  Set("Editor", "Height", "200");
  {
    auto form = Restarted();
    // Give or take a frame the platform adds once the window shows.
    EXPECT_TRUE(area.adjusted(-8, -8, 8, 8).contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y();
    EXPECT_EQ(form->size(), QSize(300, 200));
    form->close();
  }
}

TEST_F(ToolbarLayoutTest, DockedToolWindowsShareTheSideAndItsWidthComesBack) {
  Register();
  {
    auto form = Shown();
    auto* panel = form->findChild<QDockWidget*>("TPropertyPanelToolWindow");
    auto* tree = form->findChild<QDockWidget*>("TProjectTreeToolWindow");
    ASSERT_FALSE(panel->isFloating());
    ASSERT_FALSE(tree->isFloating());
    // The second one docked takes half of the first's height.
    const int total = panel->height() + tree->height();
    EXPECT_GE(tree->height(), total / 3);
    EXPECT_GE(panel->height(), total / 3);
    form->resizeDocks({panel}, {260}, Qt::Horizontal);
    QApplication::processEvents();
    form->close();
  }
  EXPECT_EQ(Crudini("ToolWindows", "LeftPos"), "260");
  auto form = Restarted();
  EXPECT_EQ(form->findChild<QDockWidget*>("TPropertyPanelToolWindow")->width(), 260);
  EXPECT_GE(form->findChild<QDockWidget*>("TProjectTreeToolWindow")->height(),
            form->findChild<QDockWidget*>("TPropertyPanelToolWindow")->height() / 2);
}

}  // namespace
}  // namespace zefa::designer
