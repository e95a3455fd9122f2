// The whole designer on a real X server (run under xvfb-run) with a window
// manager, driven by real pointer and key events from xdotool: the Designer
// toolbar's switches seen in the page's pixels, Undo Delete of a band, a
// report opened from the project tree, Alt+X from the floating property
// panel, the name typed after the new-data-object dialogs. The helpers run as
// processes while the event loop spins. ZF_SCREENSHOT_DIR keeps pictures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/core/toolbar_layout.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_rulers.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/toolbars/toolbar_designer.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "designer/tools/toolbars/toolbar_project_tree.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/data/database.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/window_manager.h"
#include "testing/x_input.h"

using namespace zefa;
using namespace zefa::designer;

namespace {

using zefa::testing::SpinUntil;
void RunHelper(const QStringList& Args) { zefa::testing::RunXdotool(Args); }

void ClickAt(QPoint Global, int Clicks = 1) {
  RunHelper({"mousemove", "--sync", QString::number(Global.x()), QString::number(Global.y()), "click", "--repeat",
             QString::number(Clicks), "--delay", "80", "1"});
}
void Click(QWidget* W, QPoint Local, int Clicks = 1) { ClickAt(W->mapToGlobal(Local), Clicks); }
void Keys(const QString& Keys) { RunHelper({"key", "--clearmodifiers", Keys}); }

// What the screen shows in a widget's place now.
QImage OnScreen(QWidget* W) {
  const QPoint g = W->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), W->width(), W->height()).toImage();
}
QImage OnScreen(const QRect& Global) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, Global.x(), Global.y(), Global.width(), Global.height())
      .toImage();
}

int CountColour(const QImage& Image, QRgb Colour) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) n += (Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF);
  return n;
}

// The colour most pixels of the picture have.
QRgb MainColour(const QImage& Image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) ++counts[Image.pixel(x, y) & 0xFFFFFF];
  QRgb best = 0;
  int most = -1;
  for (const auto& [c, n] : counts)
    if (n > most) most = n, best = c;
  return best;
}

void Shot(const char* Name) {
  const char* out = std::getenv("ZF_SCREENSHOT_DIR");
  if (!out || !*out) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString(out) + "/designer_x11_" + Name + ".png");
}

// A bar that a first start places in the palette shows once its tab is
// chosen (the tabs' own test clicks them).
void ShowBar(QToolBar* Bar) {
  for (QWidget* page = Bar; page && page->parentWidget(); page = page->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        tabs && qobject_cast<QStackedWidget*>(page->parentWidget())) {
      tabs->setCurrentWidget(page);
      SpinUntil([&] { return Bar->isVisible(); }, 10000);
      // The palette lays its rows out again: clicks wait until it is still.
      QPoint was;
      SpinUntil([&] {
        QTest::qWait(200);
        const QPoint now = Bar->mapToGlobal(QPoint(0, 0));
        const bool same = now == was;
        was = now;
        return same;
      }, 10000);
      return;
    }
}

struct QuietServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int Default) override {
    return Default == platform::mrYes ? platform::mrNo : Default;
  }
};

class DesignerX11 : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousServices;
  std::unique_ptr<zefa::testing::TTestWindowManager> wm;

  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    char tmpl[] = "/tmp/zf-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    previousServices = platform::InstallServices(std::make_unique<QuietServices>());
    wm = std::make_unique<zefa::testing::TTestWindowManager>();
  }
  void TearDown() override {
    if (Library().MainForm) Library().MainForm->hide();
    DesignerFreeImpl();
    ZefaFreeImpl();
    wm.reset();
    platform::InstallServices(std::move(previousServices));
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
  TZefaProjectManager& Pm() { return *Library().Project; }
  // The designer's window shown at a place of the screen, with a new report
  // open on its page.
  TMainForm& ShowDesigner() {
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(0, nullptr, nullptr);
    TMainForm& main = *Library().MainForm;
    main.setGeometry(260, 40, 1000, 800);
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    ProjectToolbarForm->actnNewReport->trigger();
    RunHelper({"windowactivate", "--sync", QString::number(main.winId())});
    return main;
  }
  TZIDEDesigner* Canvas() {
    TZIDEDesigner* canvas = nullptr;
    SpinUntil([&] {
      canvas = dynamic_cast<TZIDEDesigner*>(CurrentDesigner);
      return canvas && canvas->isVisible();
    });
    return canvas;
  }
  // Waits until the screen shows the same in the widget's place twice a
  // fifth of a second apart.
  static QImage Settled(QWidget* W) {
    QImage last = OnScreen(W);
    SpinUntil([&] {
      QTest::qWait(200);
      QImage now = OnScreen(W);
      const bool same = now == last;
      last = std::move(now);
      return same;
    });
    return last;
  }
};

