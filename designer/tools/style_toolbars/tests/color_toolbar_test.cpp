// The colour toolbar's marks and swatches, and the custom colours in the
// settings store (read back with crudini).
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

#include "designer/tools/color_picker/color_picker.h"
#include "designer/tools/color_picker/color_table.h"
#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/style_toolbars/tests/style_toolbars_fixture.h"
#include "runtime/classes/shades.h"
#include "runtime/classes/translation.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/drawing_components.h"

namespace zefa::designer {
namespace {

using testing::PageFixture;
using testing::StyleToolbarTest;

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
