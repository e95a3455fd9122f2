// The whole designer on a real X server (run under xvfb-run) with a window
// manager, driven by real pointer and key events from xdotool: the Designer
// toolbar's switches seen in the page's pixels, Undo Delete of a band, a
// report opened from the project tree, Alt+X from the floating property
// panel, the name typed after the query builder's OK, the package page of
// the preferences and the titles X shows for message boxes, the name
// column's split dragged (and kept over a restart of the designer program,
// run as a process of its own), the Bar Code pictures on the screen. The
// helpers run as processes while the event loop spins. ZF_SCREENSHOT_DIR
// keeps pictures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/packages.h"
#include "designer/inspector/preferences_form.h"
#include "designer/inspector/property_inspector.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_designer_form.h"
#include "designer/pages/page_rulers.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/data_connection/data_connection_form.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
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
#include "runtime/forms/qt_services.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/window_manager.h"
#include "testing/x_input.h"

using namespace zefa;
using namespace zefa::designer;

namespace {

using zefa::testing::SpinUntil;
void RunHelper(const QStringList& Args) { zefa::testing::RunXdotool(Args); }

// The pointer moved to Global: waited for when it moves (xdotool's --sync
// waits for a motion, and stalls when the pointer is there already).
QStringList MoveTo(QPoint Global) {
  QStringList move{"mousemove"};
  if (QCursor::pos() != Global) move << "--sync";
  return move << QString::number(Global.x()) << QString::number(Global.y());
}
void ClickAt(QPoint Global, int Clicks = 1) {
  RunHelper(MoveTo(Global) << "click" << "--repeat" << QString::number(Clicks) << "--delay" << "80" << "1");
}
void Click(QWidget* W, QPoint Local, int Clicks = 1) { ClickAt(W->mapToGlobal(Local), Clicks); }
void Keys(const QString& Keys) { RunHelper({"key", "--clearmodifiers", Keys}); }
void CtrlClick(QWidget* W, QPoint Local) {
  RunHelper(MoveTo(W->mapToGlobal(Local)) << "keydown" << "ctrl" << "click" << "1" << "keyup" << "ctrl");
}
// Clicks until Done (a click the program took while it was busy elsewhere
// may be lost); whether Done came true.
bool ClickUntil(QWidget* W, QPoint Local, const std::function<bool()>& Done) {
  for (int attempt = 0; attempt < 3 && !Done(); ++attempt) {
    Click(W, Local);
    if (SpinUntil(Done, 10000)) return true;
  }
  return Done();
}

// The name X holds for a window: what the window manager shows in its title.
QString XWindowName(QWidget* W) {
  return zefa::testing::XdotoolOutput({"getwindowname", QString::number(W->window()->winId())});
}

// Runs Act inside the modal loop of the first modal window for which Match
// holds, once it is on the screen; closes it afterwards when Act left it
// open (a failed step must not leave the test waiting on it). Stops looking
// after a minute, a bound only against a hang.
void WhenModal(std::function<bool(QWidget*)> Match, std::function<void(QWidget*)> Act) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, Match, Act] {
    QWidget* w = QApplication::activeModalWidget();
    const bool ready = w && Match(w) && w->windowHandle() && w->windowHandle()->isExposed();
    if (!ready && clock->elapsed() < 60000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (!ready) return;
    QPointer<QWidget> kept(w);
    // Placed by the window manager for good: the clicks aim at its place.
    QPoint was = w->mapToGlobal(QPoint(0, 0));
    SpinUntil([&] {
      QTest::qWait(200);
      const QPoint now = kept ? kept->mapToGlobal(QPoint(0, 0)) : was;
      const bool same = now == was;
      was = now;
      return same;
    }, 10000);
    if (!kept) return;
    Act(w);
    if (auto* dialog = qobject_cast<QDialog*>(kept.data()); dialog && dialog->isVisible()) dialog->reject();
  });
  timer->start(50);
}
// The title X holds for a message box, with " (cut)" added when the box is
// narrower than that text in a bold title font with room for the title
// bar's icon and buttons: the window manager would cut it in the middle.
QString BoxTitle(QWidget* Box) {
  QFont bold = Box->font();
  bold.setBold(true);
  // A box seen as soon as it is modal may not have its final size yet.
  const bool fits = SpinUntil(
      [&] { return Box->frameGeometry().width() >= QFontMetrics(bold).horizontalAdvance(XWindowName(Box)) + 100; },
      5000);
  const QString title = XWindowName(Box);
  return fits ? title : title + " (cut)";
}
// Clicks the push button of Window captioned Caption (its & left out):
// keys could go to another window the window manager had not yet left.
void ClickButton(QWidget* Window, const QString& Caption) {
  for (QPushButton* b : Window->findChildren<QPushButton*>())
    if (b->isVisible() && b->text().remove('&') == Caption) return Click(b, b->rect().center());
  ADD_FAILURE() << "no button " << Caption.toStdString();
}
bool IsMessageBox(QWidget* W) { return qobject_cast<QMessageBox*>(W) != nullptr; }
void ClickBoxButton(QWidget* Box, QMessageBox::StandardButton Which) {
  QAbstractButton* b = static_cast<QMessageBox*>(Box)->button(Which);
  ASSERT_NE(b, nullptr);
  Click(b, b->rect().center());
}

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

