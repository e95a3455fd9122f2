// The designer put together by its start-up table: the page designer's tab
// and the property panel's tool window in the main window, the shortcut
// table behind the window's keys, an opened page on the page designer.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QComboBox>
#include <QtGui/QScreen>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTabBar>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/designer_parts.h"
#include "designer/core/designer_settings.h"
#include "designer/core/editor_registries.h"
#include "designer/core/main_form.h"
#include "designer/core/palette_tabs.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/translation_table.h"
#include "designer/inspector/preferences_form.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/inspector/shortcuts.h"
#include "designer/pages/page_designer_form.h"
#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "designer/tools/style_toolbars/fill_toolbar.h"
#include "designer/tools/style_toolbars/font_toolbar.h"
#include "designer/tools/style_toolbars/line_toolbar.h"
#include "designer/pages/property_panel.h"
#include "platform/help_service.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/window_manager.h"

namespace zefa::designer {
namespace {

struct Recording : platform::UiServices {
  std::vector<std::string>* Out;
  explicit Recording(std::vector<std::string>* o) : Out(o) {}
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Out->push_back(Text);
    return Default;
  }
};

class DesignerUnitsTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousServices;
  std::vector<std::string> messages;

  void SetUp() override {
    char tmpl[] = "/tmp/zf-units-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previousStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    previousServices = platform::InstallServices(std::make_unique<Recording>(&messages));
  }
  void TearDown() override {
    DesignerFreeImpl();
    ZefaFreeImpl();
    platform::InstallServices(std::move(previousServices));
    platform::InstallSettingsStore(std::move(previousStore));
    std::filesystem::remove_all(dir);
  }
  void ShortCut(const std::string& Name, const std::string& Value) {
    platform::Settings().WriteString(kShortCutsKey, "Zefa@" + Name, Value);
  }
  TMainForm& MakeDesigner() {
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(0, nullptr, nullptr);
    return *Library().MainForm;
  }
  TZefaProjectManager& Pm() { return *Library().Project; }
  // A new report's page, open on its page designer tab.
  TZefaPage* NewPage() {
    auto* page = dynamic_cast<TZefaPage*>(Pm().NewReport()->Child(0));
    if (page && !page->TabSheet) OpenProjectItem(page, true);
    return page;
  }
  // A text named Text1 in Parent, owned by the page.
  static TZefaText* AddText1(TZefaPage* Page, TZefaComponent* Parent) {
    auto* text = Create<TZefaText>(Page);
    text->SetParent(Parent);
    text->SetName("Text1");
    return text;
  }
};

}  // namespace

TEST_F(DesignerUnitsTest, ThePageDesignerAndThePropertyPanelJoinTheMainWindowInBothCycles) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    TMainForm& form = MakeDesigner();
    ASSERT_GE(form.DesignerControl()->count(), 1);
    EXPECT_EQ(form.DesignerControl()->tabText(0), "Page Designer");
    auto* panel = form.findChild<QDockWidget*>("TPropertyPanelToolWindow");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Property Panel");
    EXPECT_NE(panel->findChild<QWidget*>("PropertyScrollBoxBase"), nullptr);
    EXPECT_EQ(form.FindAction("UndoDeleteMI")->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(DesignerShortCuts().Entries.size(), form.ShortCuts().size());
    DesignerFreeImpl();
    ZefaFreeImpl();
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DesignerUnitsTest, AnOpenedPageGetsItsTabAndSelectionOnThePageDesigner) {
  TMainForm& form = MakeDesigner();
  TZefaReport* report = Pm().NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(PageDesignerTabs, nullptr);
  if (!page->TabSheet) OpenProjectItem(page, true);
  ASSERT_NE(page->TabSheet, nullptr);
  EXPECT_GE(PageDesignerTabs->indexOf(static_cast<QWidget*>(page->TabSheet)), 0);
  EXPECT_EQ(form.PageTabs()->count(), 0);  // the core's stand-in stays unused
  // The page fills the designer's tab and its tab follows its name.
  auto* panel = PageDesignerForm().PagePanel;
  EXPECT_NE(panel->parentWidget()->layout(), nullptr);
  page->SetName("Renamed");
  EXPECT_EQ(PageDesignerTabs->tabText(PageDesignerTabs->indexOf(static_cast<QWidget*>(page->TabSheet))), "Renamed");
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");
  DesignerParts().SelectOnly(text);
  EXPECT_EQ(PropertyPanel().Selection(0), text);
  EXPECT_EQ(DesignerParts().FirstSelected(), text);
  // The panel's header follows the selection.
  ASSERT_NE(ExistingPropertyPanelForm(), nullptr);
  EXPECT_EQ(ExistingPropertyPanelForm()->PropertyTypePanel->text().toStdString(), "Text1: Text component");
  // Freed from elsewhere (a script, the tree): the selection lets go of it.
  text->free();
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
  auto* second = Create<TZefaText>(page);
  second->SetParent(page);
  second->SetName("Text2");
  DesignerParts().SelectOnly(second);
  OpenProjectItem(page, false);
  EXPECT_EQ(page->TabSheet, nullptr);
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
}

