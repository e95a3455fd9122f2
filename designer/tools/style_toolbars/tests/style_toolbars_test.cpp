// The fill, font and line toolbars over a selection on a page, their
// registration, and the font list against fontconfig's own.
#include <QtGui/QFocusEvent>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <set>
#include <sstream>

#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/style_toolbars/fill_toolbar.h"
#include "designer/tools/style_toolbars/font_toolbar.h"
#include "designer/tools/style_toolbars/line_toolbar.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "designer/tools/style_toolbars/tests/style_toolbars_fixture.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {
namespace {

using testing::PageFixture;
using testing::StyleToolbarTest;

// ---- Fills ---------------------------------------------------------------

TEST_F(StyleToolbarTest, FillButtonsFollowTheSelection) {
  // The page is declared before the form and so outlives it. The rectangle's style is set before
  // it is selected, so the form's first look must come from the empty selection alone.
  PageFixture page;
  auto* r = page.Add<TZefaRectangle>(page.page, 1, 1);
  r->SetFillStyle(fsCross);
  TFillEditorForm form;
  form.show();
  // The look with nothing selected. Looks is indexed by fill style, not by the button's place on
  // the bar. The clear style keeps clNone as its brush here as well as with a selection, since it
  // has nothing to paint.
  auto grey = [&] {
    for (int s = 0; s < 8; ++s) {
      const TFillButtonLook& l = form.Model.Looks[s];
      EXPECT_FALSE(l.Lowered);
      EXPECT_EQ(l.Panel, clSilver);
      EXPECT_EQ(l.Pen, 0x828282);
      EXPECT_EQ(l.Brush, s == fsClear ? clNone : 0x828282);
    }
  };
  grey();
  PropertyPanel().Select(r);
  form.Model.AfterPropertiesModified();
  EXPECT_EQ(form.Model.Pressed, fsCross);
  // With a selection all eight looks turn white and black, but only the one for the pressed style
  // is lowered.
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(form.Model.Looks[s].Lowered, s == fsCross);
    EXPECT_EQ(form.Model.Looks[s].Panel, clWhite);
    EXPECT_EQ(form.Model.Looks[s].Brush, s == fsClear ? clNone : clBlack);
  }
  // A press on a shape sets the style; the next update moves the button.
  QTest::mouseClick(form.Buttons[1], Qt::RightButton);  // Horizontal
  // The press used the right mouse button, which sets the fill too. Button 1 carries tag 2, and
  // the rectangle takes the horizontal style, so the place on the bar is not the style's number.
  EXPECT_EQ(r->GetFillStyle(), fsHorizontal);
  form.Model.AfterPropertiesModified();
  EXPECT_EQ(form.Model.Pressed, fsHorizontal);
  EXPECT_FALSE(form.Model.Looks[fsCross].Lowered);
  PropertyPanel().ClearSelection();
  form.Model.AfterPropertiesModified();
  // -1 stands for no pressed button. 0 would not do, because it is a valid index into Looks.
  EXPECT_EQ(form.Model.Pressed, -1);
  grey();
  // The toolbar order and hints.
  const char* hints[] = {"Solid Fill", "Horizontal Fill", "Forward Diagonal Fill", "Vertical Fill",
                         "Backward Diagonal Fill", "Crosshatch Fill", "Diagonal Crosshatch Fill", "No Fill"};
  // The bar's order differs from the tags' order: the second button carries 2 and the last one,
  // "No Fill", carries 1. Moving a button means moving its hint and its tag together.
  const int tags[] = {0, 2, 4, 3, 5, 6, 7, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(form.Buttons[i]->toolTip(), hints[i]);
    EXPECT_EQ(form.Buttons[i]->Tag, tags[i]);
  }
}

// ---- Fonts ---------------------------------------------------------------