// The program's way to a new SQL view: "Data Connections" from its first
// page, the database, the query builder; its OK refused while the SQL does
// not open, then taken with SQL typed in; the name typed next lands.
TEST_F(DesignerX11, TheNameTypedAfterTheQueryBuildersOkNamesTheNewView) {
  platform::InstallServices(std::make_unique<QtUiServices>());
  qbtest::Odbc();
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  auto* db = dynamic_cast<TZefaDatabase*>(Pm().NewDataObject(TZefaDatabase::StaticClass()));
  ASSERT_NE(db, nullptr);
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource("zf_qb_sqlite");
  db->GetAuthRun()->SetDatasource("zf_qb_sqlite");
  QToolBar* bar = FindToolbar(main, "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  ShowBar(bar);
  QToolButton* button = nullptr;
  for (auto* b : bar->findChildren<QToolButton*>())
    if (b->defaultAction() == ProjectToolbarForm->actnNewDataObject) button = b;
  ASSERT_NE(button, nullptr);

  bool builderShown = false;
  QString errorTitle;
  WhenModal([](QWidget* W) { return dynamic_cast<TGetDataConnectionForm*>(W) != nullptr; }, [&](QWidget* W) {
    auto* form = static_cast<TGetDataConnectionForm*>(W);
    ASSERT_EQ(form->Model.Page, TDataConnectionPage::ObjectType);
    int row = -1;
    for (size_t i = 0; i < form->Model.ObjectTypes.size(); ++i)
      if (form->Model.ObjectTypes[i].second == &TZefaSQLDataView::StaticClass()) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ClickUntil(form->lboxDataObjectType->viewport(),
                           form->lboxDataObjectType->visualItemRect(form->lboxDataObjectType->item(row)).center(),
                           [&] { return form->butnNext->isEnabled(); }));
    ASSERT_TRUE(ClickUntil(form->butnNext, form->butnNext->rect().center(),
                           [&] { return form->Model.Page == TDataConnectionPage::SQLDVGetDatabase; }));
    ASSERT_EQ(form->lboxSQLDVDatabase->count(), 1);
    // The database clicked, as a person does (it comes chosen): Finish is
    // then not a second click on the same spot within a double click's time.
    QListWidget* databases = form->lboxSQLDVDatabase;
    ASSERT_TRUE(ClickUntil(databases->viewport(), databases->visualItemRect(databases->item(0)).center(),
                           [&] { return databases->item(0)->isSelected() && databases->hasFocus(); }));
    ASSERT_TRUE(form->butnNext->isEnabled());
    Shot("data_connections_database");
    WhenModal([](QWidget* W) { return dynamic_cast<TOQBForm*>(W) != nullptr; }, [&](QWidget* W) {
      auto* qb = static_cast<TOQBForm*>(W);
      builderShown = true;
      // OK on an empty layout: no SQL that opens, and a box that says so.
      WhenModal(IsMessageBox, [&](QWidget* Box) {
        errorTitle = BoxTitle(Box);
        Shot("query_builder_invalid_sql");
        ClickBoxButton(Box, QMessageBox::Ok);
      });
      Click(qb->Button1, qb->Button1->rect().center());
      ASSERT_TRUE(SpinUntil([&] { return !errorTitle.isEmpty(); }, 20000));
      ASSERT_TRUE(qb->isVisible());
      // SQL typed on the SQL page as the user's own.
      QTabBar* tabs = qb->pageMain->tabBar();
      ASSERT_TRUE(ClickUntil(tabs, tabs->tabRect(qb->pageMain->indexOf(qb->tabsSQL)).center(),
                             [&] { return qb->pageMain->currentWidget() == qb->tabsSQL && qb->rbtnUser->isVisible(); }));
      ASSERT_TRUE(ClickUntil(qb->rbtnUser, QPoint(8, qb->rbtnUser->height() / 2),
                             [&] { return qb->rbtnUser->isChecked() && qb->memoUserSQL->isEnabled(); }));
      ASSERT_TRUE(ClickUntil(qb->memoUserSQL, QPoint(20, 12), [&] { return qb->memoUserSQL->hasFocus(); }));
      RunHelper({"type", "--delay", "20", "select * from orders"});
      ASSERT_TRUE(SpinUntil([&] { return qb->memoUserSQL->toPlainText() == "select * from orders"; }, 20000));
      Shot("query_builder_user_sql");
      Click(qb->Button1, qb->Button1->rect().center());
      EXPECT_TRUE(SpinUntil([&] { return !qb->isVisible(); }, 20000)) << "OK did not close the query builder";
    });
    Click(form->butnNext, form->butnNext->rect().center());
  });
  // The program's dialog starts on the object types; the library's on the
  // direct views.
  ProgramBuild = true;
  Click(button, button->rect().center());
  ProgramBuild = false;
  EXPECT_TRUE(builderShown) << "no query builder";
  EXPECT_EQ(errorTitle, "Error - SQL Property Editor");

  TZefaSQLDataView* view = nullptr;
  ASSERT_TRUE(SpinUntil([&] {
    view = PropertyPanel().SelectionCount() == 1 ? dynamic_cast<TZefaSQLDataView*>(PropertyPanel().Selection(0)) : nullptr;
    return view != nullptr;
  }, 20000));
  EXPECT_EQ(view->GetSQL(), "select * from orders\r\n");
  // Nothing clicked between the dialogs' end and the name.
  RunHelper({"type", "--delay", "20", "Orders"});
  Keys("Return");
  EXPECT_TRUE(SpinUntil([&] { return view->Name() == "Orders"; }, 20000)) << view->Name();
  Shot("data_object_named");
}