TEST_F(DesignerUnitsTest, EscapeOnThePageSelectsTheParentAndKeepsAPage) {
  TMainForm& form = MakeDesigner();
  TZefaPage* page = NewPage();
  auto* section = Create<TZefaSection>(page);
  section->SetParent(page);
  section->SetName("Section1");
  auto* text = AddText1(page, section);
  form.show();
  QApplication::setActiveWindow(&form);
  static_cast<QWidget*>(page->TabSheet)->setFocus();
  QApplication::processEvents();
  if (!DesignerParts().PageTabsFocused()) GTEST_SKIP() << "no focus under this platform";
  DesignerParts().SelectOnly(text);
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(PropertyPanel().Selection(0), section);
  DesignerParts().SelectOnly(page);
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(PropertyPanel().Selection(0), page);
  // Typing on the page starts an edit of the current property.
  DesignerParts().SelectOnly(text);
  QLineEdit* edit = DesignerParts().ValueEdit();
  ASSERT_NE(edit, nullptr);
  if (edit->isVisible()) {
    EXPECT_FALSE(form.FormKeyPress("Z"));
    EXPECT_EQ(edit->text(), "Z");
    edit->clear();
    static_cast<QWidget*>(page->TabSheet)->setFocus();
    QApplication::processEvents();
  }
  // Ctrl+Right nudges the selection by the tap distance.
  DesignerParts().SelectOnly(text);
  const double left = text->GetLeft();
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_Right, Qt::ControlModifier));
  EXPECT_GT(text->GetLeft(), left);
  form.close();
}

namespace {
std::vector<std::string> verbs;
class TTextVerbs : public TZefaComponentEditor {
  ZF_CLASS(TTextVerbs)
 public:
  TTextVerbs() = default;
  void AddItems(const TAddProc& Add) override {
    Add("Edit Text...", 1, 0);
    Add("More", 2, 0);
    Add("Deeper", 3, 2);
  }
  void ItemClick(int Tag) override { verbs.push_back(Component->Name() + " " + std::to_string(Tag)); }
};
ZF_DEFINE_CLASS(TTextVerbs, TZefaComponentEditor, "designerunitstest")
}  // namespace