// The grid's pen colour, $00FFFF00 as a Windows colour.
constexpr QRgb kGridColour = qRgb(0, 255, 255);

TEST_F(DesignerX11, TheDesignerSwitchesRepaintThePageAtOnceAndAfterAZoom) {
  TMainForm& main = ShowDesigner();
  TZIDEDesigner* canvas = Canvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(GridStyle, 0);
  ASSERT_TRUE(DisplayRulers);
  EXPECT_GT(CountColour(Settled(canvas), kGridColour), 500) << "no grid to begin with";
  // The horizontal ruler beside this canvas (a class without a meta-object
  // of its own: every widget would pass findChildren's cast).
  QWidget* ruler = nullptr;
  for (QWidget* w : main.findChildren<QWidget*>())
    if (auto* r = dynamic_cast<TRulerBox*>(w); r && r->isVisible() && r->width() > r->height() &&
                                                r->parentWidget()->isAncestorOf(canvas))
      ruler = r;
  ASSERT_NE(ruler, nullptr);
  const QRect rulerPlace(ruler->mapToGlobal(QPoint(0, 0)), ruler->size());
  const QRgb rulerColour = MainColour(OnScreen(rulerPlace));
  const int rulerPixels = CountColour(OnScreen(rulerPlace), rulerColour);

  QToolBar* bar = FindToolbar(main, "TDesignerToolbar");
  ASSERT_NE(bar, nullptr);
  ShowBar(bar);
  QToolButton* grid = DesignerToolbarForm->butnActivateGrid;
  QToolButton* rulers = DesignerToolbarForm->butnDisplayRulers;
  ASSERT_TRUE(grid && rulers && grid->isVisible());

  Click(grid, grid->rect().center());
  EXPECT_TRUE(SpinUntil([&] { return CountColour(OnScreen(canvas), kGridColour) == 0; }, 20000))
      << "the grid stays on the page";
  Shot("grid_off");
  // A zoom repaints with the setting as switched.
  canvas->SetZoomFactor(100);
  EXPECT_EQ(CountColour(Settled(canvas), kGridColour), 0) << "the grid came back with the zoom";

  Click(rulers, rulers->rect().center());
  EXPECT_TRUE(SpinUntil([] { return !DisplayRulers; }, 20000)) << "the click did not reach the button";
  EXPECT_TRUE(SpinUntil([&] { return CountColour(OnScreen(rulerPlace), rulerColour) < rulerPixels / 10; }, 20000))
      << "the ruler still shows";
  EXPECT_FALSE(ruler->isVisible());
  Shot("rulers_off");

  Click(grid, grid->rect().center());
  Click(rulers, rulers->rect().center());
  EXPECT_TRUE(SpinUntil([&] { return CountColour(OnScreen(canvas), kGridColour) > 500; }, 20000))
      << "the grid does not come back";
  EXPECT_TRUE(SpinUntil([&] { return CountColour(OnScreen(rulerPlace), rulerColour) > rulerPixels / 2; }, 20000))
      << "the ruler does not come back";
  EXPECT_EQ(GridStyle, 0);
  EXPECT_TRUE(DisplayRulers);
}