// Preferences > Packages as a person meets it: the buttons that act on a
// package wait for one to be chosen, Components lists what it installed;
// the boxes it raises (and the Printing page's) are titled on the screen by
// their kind and the window they are about.
TEST_F(DesignerX11, ThePackagePageWaitsForAChoiceAndItsBoxesSayWhatTheyAreAbout) {
  platform::InstallServices(std::make_unique<QtUiServices>());
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  ASSERT_NE(LoadZefaPackage(ZF_TEST_PACKAGE_WORKING, true), nullptr);
  ASSERT_NE(LoadZefaPackage(ZF_TEST_PACKAGE_BARE, true), nullptr);

  bool shown = false;
  QString componentsTitle, warningTitle, confirmTitle;
  QStringList listed;
  WhenModal([](QWidget* W) { return dynamic_cast<TPreferencesForm*>(W) != nullptr; }, [&](QWidget* W) {
    auto* form = static_cast<TPreferencesForm*>(W);
    shown = true;
    auto page = [&](const char* Caption) {
      const QList<QListWidgetItem*> items = form->lboxNav->findItems(Caption, Qt::MatchExactly);
      if (items.isEmpty()) return false;
      QWidget* want = form->Control<QWidget>((std::string(Caption) + "Page").c_str());
      return ClickUntil(form->lboxNav->viewport(), form->lboxNav->visualItemRect(items.front()).center(),
                        [&] { return form->PreferencesPC->currentWidget() == want && want->isVisible(); });
    };
    ASSERT_TRUE(page("Packages"));
    auto* list = form->Control<QListWidget>("PackageLB");
    QPushButton* buttons[] = {form->Control<QPushButton>("RemovePackageButton"),
                              form->Control<QPushButton>("PackageComponentsButton"),
                              form->Control<QPushButton>("PackageFunctionsButton")};
    auto all = [&](bool Enabled) {
      for (QPushButton* b : buttons)
        if (b->isEnabled() != Enabled) return false;
      return true;
    };
    ASSERT_EQ(list->count(), 2);
    const QList<QListWidgetItem*> working = list->findItems("Working test package", Qt::MatchExactly);
    ASSERT_EQ(working.size(), 1);
    // The first comes chosen; Ctrl+click takes the choice back.
    ASSERT_EQ(list->selectedItems().size(), 1);
    CtrlClick(list->viewport(), list->visualItemRect(list->selectedItems().front()).center());
    ASSERT_TRUE(SpinUntil([&] { return list->selectedItems().isEmpty(); }, 20000));
    EXPECT_TRUE(all(false)) << "a button acts with no package chosen";
    Shot("packages_none_chosen");
    // Away from where the Ctrl+click was, so that the two make no double click.
    const QRect at = list->visualItemRect(working.front());
    ClickUntil(list->viewport(), QPoint(at.left() + 12, at.center().y()), [&] { return list->selectedItems().size() == 1; });
    EXPECT_TRUE(all(true)) << "the buttons stay off after a click on a package";

    WhenModal([](QWidget* W) { return W->objectName() == "TPackageComponentsDialog"; }, [&](QWidget* D) {
      componentsTitle = XWindowName(D);
      if (auto* components = D->findChild<QListWidget*>("ComponentLB"))
        for (int i = 0; i < components->count(); ++i) listed << components->item(i)->text();
      Shot("package_components");
      ClickButton(D, "OK");
    });
    Click(buttons[1], buttons[1]->rect().center());
    EXPECT_EQ(componentsTitle, "Components");
    ASSERT_EQ(listed.size(), 1) << listed.join("|").toStdString();
    EXPECT_TRUE(listed.front().startsWith("TPkgWidget")) << listed.front().toStdString();

    WhenModal(IsMessageBox, [&](QWidget* Box) {
      warningTitle = BoxTitle(Box);
      Shot("package_remove_warning");
      ClickBoxButton(Box, QMessageBox::Yes);
    });
    Click(buttons[0], buttons[0]->rect().center());
    EXPECT_EQ(warningTitle, "Warning - Preferences");
    EXPECT_TRUE(SpinUntil([&] { return list->count() == 1; }, 20000)) << "Yes did not remove the package";

    // Monochrome with a page shadow asks first.
    ASSERT_TRUE(page("Printing"));
    auto* mono = form->Control<QCheckBox>("MonochromeCKB");
    ASSERT_FALSE(mono->isChecked());
    ASSERT_NE(form->Control<QSpinBox>("ShadowDepthEdit")->value(), 0);
    WhenModal(IsMessageBox, [&](QWidget* Box) {
      confirmTitle = BoxTitle(Box);
      Shot("monochrome_confirm");
      ClickBoxButton(Box, QMessageBox::No);
    });
    Click(mono, QPoint(8, mono->height() / 2));
    EXPECT_EQ(confirmTitle, "Confirm - Preferences");
    EXPECT_TRUE(SpinUntil([&] { return !mono->isChecked(); }, 20000)) << "No left monochrome ticked";
    ClickButton(form, "Cancel");
  });
  RunHelper({"windowactivate", "--sync", QString::number(main.winId())});
  RunHelper({"key", "--clearmodifiers", "alt+e", "e"});
  EXPECT_TRUE(shown) << "Alt+E, E did not open the preferences";
}