TEST_F(DesignerUnitsTest, TheCanvasPopupBringsTheSelectedComponentsVerbs) {
  TMainForm& form = MakeDesigner();
  DoRegisterZefaComponentEditor(TZefaText::StaticClass(), TTextVerbs::StaticClass());
  TZefaReport* report = Pm().NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");
  DesignerParts().SelectOnly(text);
  const TPoint at{10, 10};
  ASSERT_NE(PageDesignerEventHandler, nullptr);
  PageDesignerEventHandler->ShowControlPopup(&at);
  QMenu* popup = form.ControlPopup();
  popup->close();
  // Two top-level verbs and their separator; the third nests under "More".
  EXPECT_EQ(form.VerbCount(), 3);
  ASSERT_GE(popup->actions().size(), 3);
  EXPECT_EQ(popup->actions()[0]->text(), "Edit Text...");
  ASSERT_NE(popup->actions()[1]->menu(), nullptr);
  popup->actions()[1]->menu()->actions()[0]->trigger();
  popup->actions()[0]->trigger();  // the editor went with the first click
  EXPECT_EQ(verbs, std::vector<std::string>{"Text1 3"});
  // A second popup replaces the verbs; two selected bring none.
  auto* other = Create<TZefaText>(page);
  other->SetParent(page);
  other->SetName("Text2");
  PropertyPanel().Select(other);
  ASSERT_EQ(DesignerParts().SelectionCount(), 2);
  form.ShowControlPopup(QPoint(5, 5), false);
  EXPECT_EQ(form.VerbCount(), 0);
  ASSERT_NE(popup->actions()[0]->menu(), nullptr);  // the Align submenu leads again
  EXPECT_EQ(popup->actions()[0]->text(), "&Align");
}

TEST_F(DesignerUnitsTest, ThePanelsSplitAndSwitchesAreSavedAtClose) {
  TMainForm& form = MakeDesigner();
  TPropertyPanelForm* panel = ExistingPropertyPanelForm();
  ASSERT_NE(panel, nullptr);
  form.show();
  panel->Inspector().SetSplitPos(90);
  panel->HighlightChangesMI->setChecked(false);
  form.close();
  const std::string editor = "\\Software\\Tolvane Designs\\Zefa4\\Editor\\";
  EXPECT_EQ(platform::Settings().ReadString(editor, "PropertyWidth").value_or(""), "90");
  EXPECT_EQ(platform::Settings().ReadString(editor, "ShowChangedProps").value_or(""), "0");
}

// However narrow the window, every tab of the palette shows its whole name,
// in tab order, row after row, and a click on any of them opens its page.
TEST_F(DesignerUnitsTest, ThePaletteTabsWrapSoThatEveryNameShows) {
  TMainForm& form = MakeDesigner();
  TPaletteTabRows* rows = form.PaletteTabs();
  // Not shown yet, its width is not its own: it asks for one row, and the
  // window is not made taller for rows it will not have.
  EXPECT_EQ(rows->sizeHint().height(), rows->heightForWidth(0));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTabWidget* palette = form.Palette();
  ASSERT_EQ(palette->count(), 12);
  EXPECT_FALSE(palette->tabBar()->isVisible());
  for (const int width : {1600, 819, 640, 420}) {
    SCOPED_TRACE(width);
    form.resize(width, 600);
    QApplication::processEvents();
    QApplication::processEvents();
    const std::vector<QRect> rects = rows->TabRects();
    ASSERT_EQ(rects.size(), 12u);
    // The widget is as tall as its rows: none is cut off below.
    EXPECT_EQ(rows->height(), rows->heightForWidth(rows->width()));
    for (size_t i = 0; i < rects.size(); ++i) {
      const QString text = palette->tabText(static_cast<int>(i));
      EXPECT_TRUE(rows->rect().contains(rects[i])) << text.toStdString();
      EXPECT_GT(rects[i].width(), rows->fontMetrics().horizontalAdvance(text)) << text.toStdString();
      if (i > 0) {
        const QRect& before = rects[i - 1];
        EXPECT_TRUE(before.top() < rects[i].top() || (before.top() == rects[i].top() && before.right() < rects[i].left()))
            << text.toStdString();
      }
    }
    // The page under the tabs keeps the room its toolbar needs.
    EXPECT_GE(palette->currentWidget()->height(), form.PaletteBars()[0]->sizeHint().height());
    QTest::mouseClick(rows, Qt::LeftButton, {}, rects.back().center());
    EXPECT_EQ(palette->currentIndex(), 11);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rects[1].center());
    EXPECT_EQ(palette->currentIndex(), 1);
  }
  // Wide, one row; narrow, several.
  form.resize(1600, 600);
  QApplication::processEvents();
  EXPECT_EQ(rows->Rows(), 1);
  form.resize(640, 600);
  QApplication::processEvents();
  EXPECT_GE(rows->Rows(), 2);
  // Each name is painted, whichever tab is current: the current tab at the
  // start of a row, a row with a tab under it, the last row.
  for (const int current : {0, 1, 11}) {
    SCOPED_TRACE(current);
    palette->setCurrentIndex(current);
    QApplication::processEvents();
    const QImage shown = rows->grab().toImage();
    const std::vector<QRect> rects = rows->TabRects();
    for (size_t i = 0; i < rects.size(); ++i) {
      int ink = 0;
      for (int y = rects[i].top(); y <= rects[i].bottom(); ++y)
        for (int x = rects[i].left(); x <= rects[i].right(); ++x) ink += qGray(shown.pixel(x, y)) < 100;
      EXPECT_GT(ink, 10) << palette->tabText(static_cast<int>(i)).toStdString() << " shows no name";
    }
  }
  form.close();
}