TEST_F(DesignerX11, UndoDeleteBringsABandBackAtItsPlaceInTheRegion) {
  TMainForm& main = ShowDesigner();
  TZIDEDesigner* canvas = Canvas();
  ASSERT_NE(canvas, nullptr);
  auto* page = dynamic_cast<TZefaPage*>(Pm().ActiveReport->Child(0));
  ASSERT_NE(page, nullptr);
  auto* region = page->CreateChild(TZefaRegion::StaticClass(), "Region1", 0.5, 0.5, 7, 6);
  ASSERT_NE(region, nullptr);
  for (const char* name : {"Header", "Detail", "Footer"})
    ASSERT_NE(region->CreateChild(TZefaBand::StaticClass(), name, 0, 0, 0, 0.5), nullptr);
  auto names = [&] {
    std::string out;
    for (int i = 0; i < region->ChildCount(); ++i) out += region->Child(i)->Name() + " ";
    return out;
  };
  ASSERT_EQ(names(), "Header Detail Footer ");
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(region->Child(1));
  canvas->setFocus();
  Keys("Delete");
  ASSERT_TRUE(SpinUntil([&] { return region->ChildCount() == 2; }, 20000)) << names();
  Keys("ctrl+z");
  ASSERT_TRUE(SpinUntil([&] { return region->ChildCount() == 3; }, 20000)) << names();
  EXPECT_EQ(names(), "Header Detail Footer ");
  EXPECT_EQ(PropertyPanel().Selection(0), region->Child(1));
  Settled(canvas);
  Shot("band_undo");
  (void)main;
}