TEST(FontList, CutsSuffixesDropsAliasesAndSortsWithoutCase) {
  // Eight names go in and six come out. The two "Fixed" entries become one when their bracketed
  // suffix is cut, the three generic names go, and "Courier New" and "Times New Roman" are added.
  // "arial" is there already, so no second entry is made for it and its spelling stays.
  const auto list = MakeFontList({{"DejaVu Sans", true},
                                  {"Fixed [Misc]", false},
                                  {"Fixed [Sony]", false},
                                  {"Serif", true},
                                  {"Monospace", true},
                                  {"Sans Serif", true},
                                  {"arial", true},
                                  {"Bitstream Charter", true}});
  // In plain byte order "arial" would come last, behind the capitals. The flag travels with each
  // name: "Fixed" keeps its false, and the two added names carry true.
  const std::vector<TFontListItem> expected{{"arial", true},       {"Bitstream Charter", true}, {"Courier New", true},
                                            {"DejaVu Sans", true}, {"Fixed", false},            {"Times New Roman", true}};
  EXPECT_EQ(list, expected);
  EXPECT_EQ(IndexOfFont(list, "ARIAL"), 0);
  EXPECT_EQ(IndexOfFont(list, "times new roman"), 5);
  EXPECT_EQ(IndexOfFont(list, "Nowhere"), -1);
}

