// The zoom toolbar, the designer toolbar and the alignment palette over a
// page canvas of their own (or none), their forms made without a designer.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <vector>

#include "designer/core/designer_settings.h"
#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/toolbars/toolbar_alignment.h"
#include "designer/tools/toolbars/toolbar_designer.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "designer/tools/toolbars/toolbar_zoom.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {
namespace {

using zefa::testing::PageFixture;

// Exercises the zoom, designer and alignment forms by triggering their actions directly, with no
// main window. The forms find their page canvas through the global CurrentDesigner, so a test that
// needs one points it at a PageFixture's canvas and clears it before that fixture goes. Grid,
// ruler and palette settings and the dialog and commit procedures are global as well; tests that
// change them put them back, as later tests in the same process read them.
TEST(ZoomToolbar, ActionsAsTabled) {
  TZoomToolbarForm form;
  struct Row {
    QAction* Action;
    const char* Caption;
    const char* Hint;
    int Image, Tag;
  };
  // A value action carries its percentage as the tag and has no picture, hence image -1.
  // ValueActions holds eight factors, from 25 at index 0 to 800 at index 7.
  for (const Row& r : {Row{form.actnZoomTool, "Zoom Tool", "Zoom Tool", 0, 0},
                       Row{form.actnZoomIn, "Zoom In", "Zoom In", 1, 0},
                       Row{form.actnZoomOut, "Zoom Out", "Zoom Out", 2, 0},
                       Row{form.actnZoomSelected, "Zoom Selected", "Zoom to Selected Objects", 3, 0},
                       Row{form.actnZoomPageWidth, "Page Width", "Zoom to Page Width", 4, 0},
                       Row{form.actnZoomWholePage, "Whole Page", "Zoom to Whole Page", 5, 0},
                       Row{form.ValueActions[0], "25%", "Zoom 25%", -1, 25},
                       Row{form.ValueActions[7], "800%", "Zoom 800%", -1, 800}}) {
    SCOPED_TRACE(r.Caption);
    EXPECT_EQ(r.Action->text().toStdString(), r.Caption);
    EXPECT_EQ(r.Action->toolTip().toStdString(), r.Hint);
    EXPECT_EQ(r.Action->property("ImageIndex").toInt(), r.Image);
    EXPECT_EQ(ActionTag(r.Action), r.Tag);
    EXPECT_EQ(r.Action->property("Category").toString().toStdString(), "Zoom");
  }
  std::vector<int> tags;
  for (QAction* a : form.popuZoom->actions()) tags.push_back(a->property("Tag").toInt());
  // The list's page entries are the page actions (their list tags -1 and -2
  // only name them).
  EXPECT_EQ(tags, (std::vector<int>{25, 50, 75, 100, 150, 200, 400, 800, 0, 0}));
}

TEST(ZoomToolbar, EditTextsAndShownFactors) {
  struct Case {
    const char* Text;
    double Current, Expected;
  };
  // Numbers are held between 10 and 1600: 2000 gives 1600 and 5 gives 10. A text that yields no
  // usable number keeps the current factor, so x at 75 stays 75; 1e400 is beyond the range of a
  // double and counts as such a text.
  for (const Case& c : {Case{"2000", 100, 1600}, Case{"x", 75, 75}, Case{"5", 100, 10}, Case{"37.5", 100, 37.5},
                        Case{"", 150, 150}, Case{"1e400", 100, 100}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_DOUBLE_EQ(ZoomEditValue(c.Text, c.Current), c.Expected);
  }
  // Whole factors are shown without decimals; 37.5 keeps its fraction.
  EXPECT_EQ(ZoomText(400), "400");
  EXPECT_EQ(ZoomText(37.5), "37.5");
  EXPECT_EQ(ZoomText(75), "75");
}

TEST(ZoomToolbar, CommandsActOnTheCanvasAndOnNothingWithout) {
  InstallToolbarSupport();
  TZoomToolbarForm form;
  // The constructor puts the form into this global.
  ASSERT_EQ(ZoomToolbarForm, &form);
  EXPECT_FALSE(form.ZoomEdit->isEnabled());
  EXPECT_EQ(form.ZoomEdit->text().toStdString(), "50");
  {
    // The canvas lives only in this inner block, so the second half can check the same form after
    // its page has gone.
    PageFixture f;
    CurrentDesigner = f.canvas.get();
    form.PageChanged();
    EXPECT_TRUE(form.ZoomEdit->isEnabled());
    EXPECT_TRUE(form.ZoomList->isEnabled());
    EXPECT_EQ(form.ZoomEdit->text().toStdString(), "75");
    form.ValueActions[6]->trigger();  // 400%
    EXPECT_DOUBLE_EQ(f.canvas->ZoomFactor, 400);
    // Copies the canvas's factor back into the edit field.
    form.ZoomChanged();
    EXPECT_EQ(form.ZoomEdit->text().toStdString(), "400");
    form.ZoomEdit->setText("2000");
    // setText does not count as a finished edit in Qt, so leaving the field is called by hand.
    // 2000 is cut to 1600, and the field then shows the factor really used.
    form.ZoomEditExit();
    EXPECT_DOUBLE_EQ(f.canvas->ZoomFactor, 1600);
    EXPECT_EQ(form.ZoomEdit->text().toStdString(), "1600");
    form.actnZoomTool->trigger();
    EXPECT_TRUE(f.canvas->GetZoomTool());
    EXPECT_TRUE(form.actnZoomTool->isChecked());
    form.actnZoomTool->trigger();
    EXPECT_FALSE(form.actnZoomTool->isChecked());
    form.SelectionChanged();
    EXPECT_FALSE(form.actnZoomSelected->isEnabled());
    // Has to happen before the block ends, or the global would point at a destroyed canvas.
    CurrentDesigner = nullptr;
  }
  form.PageChanged();
  EXPECT_FALSE(form.ZoomEdit->isEnabled());
  // Losing the page empties the field, while a new form without a page starts with 50 in it.
  EXPECT_TRUE(form.ZoomEdit->text().isEmpty());
  for (QAction* a : form.findChildren<QAction*>()) a->trigger();  // nothing to act on, nothing fails
  EXPECT_FALSE(form.actnZoomTool->isChecked());
  // The menu: the tool in group 20, the rest in group 125.
  ASSERT_EQ(form.MenuModel.Items.Items.size(), 1u);
  const auto& top = *form.MenuModel.Items.Items[0];
  EXPECT_EQ(top.Caption, "&Zoom");
  EXPECT_EQ(top.GroupIndex, 20);
  ASSERT_EQ(top.Items.size(), 14u);
  EXPECT_EQ(top.Items[0]->GroupIndex, 20);
  EXPECT_EQ(top.Items[13]->Caption, "800%");
  EXPECT_EQ(top.Items[13]->GroupIndex, 125);
}

class DesignerToolbarTest : public ::testing::Test {
 protected:
  // These initialisers read the globals when the test object is made, before its body runs, so
  // TearDown can put the old values back even after a failed check.
  int32_t gridStyle = GridStyle;
  bool rulers = DisplayRulers, snap = SnapToGrid;
  void TearDown() override {
    GridStyle = gridStyle;
    DisplayRulers = rulers;
    SnapToGrid = snap;
  }
  // What the settings file holds now, read afresh.
  std::string Stored(const char* Section, const char* Name) {
    platform::SettingsStore file(platform::Settings().Path());
    // A missing entry reads as a question mark, which matches none of the expected values.
    return file.ReadString(std::string(kSettingsRoot) + Section + "\\", Name).value_or("?");
  }
};

TEST_F(DesignerToolbarTest, EachSwitchStoresEverySettingAtOnce) {
  GridStyle = 2;  // dots: a grid, but not lines
  TDesignerToolbarForm form;
  form.SyncButtons();
  EXPECT_FALSE(form.butnActivateGrid->isChecked());
  // The first trigger goes from 2 to 3, the second from 3 to 0. The button is checked at 0 and
  // unchecked at both 2 and 3.
  form.actnActivateGrid->trigger();
  EXPECT_EQ(GridStyle, 3);
  EXPECT_FALSE(form.butnActivateGrid->isChecked());
  EXPECT_EQ(Stored("Designer", "GridStyle"), "3");
  form.actnActivateGrid->trigger();
  EXPECT_EQ(GridStyle, 0);
  EXPECT_TRUE(form.butnActivateGrid->isChecked());
  EXPECT_EQ(Stored("Designer", "GridStyle"), "0");
  // The starting value depends on the stored settings, so the checks compare with it and not with
  // a fixed state.
  const bool before = DisplayRulers;
  form.actnDisplayRulers->trigger();
  EXPECT_EQ(DisplayRulers, !before);
  EXPECT_EQ(form.butnDisplayRulers->isChecked(), !before);
  EXPECT_EQ(Stored("Environment", "DisplayRulers"), before ? "0" : "1");
  form.actnSnapToGrid->trigger();
  EXPECT_EQ(form.actnSnapToGrid->isChecked(), SnapToGrid);
  std::vector<std::string> hints;
  // Qt lists children in the order they were made, so this also pins the order of the form's
  // actions.
  for (QAction* a : form.findChildren<QAction*>()) hints.push_back(a->toolTip().toStdString());
  EXPECT_EQ(hints, (std::vector<std::string>{"Activate Grid", "Snap To Grid", "Grid On Top", "Always Show Band Headers",
                                             "Show Rulers", "Show Waste Area", "Edit Preferences"}));
}

class CountingServices : public platform::UiServices {
 public:
  int Boxes = 0;
  // Returns the default answer at once, so no box waits for a person.
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int Default) override {
    ++Boxes;
    return Default;
  }
};

TEST_F(DesignerToolbarTest, ASettingsFileThatCannotBeWrittenIsReportedOnce) {
  TDesignerToolbarForm form;
  // The plain pointer is kept to read the counter; the unique_ptr made from it hands the object
  // over to the platform layer.
  auto* services = new CountingServices;
  auto oldServices = platform::InstallServices(std::unique_ptr<platform::UiServices>(services));
  // No folder can be made under /proc, so each write to this store fails, whatever rights the test
  // runs with.
  auto oldStore = platform::InstallSettingsStore(
      std::make_unique<platform::SettingsStore>("/proc/zefa-no-such-folder/settings.ini"));
  form.actnSnapToGrid->trigger();
  form.actnDisplayRulers->trigger();
  EXPECT_EQ(services->Boxes, 1);
  // The switches took effect all the same.
  EXPECT_EQ(SnapToGrid, !snap);
  EXPECT_EQ(DisplayRulers, !rulers);
  platform::InstallSettingsStore(std::move(oldStore));
  form.actnSnapToGrid->trigger();  // writable again: stored, and the next failure is said again
  platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>("/proc/zefa-no-such-folder/settings.ini"));
  form.actnSnapToGrid->trigger();
  EXPECT_EQ(services->Boxes, 2);
  platform::InstallSettingsStore(std::move(oldStore));
  platform::InstallServices(std::move(oldServices));
}