// Freed while the property panel's value edit has the focus and holds a
// value typed but not entered, with the panel docked and floating: nothing
// is made again during the teardown and every widget of the designer goes
// (a widget left behind is no leak to the leak checker while the
// application lives).
TEST_F(DesignerUnitsTest, FreedWhileTheValueEditHasTheFocusLeavesNoWidgetBehind) {
  for (const bool floating : {false, true}) {
    SCOPED_TRACE(floating);
    const QWidgetList before = QApplication::allWidgets();
    TMainForm& form = MakeDesigner();
    TZefaPage* page = NewPage();
    auto* text = AddText1(page, page);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* panel = form.findChild<QDockWidget*>("TPropertyPanelToolWindow");
    ASSERT_NE(panel, nullptr);
    panel->setFloating(floating);
    QApplication::setActiveWindow(floating ? static_cast<QWidget*>(panel) : &form);
    DesignerParts().SelectOnly(text);
    QLineEdit* edit = DesignerParts().ValueEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QApplication::processEvents();
    if (!edit->hasFocus()) GTEST_SKIP() << "no focus under this platform";
    QTest::keyClicks(edit, "Changed");
    DesignerFreeImpl();
    ZefaFreeImpl();
    FreeSourceEditorForm();
    QApplication::processEvents();
    std::vector<std::string> left;
    for (QWidget* w : QApplication::allWidgets())
      if (!before.contains(w)) left.push_back(w->metaObject()->className() + (" " + w->objectName().toStdString()));
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first: " << left.front();
  }
}

// The style toolbars' forms go before the main window when the designer is
// freed; a change noticed after that (a value committed as the window goes)
// makes none of them again, to be left behind.
TEST_F(DesignerUnitsTest, AChangeNoticedAfterTheToolbarFormsWentMakesNoneAgain) {
  MakeDesigner();
  auto styleForms = [] {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
      n += dynamic_cast<TFontEditorForm*>(w) || dynamic_cast<TFillEditorForm*>(w) ||
           dynamic_cast<TLineEditorForm*>(w) || dynamic_cast<TColorToolbarForm*>(w);
    return n;
  };
  EXPECT_EQ(styleForms(), 4);
  while (!Library().Forms.empty()) Library().Forms.pop_back();
  EXPECT_EQ(styleForms(), 0);
  PropertyPanel().Modified(false);
  EXPECT_EQ(styleForms(), 0);
}