TEST(FontList, HoldsFontconfigsFamiliesWithTheThreeAliases) {
  // Every first family name of fontconfig's faces is listed; a face that
  // also answers to a second name ("DejaVu Sans,DejaVu Sans Condensed") may
  // be listed under that too, as the platform lists it; nothing else is.
  std::set<std::string> first{"Arial", "Times New Roman", "Courier New"}, any = first;
  // fc-list prints a line for each face, with the family names of that face separated by commas.
  std::istringstream lines(testing::Run("fc-list : family"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream names(line);
    bool isFirst = true;
    // The flag is cleared in the loop's step, which also runs after the continue. An empty first
    // name therefore does not promote the second one to first.
    for (std::string name; std::getline(names, name, ','); isFirst = false) {
      if (name.empty()) continue;
      any.insert(name);
      if (isFirst) first.insert(name);
    }
  }
  // Both sets start with the three aliases, so more than three names proves that fc-list gave
  // something. Without this check a missing fc-list would leave the comparison below with only the
  // aliases to look for.
  ASSERT_GT(first.size(), 3u);
  std::set<std::string> listed;
  // The insert reports false for a name already in the set, so a family listed twice fails here.
  for (const TFontListItem& f : ScreenFontList()) EXPECT_TRUE(listed.insert(f.Name).second) << f.Name;
  // Two inclusions bound the list: it must hold each first name, and it may hold nothing beyond
  // the names fontconfig knows.
  for (const std::string& name : first) EXPECT_TRUE(listed.count(name)) << name;
  for (const std::string& name : listed) EXPECT_TRUE(any.count(name)) << name;
}

TEST(FontSize, OnlyDecimalIntegersInRange) {
  // The accepted range runs from 1 to 1638, and the cases 0 and 1639 sit just outside it. Blanks
  // around the number are allowed; a fraction, a sign of minus or a "$" prefix is not.
  struct Case {
    const char* text;
    bool ok;
    int size;
  } const cases[] = {{"12", true, 12}, {" 9 ", true, 9}, {"1", true, 1},   {"1638", true, 1638},
                     {"0", false, 0},  {"-4", false, 0}, {"1639", false, 0}, {"abc", false, 0},
                     {"12.5", false, 0}, {"$10", false, 0}, {"", false, 0}};
  for (const Case& c : cases) {
    // Reset for each case, so a parse that returned true without writing the size would leave 0,
    // which no accepted case expects.
    int size = 0;
    EXPECT_EQ(ParseFontSize(c.text, size), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(size, c.size) << c.text;
    }
  }
}

TEST_F(StyleToolbarTest, FontToolbarShowsAndSetsTheSelectionsFont) {
  PageFixture page;
  auto* a = page.Add<TZefaText>(page.page, 1, 1);
  auto* b = page.Add<TZefaText>(page.page, 1, 2);
  a->GetFont()->SetName("arial");
  a->GetFont()->SetSize(8);
  a->SetFontJustify(pjRight);
  b->GetFont()->SetName("Times New Roman");
  b->GetFont()->SetSize(12);
  TFontEditorForm form;
  form.show();
  // The order matters for what is read below: the list is filled first, Update brings the model in
  // line with the selection, and Refresh carries the model to the widgets.
  form.Model.Initialize();
  form.FillFontList();
  form.Model.Update();
  form.Refresh();
  EXPECT_FALSE(form.FontNameCB->isEnabled());
  EXPECT_FALSE(form.FontSizeCB->isEnabled());
  for (QAction* act : form.Actions) EXPECT_FALSE(act->isEnabled());

  // The second Select adds to the first. The texts differ in name and size, so the checks show
  // whose values appear: those of the text selected first, "Arial" and 8, not 12.
  PropertyPanel().Select(a);
  PropertyPanel().Select(b);
  form.Model.Update();
  form.Refresh();
  EXPECT_TRUE(form.FontNameCB->isEnabled());
  EXPECT_EQ(form.FontNameCB->currentText(), "Arial");  // found without case
  EXPECT_EQ(form.FontSizeCB->currentText(), "8");
  EXPECT_TRUE(form.Actions[5]->isChecked());  // Right Justify
  EXPECT_FALSE(form.Actions[0]->isChecked());

  // Bold on both keeps each one's size and name.
  form.Actions[0]->trigger();
  EXPECT_TRUE(a->GetFont()->Style() & fsBold);
  EXPECT_TRUE(b->GetFont()->Style() & fsBold);
  EXPECT_EQ(a->GetFont()->Size(), 8);
  EXPECT_EQ(b->GetFont()->Size(), 12);
  EXPECT_EQ(b->GetFont()->Name(), "Times New Roman");
  form.Actions[0]->trigger();  // up again
  EXPECT_FALSE(a->GetFont()->Style() & fsBold);

  // Leaving the size box without typing changes no size; leaving it after
  // typing applies what was typed.
  QFocusEvent out(QEvent::FocusOut);
  // The event is sent straight to the line edit, so the test does not depend on the window having
  // the real focus. Had the shown 8 been applied, the second text would have lost its 12.
  QApplication::sendEvent(form.FontSizeCB->lineEdit(), &out);
  EXPECT_EQ(b->GetFont()->Size(), 12);
  // Selecting all makes the typed key replace the 8 in the box instead of being added to it.
  form.FontSizeCB->lineEdit()->selectAll();
  QTest::keyClicks(form.FontSizeCB->lineEdit(), "9");
  QApplication::sendEvent(form.FontSizeCB->lineEdit(), &out);
  EXPECT_EQ(a->GetFont()->Size(), 9);
  EXPECT_EQ(b->GetFont()->Size(), 9);
  // The sizes are made different again, and the box is refreshed to 8, so that the next case can
  // tell an unchanged size from an applied one.
  a->GetFont()->SetSize(8);
  b->GetFont()->SetSize(12);
  form.Model.Update();
  form.Refresh();

  // "abc" and Enter: nothing applied, the old size shows again.
  form.FontSizeCB->lineEdit()->selectAll();
  QTest::keyClicks(form.FontSizeCB->lineEdit(), "abc");
  QTest::keyClick(form.FontSizeCB->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(a->GetFont()->Size(), 8);
  EXPECT_EQ(form.FontSizeCB->currentText(), "8");
  // An editable QComboBox by default inserts the typed text as a new item on Enter, hence the
  // count.
  EXPECT_EQ(form.FontSizeCB->count(), 18);  // Enter added no item
  // Key_Enter is the key on the number pad, Key_Return the one on the main block. Both have to
  // apply the size.
  form.FontSizeCB->lineEdit()->selectAll();
  QTest::keyClicks(form.FontSizeCB->lineEdit(), "14");
  QTest::keyClick(form.FontSizeCB->lineEdit(), Qt::Key_Enter);
  EXPECT_EQ(a->GetFont()->Size(), 14);
  EXPECT_EQ(b->GetFont()->Size(), 14);
  // A size chosen from the list.
  form.FontSizeCB->setCurrentIndex(8);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it by hand. Item 8 is size 16, which differs from the 14 set before.
  emit form.FontSizeCB->activated(8);
  EXPECT_EQ(a->GetFont()->Size(), 16);
  EXPECT_EQ(b->GetFont()->Size(), 16);

  // A name chosen from the list, and a justify button.
  EXPECT_TRUE(form.Model.FontChange(1, "Courier New", false));
  EXPECT_EQ(a->GetFont()->Name(), "Courier New");
  form.Actions[4]->trigger();
  EXPECT_EQ(a->GetFontJustify(), pjCenter);
  EXPECT_EQ(b->GetFontJustify(), pjCenter);
  // The refused "abc" was put back silently: a message box would have left its text in this list.
  EXPECT_TRUE(ui->Messages.empty());
}

// ---- Lines ---------------------------------------------------------------

TEST(LineToolbar, WidthItemsAndStyleStates) {
  EXPECT_EQ(LineWidthText(0), " Hairline");
  EXPECT_EQ(LineWidthText(1), " 0.25 points");
  // Only 1.00 takes the singular "point". Each text begins with a blank, which is part of the item
  // and has to match in comparisons with the box's text.
  EXPECT_EQ(LineWidthText(4), " 1.00 point");
  EXPECT_EQ(LineWidthText(10), " 7.50 points");
  EXPECT_EQ(LineWidthText(11), " None");
  // item and styleItem are the expected places in the two lists, with -1 for no entry. The style
  // list is indexed by the pen style's value.
  struct Case {
    double w;
    TLineWidthType type;
    TPenStyle style;
    int item, styleItem;
    bool styleEnabled;
  } const cases[] = {
      {1, wtPixels, psDash, 0, psDash, true},         // hairline keeps its style
      {1, wtPixels, psClear, 0, psSolid, false},       // a style the list lacks
      {0, wtPixels, psSolid, 11, psSolid, false},
      {2, wtPixels, psSolid, -1, -1, false},
      {0.3, wtPoints, psSolid, -1, -1, false},
      {0, wtPoints, psDot, 11, psSolid, false},        // "None"
      {2.25, wtPoints, psDot, 6, psSolid, false},
      {1.00005, wtPoints, psSolid, 4, psSolid, false},  // within the tolerance
      {0.2501, wtPoints, psSolid, -1, -1, false},      // one tolerance off
  };
  // The match allows a small difference: 1.00005 is 0.00005 away from 1.00 and gives item 4, while
  // 0.2501 is about 0.0001 away from 0.25 and gives none.
  for (const Case& c : cases) {
    TLineToolbarModel m;
    m.Update(c.w, c.type, c.style);
    EXPECT_EQ(m.WidthItem, c.item) << c.w;
    // The width box stays enabled even when no item fits, as with 2 pixels, so a listed width can
    // still be chosen.
    EXPECT_TRUE(m.WidthEnabled);
    EXPECT_EQ(m.StyleItem, c.styleItem) << c.w;
    EXPECT_EQ(m.StyleEnabled, c.styleEnabled) << c.w;
  }
  TLineToolbarModel m;
  // A negative width means there is no width to show. Unlike an unlisted width, it disables both
  // boxes.
  m.Update(-1, wtPixels, psSolid);
  EXPECT_FALSE(m.WidthEnabled || m.StyleEnabled);
  EXPECT_EQ(m.WidthItem, -1);
}

TEST_F(StyleToolbarTest, LineChoicesReachTheSelection) {
  PageFixture page;
  auto* l = page.Add<TZefaHLine>(page.page, 1, 1);
  TLineEditorForm form;
  form.FillWidthList();
  PropertyPanel().Select(l);
  form.Model.AfterPropertiesModified();
  form.Refresh();
  // Item 6 is 2.25 points, and choosing it writes the type as well as the width. A width in points
  // allows only the solid style, so the style box goes disabled.
  form.Model.ChooseWidth(6);
  EXPECT_EQ(l->GetLineWidthType(), wtPoints);
  EXPECT_DOUBLE_EQ(l->GetLineWidth(), 2.25);
  EXPECT_EQ(form.Model.StyleItem, psSolid);
  EXPECT_FALSE(form.Model.StyleEnabled);
  form.Model.ChooseWidth(11);  // "None" keeps the type
  EXPECT_EQ(l->GetLineWidthType(), wtPoints);
  EXPECT_DOUBLE_EQ(l->GetLineWidth(), 0);
  // The type is still points after "None", so the hairline has to write both values: pixels and 1.
  // Writing the width alone would give a line of 1 point.
  form.Model.ChooseWidth(0);
  EXPECT_EQ(l->GetLineWidthType(), wtPixels);
  EXPECT_DOUBLE_EQ(l->GetLineWidth(), 1);
  EXPECT_TRUE(form.Model.StyleEnabled);
  // The style is chosen only now because the hairline is the width for which the style box is
  // enabled.
  form.Model.ChooseStyle(psDashDot);
  EXPECT_EQ(l->GetLineStyle(), psDashDot);
  form.Model.AfterPropertiesModified();
  form.Refresh();
  EXPECT_EQ(form.LineWidthCB->currentText(), " Hairline");
  EXPECT_EQ(form.LineStyleCB->currentText(), "DashDot");
  EXPECT_TRUE(form.LineStyleCB->isEnabled());
  PropertyPanel().ClearSelection();
  form.Model.AfterPropertiesModified();
  form.Refresh();
  EXPECT_FALSE(form.LineWidthCB->isEnabled());
  EXPECT_EQ(form.LineWidthCB->currentIndex(), -1);
}

// ---- Registration and toolbars ----------------------------------------------

TEST(StyleToolbars, RegisterInTheirOrderAndBuildTheirItems) {
  TZefaHookScope hooks;
  std::vector<std::string> log;
  // The hooks capture locals of this test by reference, so they must not be called after it has
  // returned.
  RegisterZefaProjectEditorProc = [&](const TClassInfo& c) { log.push_back("editor " + c.Name()); };
  RegisterZefaProjectToolbarProc = [&](const TClassInfo& c) { log.push_back("toolbar " + c.Name()); };
  RegisterColorToolbar();
  RegisterFillToolbar();
  RegisterFontToolbar();
  RegisterLineToolbar();
  // The whole vector is compared, which pins the order too: the colour bar registers its editor
  // first, the other three their toolbar first.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "editor TColorProjectEditor", "toolbar TColorToolbar", "toolbar TFillEditorToolbar",
                     "editor TFillEditorProjectEditor", "toolbar TFontEditorToolbar", "editor TFontEditorProjectEditor",
                     "toolbar TLineEditorToolbar", "editor TLineEditorProjectEditor"}));

  // The items, with separators as the designer makes them.
  std::vector<std::unique_ptr<QWidget>> separators;
  // The bar gets a plain pointer while the vector keeps ownership, so the vector must outlive each
  // use of the bars' items. The object name records which kind of separator was asked for.
  CreateToolbarSeparatorProc = [&](bool Line) -> TZefaWidget {
    separators.push_back(std::make_unique<QWidget>());
    separators.back()->setObjectName(Line ? "line" : "gap");
    return separators.back().get();
  };
  auto names = [](TZefaProjectToolbar& t) {
    std::vector<std::string> out;
    for (TZefaWidget w : t.Items) out.push_back(static_cast<QWidget*>(w)->objectName().toStdString());
    return out;
  };
  TColorToolbarForm colorForm;
  TColorToolbar colors;
  colors.CreateItems();
  EXPECT_EQ(colors.Caption, "Colors");
  auto c = names(colors);
  // Sixteen colour panels, eight custom ones and the two current colours make 26; the other three
  // places, 8, 17 and 26, lie between the groups. An assertion is used because the lines below
  // index up to 28.
  ASSERT_EQ(c.size(), 29u);
  EXPECT_EQ(c[0], "ColorPanel0");
  EXPECT_EQ(c[8], "gap");
  EXPECT_EQ(c[9], "ColorPanel8");
  EXPECT_EQ(c[18], "CustomColorPanel1");
  EXPECT_EQ(c[26], "gap");
  EXPECT_EQ(c[27], "ForeColorPanel");
  EXPECT_EQ(c[28], "BackColorPanel");
  // The separator at 8 shifts what follows by one, so item 9 is colour panel 8.
  EXPECT_EQ(static_cast<QWidget*>(colors.Items[7])->toolTip(), "Silver");
  EXPECT_EQ(static_cast<QWidget*>(colors.Items[9])->toolTip(), "Gray");

  TFontEditorForm fontForm;
  TFontEditorToolbar fonts;
  fonts.CreateItems();
  EXPECT_EQ(fonts.Caption, "Fonts");
  EXPECT_EQ(names(fonts), (std::vector<std::string>{"FontNameCB", "gap", "FontSizeCB", "line", "btnFontBold",
                                                    "btnFontItalic", "btnFontUnderline", "line", "btnJustifyLeft",
                                                    "btnJustifyCenter", "btnJustifyRight"}));
  TLineEditorForm lineForm;
  TLineEditorToolbar lines;
  lines.CreateItems();
  EXPECT_EQ(lines.Caption, "Lines");
  EXPECT_EQ(names(lines), (std::vector<std::string>{"LineWidthCB", "gap", "LineStyleCB"}));
  TFillEditorForm fillForm;
  TFillEditorToolbar fills;
  fills.CreateItems();
  EXPECT_EQ(fills.Caption, "Fills");
  EXPECT_EQ(fills.Items.size(), 8u);
  // The element type is spelled out because pointers to four different classes cannot be deduced
  // to one list type.
  for (TZefaProjectToolbar* bar : std::initializer_list<TZefaProjectToolbar*>{&colors, &fills, &fonts, &lines}) {
    ASSERT_TRUE(bar->Bitmap()) << bar->Caption;
    EXPECT_EQ(bar->Bitmap()->Width(), 24);
    EXPECT_EQ(bar->Bitmap()->Height(), 24);
  }

  // The shortcut rows of the text actions, none with a key.
  std::vector<std::string> rows;
  // A star is added to the name of a row whose first key is set, so the plain names expected below
  // also prove that no key was assigned.
  CreateShortCutProc = [&](const std::string& Name, TComponent*, const std::string&, uint16_t First, uint16_t) {
    rows.push_back(Name + (First ? "*" : ""));
  };
  TOwned<TFontEditorProjectEditor> editor(Create<TFontEditorProjectEditor>());
  editor->AddShortCuts();
  EXPECT_EQ(rows, (std::vector<std::string>{"Text Actions", "Set Font Bold", "Set Font Italic", "Set Font Underline",
                                            "Set Left Justify", "Set Center Justify", "Set Right Justify"}));

  // Pictures of the four bars for a person to look at.
  if (const char* shots = getenv("ZF_SCREENSHOT_DIR")) {
    // This block runs only when ZF_SCREENSHOT_DIR is set, and it checks nothing.
    PageFixture page;
    auto* t = page.Add<TZefaText>(page.page, 1, 1);
    t->GetFont()->SetStyle(fsBold);
    auto* r = page.Add<TZefaRectangle>(page.page, 1, 2);
    r->SetFillStyle(fsDiagCross);
    PropertyPanel().Select(t);
    colorForm.Model.Mark(clRed, clSilver);
    colorForm.Refresh();
    fontForm.Model.Initialize();
    fontForm.FillFontList();
    fontForm.Model.Update();
    fontForm.Refresh();
    lineForm.FillWidthList();
    // Select adds to the selection, so the text has to go before the rectangle comes in. The font
    // bar was refreshed earlier and keeps showing the text's bold.
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(r);
    fillForm.Model.AfterPropertiesModified();
    fillForm.Refresh();
    lineForm.Model.AfterPropertiesModified();
    lineForm.Refresh();
    for (TZefaProjectToolbar* bar : std::initializer_list<TZefaProjectToolbar*>{&colors, &fills, &fonts, &lines}) {
      // A bar as the designer lays one out; the widgets go back afterwards.
      QWidget tb;
      tb.setAutoFillBackground(true);
      auto* row = new QHBoxLayout(&tb);
      row->setContentsMargins(4, 3, 4, 3);
      row->setSpacing(1);
      std::vector<std::pair<QWidget*, QWidget*>> owners;
      for (TZefaWidget item : bar->Items) {
        auto* w = static_cast<QWidget*>(item);
        // The parent is noted before addWidget, which makes the bar the widget's parent.
        owners.emplace_back(w, w->parentWidget());
        if (w->objectName() == "gap" || w->objectName() == "line") w->setFixedWidth(8);
        row->addWidget(w);
        w->show();
      }
      tb.adjustSize();
      tb.show();
      // Lets pending layout and paint events run before the picture is taken.
      QApplication::processEvents();
      tb.grab().save(QString(shots) + "/toolbar_" + QString::fromStdString(bar->Caption).toLower() + ".png");
      // A QWidget deletes its children, so each widget must leave the bar before the bar goes out
      // of scope. Otherwise the separators, which the vector also owns, would be deleted twice.
      for (auto [w, owner] : owners) w->setParent(owner);
    }
    // This is a plain TEST without the fixture's TearDown, so the selection is cleared here,
    // before the page with the selected rectangle goes away.
    PropertyPanel().ClearSelection();
  }
}

}  // namespace
}  // namespace zefa::designer
