// The colour picker, the colour toolbar's marks and swatches, and the
// custom colours in the settings store (read back with crudini).
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

#include "designer/tools/color_picker.h"
#include "designer/tools/color_table.h"
#include "designer/tools/color_toolbar.h"
#include "designer/tools/tests/style_toolbars_fixture.h"
#include "runtime/classes/shades.h"
#include "runtime/classes/translation.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/drawing_components.h"

namespace zefa::designer {
namespace {

using testing::PageFixture;
using testing::StyleToolbarTest;

TEST(ColorTable, NamesComeFromTheTableOrAreHex) {
  struct Case {
    TColor color;
    int percent;
    const char* text;
  } const cases[] = {
      {clRed, 100, "Red"},          {0x007F7FFF, 100, "$007F7FFF"}, {0x00030201, 100, "$00030201"},
      {clRed, 50, "Red (50%)"},     {0x800040, 0, "DarkPurple (0%)"}, {clSilver, 100, "Silver"},
      {0xC080FF, 100, "BubbleGum"}, {clBtnFace, 100, "$8000000F"},
  };
  for (const Case& c : cases) EXPECT_EQ(NamedColorText(c.color, c.percent), c.text) << c.text;
  // The defaults of the custom colours are table colours.
  const char* names[] = {"BubbleGum", "Brown", "ForestGreen", "Orange", "DeepBlue", "LightPurple", "TealBlue", "VioletRed"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(NamedColorText(kCustomColorDefaults[i]), names[i]);
}

TEST(ColorTable, NamesPassThroughTheTranslation) {
  TRestoreOnExit keep(TransHook);
  TransHook = [](const std::string& Text) { return Text == "Red" ? std::string("Rot") : Text; };
  EXPECT_EQ(NamedColorText(clRed, 75), "Rot (75%)");
}

TEST_F(StyleToolbarTest, PickerEditsByChannelsAndPercent) {
  TColorPickerModel m;
  m.Color = clRed;
  m.Show();
  EXPECT_EQ(m.Label, "Current Color - Red");
  EXPECT_EQ(std::vector<int>({m.Red, m.Green, m.Blue, m.Percent}), std::vector<int>({255, 0, 0, 100}));
  m.SetPercent(50);
  EXPECT_EQ(m.Panel, 0x007F7FFF);
  EXPECT_EQ(m.Label, "Current Color - Red (50%)");
  m.SetPercent(100);
  m.SetRed(1);
  m.SetGreen(2);
  m.SetBlue(3);
  EXPECT_EQ(m.Label, "Current Color - $00030201");
  m.SetBlue(999);  // clamped to the up-down's range
  EXPECT_EQ(m.Blue, 255);
  // Cancel keeps the caller's colour, OK takes the (shaded) panel.
  m.SetPercent(0);
  m.Close(false);
  EXPECT_EQ(m.Color, clRed);
  m.Close(true);
  EXPECT_EQ(m.Color, clWhite);
  // A system colour starts resolved to its plain channels.
  m.Color = clBtnFace;
  m.Show();
  EXPECT_EQ(m.Panel, clBtnFace);
  EXPECT_EQ(static_cast<uint32_t>(RGB(m.Red, m.Green, m.Blue)), ColorToRGB(clBtnFace));
}

TEST_F(StyleToolbarTest, NewColorGoesThroughTheColourRequest) {
  TColorPickerModel m;
  m.Color = clLime;
  m.Show();
  EXPECT_FALSE(m.NewColor());  // cancelled: nothing changes
  EXPECT_EQ(m.Panel, clLime);
  ui->ColorAnswers.push_back(0x00804000);
  m.SetPercent(40);
  EXPECT_TRUE(m.NewColor());
  EXPECT_EQ(ui->ColorAsked, (std::vector<uint32_t>{clLime, ColorToRGB(ShadeToColor(clLime, 40))}));
  EXPECT_EQ(m.Panel, 0x00804000);
  EXPECT_EQ(m.Percent, 100);
  EXPECT_EQ(m.Label, "Current Color - DeepBlue");
}

TEST_F(StyleToolbarTest, PickerDialogFollowsItsUpDowns) {
  {
    TColorPickerDialog d;
    d.Model.Color = clRed;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Color Editor");
    EXPECT_EQ(d.ColorLabel->text(), "Current Color - Red");
    EXPECT_EQ(d.RedEdit->singleStep(), 16);
    EXPECT_EQ(d.PercentEdit->singleStep(), 5);
    d.PercentEdit->setValue(50);
    EXPECT_EQ(d.ColorLabel->text(), "Current Color - Red (50%)");
    EXPECT_EQ(d.ColorPanel->palette().color(QPalette::Window), QColor(255, 127, 127));
    d.accept();
    EXPECT_EQ(d.Model.Color, 0x007F7FFF);
    if (const char* shots = getenv("ZF_SCREENSHOT_DIR")) d.grab().save(QString(shots) + "/color_picker.png");
  }
  // Its position is kept for the next time.
  EXPECT_TRUE(platform::Settings().ValueExists(std::string(kZefaDialogsKey) + "ColorPickerDialog", "Left"));
}

TEST_F(StyleToolbarTest, MarksShowTheSelectionsColoursOnStandardSwatchesOnly) {
  struct Case {
    TColor p, s;
    std::vector<std::pair<int, const char*>> marks;  // every non-empty caption
    int primary, secondary;
  } const cases[] = {
      {clSilver, clSilver, {{7, "B"}}, 7, 7},
      {clSilver, clBlack, {{0, "2"}, {7, "1"}}, 7, 0},
      {kCustomColorDefaults[2], clNone, {}, 18, -1},  // custom swatch: stored, not marked
      {0x123456, 0x654321, {}, -1, -1},
      {clNone, clWhite, {{15, "2"}}, -1, 15},
  };
  for (const Case& c : cases) {
    TColorToolbarModel m;
    m.Mark(c.p, c.s);
    std::vector<std::pair<int, const char*>> got;
    for (int i = 0; i < 16; ++i)
      if (!m.Captions[i].empty()) got.emplace_back(i, nullptr);
    ASSERT_EQ(got.size(), c.marks.size()) << std::hex << c.p;
    for (auto [i, text] : c.marks) EXPECT_EQ(m.Captions[i], text);
    EXPECT_EQ(m.PrimaryIndex, c.primary);
    EXPECT_EQ(m.SecondaryIndex, c.secondary);
    EXPECT_EQ(m.ForeClear, c.p == clNone);
    EXPECT_EQ(m.ForeShown, c.p == clNone ? clBlack : c.p);
    EXPECT_EQ(m.BackClear, c.s == clNone);
  }
  // Marks move with the selection: the old swatches lose theirs.
  TColorToolbarModel m;
  m.Mark(clSilver, clSilver);
  m.Mark(clSilver, clRed);
  EXPECT_EQ(m.Captions[7], "1");
  EXPECT_EQ(m.Captions[9], "2");
  m.Mark(clNone, clNone);
  for (const std::string& c : m.Captions) EXPECT_EQ(c, "");
  EXPECT_TRUE(m.ForeClear && m.BackClear);
  EXPECT_EQ(m.BackShown, clBlack);
}

TEST_F(StyleToolbarTest, SwatchesColourTheSelection) {
  PageFixture page;
  auto* r = page.Add<TZefaRectangle>(page.page, 1, 1);
  TColorToolbarForm form;
  form.show();
  form.Model.PickColor = [](TColor&) -> bool { ADD_FAILURE() << "no picker expected"; return false; };
  // Nothing selected: a press changes nothing.
  const TColor before = r->GetForeColor();
  QTest::mouseClick(form.Swatches[9], Qt::LeftButton);
  EXPECT_EQ(r->GetForeColor(), before);
  PropertyPanel().Select(r);
  QTest::mouseClick(form.Swatches[9], Qt::LeftButton);   // Red
  QTest::mouseClick(form.Swatches[12], Qt::RightButton); // Blue
  EXPECT_EQ(r->GetForeColor(), clRed);
  EXPECT_EQ(r->GetBackColor(), clBlue);
  form.Model.AfterPropertiesModified();
  form.Refresh();
  EXPECT_EQ(form.Swatches[9]->Caption, "1");
  EXPECT_EQ(form.Swatches[12]->Caption, "2");
  EXPECT_FALSE(form.ForeColorPanel->ClearImage->isVisibleTo(&form));
  EXPECT_EQ(form.ForeColorPanel->Color, clRed);

  // A double click on a custom swatch edits the swatch, not the selection.
  form.Model.PickColor = [](TColor& c) {
    EXPECT_EQ(c, kCustomColorDefaults[0]);
    c = 0x00112233;
    return true;
  };
  // The first press of a double click, then the double click itself.
  QTest::mouseClick(form.Swatches[16], Qt::LeftButton);
  QTest::mouseDClick(form.Swatches[16], Qt::LeftButton);
  EXPECT_EQ(form.Model.Palette[16], 0x00112233);
  EXPECT_EQ(form.Swatches[16]->Color, 0x00112233);
  // Its first press applied the old colour; the double click added nothing.
  EXPECT_EQ(r->GetForeColor(), kCustomColorDefaults[0]);
  // A double click on the secondary swatch fills the selection.
  form.Model.PickColor = [](TColor& c) {
    EXPECT_EQ(c, clBlue);
    c = clYellow;
    return true;
  };
  QTest::mouseDClick(form.BackColorPanel, Qt::LeftButton);
  EXPECT_EQ(r->GetBackColor(), clYellow);
  EXPECT_EQ(form.BackColorPanel->Color, clYellow);
  EXPECT_EQ(form.Swatches[11]->Caption, "2");
  // Nothing selected: both "no colour" pictures show.
  PropertyPanel().ClearSelection();
  form.Model.AfterPropertiesModified();
  form.Refresh();
  EXPECT_TRUE(form.ForeColorPanel->ClearImage->isVisibleTo(&form));
  EXPECT_TRUE(form.BackColorPanel->ClearImage->isVisibleTo(&form));
}

TEST_F(StyleToolbarTest, CustomColoursLiveInTheSettingsStore) {
  // The first start writes the eight defaults.
  TColorToolbarModel m;
  m.LoadState();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Crudini("Editor", "CustomColor" + std::to_string(i + 1)), std::to_string(kCustomColorDefaults[i]));
    EXPECT_EQ(m.Palette[16 + i], kCustomColorDefaults[i]);
  }
  // Values that are no colour take their default and are written again.
  platform::Settings().WriteString(kEditorKey, "CustomColor1", "x");
  platform::Settings().WriteString(kEditorKey, "CustomColor2", "16777216");
  platform::Settings().WriteString(kEditorKey, "CustomColor3", "$FF");
  platform::Settings().WriteString(kEditorKey, "CustomColor4", "255");
  ASSERT_TRUE(platform::Settings().Save());
  Reopen();
  m.LoadState();
  EXPECT_EQ(m.Palette[16], kCustomColorDefaults[0]);
  EXPECT_EQ(m.Palette[17], kCustomColorDefaults[1]);
  EXPECT_EQ(m.Palette[18], kCustomColorDefaults[2]);
  EXPECT_EQ(m.Palette[19], 255);
  EXPECT_EQ(Crudini("Editor", "CustomColor1"), std::to_string(kCustomColorDefaults[0]));
  EXPECT_EQ(Crudini("Editor", "CustomColor2"), std::to_string(kCustomColorDefaults[1]));
  // A changed swatch is saved in decimal.
  m.Palette[23] = 0x00ABCDEF;
  ASSERT_TRUE(m.SaveState());
  EXPECT_EQ(Crudini("Editor", "CustomColor8"), std::to_string(0x00ABCDEF));
  EXPECT_EQ(Crudini("Editor", "CustomColor4"), "255");
  EXPECT_TRUE(ui->Messages.empty());
}

}  // namespace
}  // namespace zefa::designer