TEST_F(DesignerUnitsTest, TwoStrokeShortCutsRunThroughTheWindowsKeys) {
  ShortCut("Select Project", "16459;66");
  ShortCut("Undo Delete", "16459;66");
  TMainForm& form = MakeDesigner();
  EXPECT_TRUE(form.FindAction("UndoDeleteMI")->shortcut().isEmpty());
  form.FindAction("SelectProjectAI")->setEnabled(false);
  PropertyPanel().ClearSelection();
  // Undo Delete comes first in the table: Ctrl+K, B runs it (nothing to
  // undo), and nothing else.
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_K, Qt::ControlModifier));
  EXPECT_FALSE(form.FormKeyDown(Qt::Key_Control, Qt::ControlModifier));
  EXPECT_TRUE(form.FormKeyDown(Qt::Key_B, Qt::ControlModifier));
  EXPECT_FALSE(form.FormKeyPress("b"));
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
  DesignerFreeImpl();
  ZefaFreeImpl();
  platform::Settings().DeleteValue(kShortCutsKey, "Zefa@Undo Delete");
  TMainForm& again = MakeDesigner();
  again.FindAction("SelectProjectAI")->setEnabled(false);
  EXPECT_TRUE(again.FormKeyDown(Qt::Key_K, Qt::ControlModifier));
  EXPECT_TRUE(again.FormKeyDown(Qt::Key_B, Qt::NoModifier));
  // A disabled action runs all the same.
  EXPECT_EQ(PropertyPanel().Selection(0), &Pm());
  // After the first stroke another key is matched on its own; nothing
  // matching clears the pending stroke.
  EXPECT_TRUE(again.FormKeyDown(Qt::Key_K, Qt::ControlModifier));
  EXPECT_FALSE(again.FormKeyDown(Qt::Key_Q, Qt::NoModifier));
  EXPECT_FALSE(DesignerParts().ShortCutPending());
}

TEST_F(DesignerUnitsTest, ChangedShortCutsAreSavedAndComeBackDefaultsLeaveNoValue) {
  auto undo = [] {
    for (const auto& e : DesignerShortCuts().Entries)
      if (e->ValueName == "Zefa@Undo Delete") return e.get();
    return static_cast<TZefaShortCut*>(nullptr);
  };
  MakeDesigner();
  ASSERT_NE(undo(), nullptr);
  undo()->First = scCtrl | 0x75;
  ShortCutsChanged = true;
  SaveEnvironmentSettings();
  EXPECT_EQ(platform::Settings().ReadString(kShortCutsKey, "Zefa@Undo Delete").value_or(""), "16501");
  DesignerFreeImpl();
  ZefaFreeImpl();
  TMainForm& again = MakeDesigner();
  ASSERT_NE(undo(), nullptr);
  EXPECT_EQ(undo()->First, scCtrl | 0x75);
  EXPECT_EQ(again.FindAction("UndoDeleteMI")->shortcut(), QKeySequence("Ctrl+F6"));
  undo()->First = undo()->DefaultFirst;
  ShortCutsChanged = true;
  SaveEnvironmentSettings();
  EXPECT_FALSE(platform::Settings().ValueExists(kShortCutsKey, "Zefa@Undo Delete"));
}

}  // namespace zefa::designer

namespace zefa::designer {

// Pictures for a person to look at (run under xvfb-run with
// QT_QPA_PLATFORM=xcb and ZF_SCREENSHOT_DIR set): the designer with a page,
// the property panel docked left, and every page of the preferences.
TEST_F(DesignerUnitsTest, ScreenshotsWhenAsked) {
  const char* out = std::getenv("ZF_SCREENSHOT_DIR");
  if (!out || !*out) GTEST_SKIP() << "ZF_SCREENSHOT_DIR is not set";
  zefa::testing::TTestWindowManager wm;
  {
    // A first start: the palette as it comes, on its own.
    TMainForm& first = MakeDesigner();
    first.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&first));
    QTest::qWait(300);
    first.grab().save(QString(out) + "/designer_first_start.png");
    DesignerFreeImpl();
    ZefaFreeImpl();
  }
  platform::Settings().WriteString(kToolWindowsKey, "LeftPanels", "TPropertyPanelToolWindow");
  TMainForm& form = MakeDesigner();
  form.resize(1000, 700);
  TZefaPage* page = NewPage();
  auto* text = AddText1(page, page);
  text->SetLeft(1);
  text->SetTop(1);
  text->SetWidth(2);
  text->SetHeight(0.3);
  form.show();
  DesignerParts().SelectOnly(text);
  QTest::qWait(300);
  form.grab().save(QString(out) + "/designer_main.png");
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).save(QString(out) + "/designer_screen.png");
  for (int i = 0; i < form.Palette()->count(); ++i) {
    form.Palette()->setCurrentIndex(i);
    QTest::qWait(100);
    const QString name = form.Palette()->tabText(i).remove('&').replace(' ', '_');
    form.grab().save(QString(out) + QString::asprintf("/designer_tab_%02d_", i) + name + ".png");
  }
  {
    TPreferencesForm prefs(&form);
    prefs.show();
    for (int i = 0; i < prefs.PreferencesPC->count(); ++i) {
      prefs.lboxNav->setCurrentRow(i);
      QTest::qWait(100);
      prefs.grab().save(QString(out) + "/preferences_" + QString::number(i) + ".png");
    }
    prefs.reject();
  }
  form.close();
}

