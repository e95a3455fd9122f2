// The colour table's names and the colour picker: its model and its dialog.
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

#include "designer/tools/color_picker/color_picker.h"
#include "designer/tools/color_picker/color_table.h"
#include "designer/tools/style_toolbars/tests/style_toolbars_fixture.h"
#include "runtime/classes/shades.h"
#include "runtime/classes/translation.h"
#include "runtime/model/designer_support.h"

namespace zefa::designer {
namespace {

using testing::StyleToolbarTest;


TEST(ColorTable, NamesComeFromTheTableOrAreHex) {
  // 0x007F7FFF is red at 50 %, but given as a plain colour it is not in the table and comes out as
  // hex. A percentage of 0 is still shown, and a system colour is not resolved to its channels.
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
  // The defaults are written in decimal in the table's header: 12615935 is 0xC080FF, which is
  // BubbleGum.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(NamedColorText(kCustomColorDefaults[i]), names[i]);
}

TEST(ColorTable, NamesPassThroughTheTranslation) {
  TRestoreOnExit keep(TransHook);
  TransHook = [](const std::string& Text) { return Text == "Red" ? std::string("Rot") : Text; };
  // Only the name goes through the hook; the percentage is added after it.
  EXPECT_EQ(NamedColorText(clRed, 75), "Rot (75%)");
}

TEST_F(StyleToolbarTest, PickerEditsByChannelsAndPercent) {
  TColorPickerModel m;
  m.Color = clRed;
  m.Show();
  EXPECT_EQ(m.Label, "Current Color - Red");
  EXPECT_EQ(std::vector<int>({m.Red, m.Green, m.Blue, m.Percent}), std::vector<int>({255, 0, 0, 100}));
  m.SetPercent(50);
  // Halfway to white, red stays at 255 while green and blue rise from 0 to 127 (0x7F).
  EXPECT_EQ(m.Panel, 0x007F7FFF);
  EXPECT_EQ(m.Label, "Current Color - Red (50%)");
  // Back to 100 first, or the label below would end in "(50%)".
  m.SetPercent(100);
  m.SetRed(1);
  m.SetGreen(2);
  m.SetBlue(3);
  EXPECT_EQ(m.Label, "Current Color - $00030201");
  m.SetBlue(999);  // clamped to the up-down's range
  EXPECT_EQ(m.Blue, 255);
  // Cancel keeps the caller's colour, OK takes the (shaded) panel.
  m.SetPercent(0);
  // At 0 % the channels 1, 2 and 255 shade all the way to white. The first close leaves Color red,
  // and only the second takes the white panel.
  m.Close(false);
  EXPECT_EQ(m.Color, clRed);
  m.Close(true);
  EXPECT_EQ(m.Color, clWhite);
  // A system colour starts resolved to its plain channels.
  m.Color = clBtnFace;
  m.Show();
  // The panel keeps the system value itself; only the channels are resolved.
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
  // The cancelled request is recorded too. The second one starts from the shaded panel, lime at 40
  // %, and not from the unshaded channels.
  EXPECT_EQ(ui->ColorAsked, (std::vector<uint32_t>{clLime, ColorToRGB(ShadeToColor(clLime, 40))}));
  EXPECT_EQ(m.Panel, 0x00804000);
  // The chosen colour is a new base, so the 40 % set before is gone.
  EXPECT_EQ(m.Percent, 100);
  EXPECT_EQ(m.Label, "Current Color - DeepBlue");
}

TEST_F(StyleToolbarTest, PickerDialogFollowsItsUpDowns) {
  {
    TColorPickerDialog d;
    // Set before show(), because the show event copies Color into the panel and the edits.
    d.Model.Color = clRed;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Color Editor");
    EXPECT_EQ(d.ColorLabel->text(), "Current Color - Red");
    EXPECT_EQ(d.RedEdit->singleStep(), 16);
    EXPECT_EQ(d.PercentEdit->singleStep(), 5);
    // Setting the value from code emits the same signal as a user's edit, so this runs the whole
    // path through the model and back to the label.
    d.PercentEdit->setValue(50);
    EXPECT_EQ(d.ColorLabel->text(), "Current Color - Red (50%)");
    EXPECT_EQ(d.ColorPanel->palette().color(QPalette::Window), QColor(255, 127, 127));
    // Goes through done(), which moves the shaded panel into Color.
    d.accept();
    EXPECT_EQ(d.Model.Color, 0x007F7FFF);
    if (const char* shots = getenv("ZF_SCREENSHOT_DIR")) d.grab().save(QString(shots) + "/color_picker.png");
  }
  // Its position is kept for the next time.
  EXPECT_TRUE(platform::Settings().ValueExists(std::string(kZefaDialogsKey) + "ColorPickerDialog", "Left"));
}

}  // namespace
}  // namespace zefa::designer