// Whether a name in the picture of the rows reaches the split: its ink runs
// up to the column before the line.
int NamesCut(const QImage& Rows, int RowCount, int Split, QRgb Background) {
  int cut = 0;
  for (int i = 0; i < RowCount; ++i) {
    int right = 0;
    for (int y = 16 * i + 2; y < 16 * i + 13; ++y)
      for (int x = 2; x < Split; ++x)
        if ((Rows.pixel(x, y) & 0xFFFFFF) != (Background & 0xFFFFFF)) right = std::max(right, x);
    cut += right >= Split - 2;
  }
  return cut;
}

// The rows of a page show names wider than the first split; the split
// dragged with the mouse shows them whole (the program started again keeps
// it: below).
TEST_F(DesignerX11, TheNameColumnDraggedWiderShowsTheNamesWhole) {
  auto showPage = [&]() -> TZefaPropertyInspector* {
    EXPECT_NE(Canvas(), nullptr);
    TZefaComponent* page = Pm().ActiveReport ? Pm().ActiveReport->Child(0) : nullptr;
    if (!page) return nullptr;
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(page);
    TPropertyPanelForm* form = ExistingPropertyPanelForm();
    if (!form) return nullptr;
    TZefaPropertyInspector* inspector = &form->Inspector();
    if (!SpinUntil([&] { return inspector->isVisible() && form->Rows().RowCount() > 10; }, 20000)) return nullptr;
    RunHelper({"windowactivate", "--sync", QString::number(inspector->window()->winId())});
    Settled(inspector);
    return inspector;
  };
  ShowDesigner();
  TZefaPropertyInspector* inspector = showPage();
  ASSERT_NE(inspector, nullptr);
  TZefaPropertyRows& rows = ExistingPropertyPanelForm()->Rows();
  const QRgb background = inspector->palette().color(QPalette::Button).rgb();
  const QRgb line = inspector->palette().color(QPalette::Dark).rgb();
  int widest = 0;
  for (int i = 0; i < rows.RowCount(); ++i)
    widest = std::max(widest, QFontMetrics(inspector->font()).horizontalAdvance(QString::fromStdString(rows.Editor(i)->GetName())));
  const int first = inspector->SplitPos();
  ASSERT_EQ(first, 75);
  ASSERT_GT(widest + 6, first) << "no name is wider than the first split";
  // Only the rows above the current one (its frame and edit differ).
  const int plain = rows.CurrentRow();
  ASSERT_GT(plain, 3);
  EXPECT_GT(NamesCut(Settled(inspector), plain, first, background), 0) << "no name is cut on the screen to begin with";

  // The split dragged with the mouse to a little beyond the widest name.
  const int wanted = widest + 6 + 12;
  ASSERT_LT(wanted, inspector->width() - 20) << "the panel is too narrow for the names";
  const QPoint from = inspector->mapToGlobal(QPoint(first, 8));
  const QPoint to = inspector->mapToGlobal(QPoint(wanted, 8));
  QStringList drag = MoveTo(from) << "mousedown" << "1";
  for (int step = 1; step <= 8; ++step)
    drag << "mousemove" << "--sync" << QString::number(from.x() + (to.x() - from.x()) * step / 8)
         << QString::number(from.y()) << "sleep" << "0.05";
  drag << "mouseup" << "1";
  RunHelper(drag);
  EXPECT_TRUE(SpinUntil([&] { return inspector->SplitPos() == wanted; }, 20000)) << inspector->SplitPos();
  const QImage shown = Settled(inspector);
  Shot("name_column_dragged");
  int lineRows = 0;
  for (int y = 0; y < 16 * plain; ++y) lineRows += (shown.pixel(wanted, y) & 0xFFFFFF) == (line & 0xFFFFFF);
  EXPECT_GT(lineRows, 16 * plain * 3 / 4) << "the split line is not where it was dragged to";
  EXPECT_EQ(NamesCut(shown, plain, wanted, background), 0) << "a name is still cut";
}