// Every command a person meets in the palette's toolbars and in the menus
// shows a finished picture: from the icon theme, or ours with a picture for
// pixel ratio 2, never blank. The lists of files, toolbars and tool windows
// (Reopen, Toolbars, Tool Windows) show names and check marks instead, and
// the items plug-ins add to the Tools menu come without a picture.
TEST_F(DesignerUnitsTest, EveryCommandOfTheToolbarsAndMenusHasAPicture) {
  TMainForm& form = MakeDesigner();
  auto finished = [](const QIcon& Icon) {
    if (Icon.isNull()) return false;
    if (Icon.name().isEmpty() && !Icon.availableSizes().contains(QSize(48, 48))) return false;
    const QImage image = Icon.pixmap(QSize(24, 24), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() < 48) return false;
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    return drawn > image.width() * image.height() / 30;
  };
  int buttons = 0;
  for (int i = 0; i < form.Palette()->count(); ++i)
    for (QToolButton* b : form.Palette()->widget(i)->findChildren<QToolButton*>()) {
      if (!b->defaultAction() || b->arrowType() != Qt::NoArrow) continue;
      ++buttons;
      EXPECT_TRUE(finished(b->defaultAction()->icon()))
          << form.Palette()->tabText(i).toStdString() << ": " << b->defaultAction()->objectName().toStdString();
    }
  EXPECT_GT(buttons, 40);
  const QStringList lists = {"ReopenMenu", "ToolbarsMenu", "ToolWindowsMenu"};
  int items = 0;
  std::function<void(QMenu*)> walk = [&](QMenu* Menu) {
    for (QAction* a : Menu->actions()) {
      if (a->isSeparator() || !a->isVisible() || a->property("EditorReg").isValid()) continue;
      ++items;
      EXPECT_TRUE(finished(a->icon())) << Menu->title().toStdString() << ": " << a->objectName().toStdString() << " "
                                       << a->text().toStdString();
      if (a->menu() && !lists.contains(a->menu()->objectName())) walk(a->menu());
    }
  };
  for (QAction* top : form.menuBar()->actions())
    if (top->menu()) walk(top->menu());
  // The Project and Zoom menus, which a host merges into its menu bar.
  int merged = 0;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && (menu->objectName() == "Project1" || menu->objectName() == "menuZoom")) {
      ++merged;
      walk(menu);
    }
  EXPECT_EQ(merged, 2);
  EXPECT_GT(items, 25);
}