TEST_F(DesignerToolbarTest, PreferencesThenTheGridColourReachesTheCanvas) {
  TDesignerToolbarForm form;
  PageFixture f;
  CurrentDesigner = f.canvas.get();
  const TColor colour = GridColor;
  bool shown = false;
  // Takes the dialog's place and changes the colour as a user would. It captures locals by
  // reference, so it has to be taken out before the test returns.
  PreferencesDialogProc = [&](QWidget*) {
    shown = true;
    GridColor = 0x00123456;
  };
  form.actnPreferences->trigger();
  EXPECT_TRUE(shown);
  // Nothing else here touches the pen, so the action itself passes the new colour on after the
  // dialog procedure returns.
  EXPECT_EQ(f.canvas->GridPen().Color(), 0x00123456);
  PreferencesDialogProc = nullptr;
  GridColor = colour;
  CurrentDesigner = nullptr;
}

TEST(AlignmentPalette, TheSettingsChooseTheGroupsShown) {
  InstallToolbarSupport();
  TAlignmentPaletteForm form;
  TAlignmentToolbar toolbar;
  toolbar.CreateItems();
  // Built without a parent, so the unique_ptr owns the bar.
  std::unique_ptr<QToolBar> bar(BuildToolbar(toolbar, nullptr));
  const bool order = ShowOrderButtons, tap = ShowTapButtons;
  struct Case {
    bool Order, Tap;
    int Buttons, Separators;
  };
  // Each optional group accounts for four buttons and one separator: 20 and 3 become 16 and 2 with
  // one group off, 12 and 1 with both off.
  for (const Case& c : {Case{true, true, 20, 3}, Case{false, true, 16, 2}, Case{true, false, 16, 2},
                        Case{false, false, 12, 1}}) {
    ShowOrderButtons = c.Order;
    ShowTapButtons = c.Tap;
    form.SyncVisibility();
    int buttons = 0, separators = 0;
    // The bar is never shown, so isVisible would be false throughout; isHidden tells which widgets
    // were hidden on purpose.
    for (QWidget* w : bar->findChildren<QWidget*>())
      if (!w->isHidden()) {
        // Tags of the palette's actions start at 1, so this leaves out buttons without one, such
        // as QToolBar's own extension button.
        if (qobject_cast<QToolButton*>(w) && w->property("Tag").toInt() > 0) ++buttons;
        if (w->objectName() == "Separator") ++separators;
      }
    EXPECT_EQ(buttons, c.Buttons);
    EXPECT_EQ(separators, c.Separators);
  }
  ShowOrderButtons = order;
  ShowTapButtons = tap;
  for (size_t i = 0; i < form.Actions.size(); ++i) {
    EXPECT_EQ(ActionTag(form.Actions[i]), static_cast<int>(i) + 1);
    EXPECT_EQ(form.Actions[i]->property("ImageIndex").toInt(), static_cast<int>(i));
  }
  // The twelve actions that always show come first, so the order group starts at index 12 and the
  // tap group ends at 19.
  EXPECT_EQ(form.Actions[12]->property("Category").toString().toStdString(), "Order");
  EXPECT_EQ(form.Actions[19]->toolTip().toStdString(), "Tap Down");
}