// What Program prints on its standard output.
QString OutputOf(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The client area on the screen of the first visible window named as Name
// matches; empty while there is none.
QRect XWindowArea(const QString& Name) {
  const QString id = zefa::testing::XdotoolOutput({"search", "--onlyvisible", "--name", Name}).section('\n', 0, 0);
  if (id.isEmpty()) return {};
  const QString info = OutputOf("xwininfo", {"-id", id});
  auto number = [&](const char* Label) {
    const int at = info.indexOf(Label);
    return at < 0 ? -1 : info.mid(at + static_cast<int>(strlen(Label))).trimmed().section('\n', 0, 0).toInt();
  };
  return QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:"));
}

// The split of the property rows in a picture of the panel's window: the
// leftmost column with a long upright line of the split's colour; -1 when
// there is none. Row gives the middle of that line.
int SplitColumn(const QImage& Panel, QRgb Line, int* Row = nullptr) {
  for (int x = 20; x < Panel.width() - 20; ++x) {
    int run = 0;
    for (int y = 0; y < Panel.height(); ++y) {
      run = (Panel.pixel(x, y) & 0xFFFFFF) == (Line & 0xFFFFFF) ? run + 1 : 0;
      if (run >= 80) {
        if (Row) *Row = y - run / 2;
        return x;
      }
    }
  }
  return -1;
}

// The designer program itself, started, closed and started again: the name
// column dragged wider keeps its width on the screen.
TEST(DesignerProgramX11, TheNameColumnKeepsItsWidthOverARestartOfTheProgram) {
  zefa::testing::TTestWindowManager wm;
  if (!wm.Running()) GTEST_SKIP() << "no window manager (openbox) to place the program's windows";
  char tmpl[] = "/tmp/zf-x11-program-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const QString dir = tmpl;
  QDir().mkpath(dir + "/config/zefa4");
  QDir().mkpath(dir + "/runtime");
  QFile::setPermissions(dir + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString ini = dir + "/config/zefa4/settings.ini";
  {
    // A main window with room beside it: the tool windows float there.
    QFile seed(ini);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("[Software\\Tolvane Designs\\Zefa4\\Editor]\nLeft=0\nTop=0\nWidth=760\nHeight=560\n");
  }
  const QString project = dir + "/sample.zef";
  ASSERT_TRUE(QFile::copy(QString(ZF_SOURCE_DIR) + "/examples/sample/sample_report.zef", project));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", dir + "/config");
  env.insert("XDG_RUNTIME_DIR", dir + "/runtime");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  const QRgb line = QApplication::palette().color(QPalette::Dark).rgb();

  // Started: the panel's rows with their split, once the window is still.
  auto start = [&](QProcess& Program, QRect& Panel, int& Split, int& Row) {
    Program.setProcessEnvironment(env);
    Program.start(ZF_DESIGNER_PROGRAM, {project});
    if (!Program.waitForStarted(60000)) return false;
    QImage last;
    return SpinUntil([&] {
      Panel = XWindowArea("^Property Panel$");
      if (Panel.isEmpty()) return false;
      QTest::qWait(200);
      QImage now = OnScreen(Panel);
      const bool still = now == last;
      last = std::move(now);
      return still && (Split = SplitColumn(last, line, &Row)) >= 0;
    });
  };
  auto quit = [&](QProcess& Program) {
    const QString main = zefa::testing::XdotoolOutput({"search", "--onlyvisible", "--name", "^Zefa.* - "}).section('\n', 0, 0);
    RunHelper({"windowactivate", "--sync", main});
    Keys("alt+x");
    return Program.waitForFinished(60000) && Program.exitCode() == 0;
  };
  auto stored = [&] {
    platform::SettingsStore store(ini.toStdString());
    return store.ReadString("\\Software\\Tolvane Designs\\Zefa4\\Editor\\", "PropertyWidth").value_or("");
  };

  QProcess first;
  QRect panel;
  int split = -1, row = 0;
  ASSERT_TRUE(start(first, panel, split, row)) << "no property rows on the screen";
  Shot("program_first_start");
  const int wanted = split + 50;
  const QPoint from = panel.topLeft() + QPoint(split, row);
  QStringList drag = MoveTo(from) << "mousedown" << "1";
  for (int step = 1; step <= 8; ++step)
    drag << "mousemove" << "--sync" << QString::number(from.x() + 50 * step / 8) << QString::number(from.y()) << "sleep"
         << "0.05";
  drag << "mouseup" << "1";
  RunHelper(drag);
  EXPECT_TRUE(SpinUntil([&] { return SplitColumn(OnScreen(panel), line) == wanted; }, 20000))
      << "the split is at " << SplitColumn(OnScreen(panel), line) << ", not " << wanted;
  Shot("program_dragged");
  ASSERT_TRUE(quit(first)) << "Alt+X did not end the program";
  EXPECT_EQ(stored(), std::to_string(75 + 50));

  QProcess second;
  int again = -1;
  ASSERT_TRUE(start(second, panel, again, row)) << "no property rows after the restart";
  Shot("program_restarted");
  EXPECT_EQ(again, wanted) << "the split came back elsewhere";
  EXPECT_TRUE(quit(second));
  QDir(dir).removeRecursively();
}

// Whether the picture's dark pixels (its bars and label) show unscaled and
// whole somewhere on the screen's Shown, and its see-through pixels do not.
bool ShownWhole(const QImage& Shown, const QImage& Picture) {
  const QImage pic = Picture.convertToFormat(QImage::Format_ARGB32);
  auto dark = [](QRgb C) { return qGray(C) < 64; };
  for (int oy = 0; oy + pic.height() <= Shown.height(); ++oy)
    for (int ox = 0; ox + pic.width() <= Shown.width(); ++ox) {
      bool same = true;
      for (int y = 0; same && y < pic.height(); ++y)
        for (int x = 0; same && x < pic.width(); ++x) {
          const QRgb p = pic.pixel(x, y);
          if (qAlpha(p) == 0)
            same = !dark(Shown.pixel(ox + x, oy + y));
          else if (dark(p))
            same = dark(Shown.pixel(ox + x, oy + y));
        }
      if (same) return true;
    }
  return false;
}

// The Bar Code palette's buttons show their pictures at their own size and
// whole: the labels under the bars as sharp as they were drawn.
TEST_F(DesignerX11, TheBarCodeButtonsShowTheirPicturesWhole) {
  TMainForm& main = ShowDesigner();
  ASSERT_NE(Canvas(), nullptr);
  std::vector<TZefaDesignButton*> buttons;
  for (QWidget* w : main.findChildren<QWidget*>())
    if (auto* b = dynamic_cast<TZefaDesignButton*>(w); b && b->ZefaName.find("BarCode") != std::string::npos)
      buttons.push_back(b);
  ASSERT_EQ(buttons.size(), 6u);
  QToolBar* bar = nullptr;
  for (QWidget* w = buttons.front(); w && !bar; w = w->parentWidget()) bar = qobject_cast<QToolBar*>(w);
  ASSERT_NE(bar, nullptr);
  ShowBar(bar);
  Settled(bar);
  Shot("bar_code_palette");
  for (TZefaDesignButton* b : buttons) {
    EXPECT_EQ(b->iconSize(), QSize(24, 24)) << b->ZefaName;
    const QImage picture = b->icon().pixmap(QSize(24, 24)).toImage();
    ASSERT_EQ(picture.size(), QSize(24, 24)) << b->ZefaName;
    EXPECT_TRUE(ShownWhole(OnScreen(b), picture)) << b->ZefaName;
  }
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