// Help > Designer opens the topic of the moment, as F1 does: the main screen
// without a selection, else the first selected component's class.
TEST_F(DesignerUnitsTest, HelpDesignerOpensTheTopicOfTheMoment) {
  struct RecordingHelp : platform::HelpService {
    std::vector<std::string>* Out;
    explicit RecordingHelp(std::vector<std::string>* o) : Out(o) {}
    void ShowTopic(const std::string&, const std::string& Topic) override { Out->push_back(Topic); }
  };
  std::vector<std::string> topics;
  auto saved = platform::InstallHelpService(std::make_unique<RecordingHelp>(&topics));
  TMainForm& form = MakeDesigner();
  TZefaPage* page = NewPage();
  auto* text = AddText1(page, page);
  form.show();
  QAction* designer = form.FindAction("DesignerMI");
  ASSERT_NE(designer, nullptr);
  PropertyPanel().ClearSelection();
  designer->trigger();
  DesignerParts().SelectOnly(text);
  designer->trigger();
  platform::InstallHelpService(std::move(saved));
  PropertyPanel().ClearSelection();
  EXPECT_EQ(topics, (std::vector<std::string>{"Main_Screen", "Class_TZefaText"}));
}

// A language file beside the program is offered in the preferences; chosen,
// it translates the menus from the next start on. Damaged, the next start
// keeps the built-in texts and says why.
TEST_F(DesignerUnitsTest, ALanguageFileBesideTheProgramTakesEffectAtTheNextStart) {
  const std::filesystem::path folder = std::filesystem::path(platform::ExecutablePath()).parent_path();
  auto put = [&](const char* Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream(folder / Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  };
  auto cleanUp = [&] {
    std::filesystem::remove(folder / "BASE.ZLF");
    std::filesystem::remove(folder / "test_german.zlf");
    ClearTranslations();
    TransHook = &DefaultTrans;
    Library().LanguageChosen = false;
    ForgetLanguageList();
  };
  cleanUp();
  struct TCleanUp {
    std::function<void()> Run;
    ~TCleanUp() { Run(); }
  } atEnd{cleanUp};
  const std::vector<TLanguageEntry> entries{{"&Edit", "&Bearbeiten"}, {"&Help", "&Hilfe"}, {"&Tools", "E&xtras"}};
  TTransHeader german;
  german.LanguageName = "Deutsch";
  put("BASE.ZLF", CompressLanguageImage(WriteBaseFile(entries, false)));
  put("test_german.zlf", CompressLanguageImage(WriteLanguageFile(entries, german, false)));
  auto titles = [](TMainForm& Form) {
    std::vector<std::string> out;
    for (QAction* a : Form.menuBar()->actions()) out.push_back(a->text().toStdString());
    return out;
  };
  auto has = [](const std::vector<std::string>& List, const std::string& Item) {
    return std::find(List.begin(), List.end(), Item) != List.end();
  };

  TMainForm& form = MakeDesigner();
  {
    TPreferencesForm prefs(&form);
    auto* combo = prefs.findChild<QComboBox*>("LanguageCB");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEnabled());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Base (English)");
    EXPECT_EQ(combo->itemText(1), "Deutsch");
    combo->setCurrentIndex(1);
    prefs.done(QDialog::Accepted);
  }
  EXPECT_EQ(Library().LangFile, "test_german.zlf");
  EXPECT_TRUE(has(titles(form), "&Edit"));  // not before the next start
  DesignerFreeImpl();
  ZefaFreeImpl();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next start: a new process chooses the language again.
  Library().LanguageChosen = false;
  EXPECT_TRUE(has(titles(MakeDesigner()), "&Bearbeiten"));
  EXPECT_TRUE(has(titles(*Library().MainForm), "&Hilfe"));
  DesignerFreeImpl();
  ZefaFreeImpl();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Damaged since: the built-in texts and a message naming the file.
  ClearTranslations();
  TransHook = &DefaultTrans;
  Library().LanguageChosen = false;
  put("test_german.zlf", {'n', 'o', 't', ' ', 'a', ' ', 'l', 'a', 'n', 'g', 'u', 'a', 'g', 'e'});
  messages.clear();
  EXPECT_TRUE(has(titles(MakeDesigner()), "&Edit"));
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("The language file \"test_german.zlf\" could not be loaded"), std::string::npos)
      << messages[0];
}

}  // namespace zefa::designer