TEST(AlignmentPalette, APendingEditIsStoredBeforeTheSelectionMoves) {
  TAlignmentPaletteForm form;
  PageFixture f;
  auto* a = f.Add(f.page, 1, 1);
  auto* b = f.Add(f.page, 2, 2);
  // The control selected first is the one the others align to: b moves to the Left of a.
  PropertyPanel().Select(a);
  PropertyPanel().Select(b);
  std::vector<double> seen;
  CommitPanelEditProc = [&] {
    a->SetLeft(0.5);  // the edit of the first control's Left
    seen.push_back(b->Left());
  };
  form.Actions[0]->trigger();  // no canvas: no commit, but the alignment runs
  EXPECT_TRUE(seen.empty());
  EXPECT_DOUBLE_EQ(b->Left(), 1);
  CurrentDesigner = f.canvas.get();
  form.Actions[0]->trigger();
  // The commit saw b still at 1, where the first alignment had left it, so the edit was stored
  // before the second one moved b to 0.5.
  EXPECT_EQ(seen, std::vector<double>{1});
  EXPECT_DOUBLE_EQ(b->Left(), 0.5);
  CurrentDesigner = nullptr;
  CommitPanelEditProc = nullptr;
  // The panel is shared between tests and would otherwise keep the two controls after their
  // fixture has gone.
  PropertyPanel().ClearSelection();
}

}  // namespace
}  // namespace zefa::designer