TEST_F(DesignerX11, ADoubleClickInTheTreeOpensTheReportWithThePanelOnIt) {
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  TZefaReport* first = Pm().ActiveReport;
  ProjectToolbarForm->actnNewReport->trigger();
  TZefaReport* second = Pm().ActiveReport;
  ASSERT_NE(first, second);
  QTreeWidget* tree = ProjectTreeForm->ProjectTV;
  ASSERT_TRUE(tree && tree->isVisible());
  TProjectNode* node = NodeOf(first);
  ASSERT_NE(node, nullptr);
  // The report library opened by a click on its expander.
  QTreeWidgetItem* library = node->parent();
  ASSERT_NE(library, nullptr);
  if (!library->isExpanded()) {
    const QRect r = tree->visualItemRect(library);
    Click(tree->viewport(), QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    ASSERT_TRUE(SpinUntil([&] { return library->isExpanded(); }, 10000));
  }
  Shot("tree_before_double_click");
  Click(tree->viewport(), tree->visualItemRect(node).center(), 2);
  ASSERT_TRUE(SpinUntil([&] { return Pm().ActiveReport == first; }, 20000));
  // Whatever the view change queued has run.
  QTest::qWait(300);
  ASSERT_TRUE(SpinUntil([&] { return PropertyPanel().SelectionCount() == 1; }, 10000));
  EXPECT_EQ(PropertyPanel().Selection(0), first);
  const std::string header = ExistingPropertyPanelForm()->PropertyTypePanel->text().toStdString();
  EXPECT_EQ(header.rfind(first->Name() + ": ", 0), 0u) << header;
  Shot("tree_double_click");
  (void)main;
}

TEST_F(DesignerX11, AltXClosesTheDesignerFromTheFloatingPropertyPanel) {
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  auto* panel = main.findChild<QDockWidget*>("TPropertyPanelToolWindow");
  ASSERT_NE(panel, nullptr);
  if (!panel->isFloating()) panel->setFloating(true);
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  QLineEdit* edit = panel->findChild<QLineEdit*>();
  ASSERT_TRUE(SpinUntil([&] {
    edit = nullptr;
    for (QLineEdit* e : panel->findChildren<QLineEdit*>())
      if (e->isVisible()) edit = e;
    return edit != nullptr;
  }));
  Click(edit, edit->rect().center());
  ASSERT_TRUE(SpinUntil([&] { return edit->hasFocus(); }, 20000));
  Keys("alt+x");
  EXPECT_TRUE(SpinUntil([&] { return !main.isVisible(); }, 20000)) << "Alt+X did not close the designer";
}

TEST_F(DesignerX11, TheNameTypedAfterTheNewDataObjectDialogsNamesTheObject) {
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  // The data connection dialogs stand-in: a window of its own (as the query
  // builder is), closed by Enter; it makes the view.
  auto old = DataConnectionDialogProc;
  DataConnectionDialogProc = [this](QWidget*) -> TComponent* {
    QDialog dialog;
    dialog.setWindowTitle("Query Builder");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit(&dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    QTimer::singleShot(0, [&dialog] {
      if (!QTest::qWaitForWindowExposed(&dialog)) return;
      RunHelper({"windowactivate", "--sync", QString::number(dialog.winId())});
      Keys("Return");
    });
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return Pm().NewDataObject(TZefaSQLDataView::StaticClass());
  };
  QToolBar* bar = FindToolbar(main, "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  ShowBar(bar);
  QToolButton* button = nullptr;
  for (auto* b : bar->findChildren<QToolButton*>())
    if (b->defaultAction() == ProjectToolbarForm->actnNewDataObject) button = b;
  ASSERT_NE(button, nullptr);
  Click(button, button->rect().center());
  Shot("data_object_made");
  TZefaComponent* view = nullptr;
  ASSERT_TRUE(SpinUntil([&] {
    view = PropertyPanel().SelectionCount() == 1 ? PropertyPanel().Selection(0) : nullptr;
    return dynamic_cast<TZefaSQLDataView*>(view) != nullptr;
  }, 20000));
  QTest::qWait(300);
  RunHelper({"type", "--delay", "20", "Orders"});
  Keys("Return");
  EXPECT_TRUE(SpinUntil([&] { return view->Name() == "Orders"; }, 20000)) << view->Name();
  Shot("data_object_named");
  DataConnectionDialogProc = old;
}

TEST_F(DesignerX11, TheLeftPanelKeepsItsWidthItsWindowsFillItAndOneFloatsBesideTheWindow) {
  platform::Settings().WriteString(kToolWindowsKey, "LeftPanels", "TPropertyPanelToolWindow,TProjectTreeToolWindow");
  platform::Settings().WriteString(kToolWindowsKey, "LeftPos", "200");
  TMainForm& main = ShowDesigner();
  TZIDEDesigner* canvas = Canvas();
  ASSERT_NE(canvas, nullptr);
  auto* panel = main.findChild<QDockWidget*>("TPropertyPanelToolWindow");
  auto* treeWindow = main.findChild<QDockWidget*>("TProjectTreeToolWindow");
  ASSERT_TRUE(panel && treeWindow);
  ASSERT_FALSE(panel->isFloating());
  ASSERT_FALSE(treeWindow->isFloating());
  auto* page = dynamic_cast<TZefaPage*>(Pm().ActiveReport->Child(0));
  ASSERT_NE(page, nullptr);
  auto* text = page->CreateChild(TZefaText::StaticClass(), "Text1", 1, 1, 2, 0.3);
  ASSERT_NE(text, nullptr);
  Settled(&main);
  const int panelWidth = panel->width();
  const int canvasLeft = canvas->mapToGlobal(QPoint(0, 0)).x();
  // The panel's content changes with the selection; the side does not.
  for (TZefaComponent* c : std::initializer_list<TZefaComponent*>{text, page, Pm().ActiveReport, text}) {
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(c);
    Settled(&main);
    EXPECT_EQ(panel->width(), panelWidth) << c->Name();
    EXPECT_EQ(canvas->mapToGlobal(QPoint(0, 0)).x(), canvasLeft) << c->Name();
  }
  // The project tree fills its window to the bottom.
  QTreeWidget* tree = ProjectTreeForm->ProjectTV;
  ASSERT_NE(tree, nullptr);
  EXPECT_GE(tree->height(), treeWindow->widget()->height() - 2);
  EXPECT_GT(tree->height(), 250);
  Shot("left_panel");

  // Floated by its title bar's button: beside the window, not at the
  // screen's corner.
  auto* floatButton = panel->findChild<QAbstractButton*>("qt_dockwidget_floatbutton");
  ASSERT_TRUE(floatButton && floatButton->isVisible());
  Click(floatButton, floatButton->rect().center());
  ASSERT_TRUE(SpinUntil([&] { return panel->isFloating() && panel->isVisible(); }, 20000));
  Settled(panel);
  const QRect frame = main.frameGeometry();
  const QPoint at = panel->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(frame.adjusted(-60, -60, 60, 60).contains(at)) << at.x() << "," << at.y();
  EXPECT_GT(at.x() + at.y(), 100);
  Shot("first_float");
}

}  // namespace
