// The inspector widget under offscreen QTest: typing into the inline edit,
// Enter and Esc, the split drag, the password echo and the painted colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/editor_registries.h"
#include "designer/inspector/property_inspector.h"
#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
#include "platform/utf8.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/text/shown_text.h"
#include "runtime/output/token_expansion.h"

namespace zefa {
namespace {

// Drives the inspector widget with key and mouse events and compares the result with the
// component, the row model and pixels of the grabbed widget. Selecting a component in
// PropertyPanel() fills the rows, clicking a row places the inline edit on it, and Enter passes
// the text through the row's property editor to the component. Two small editors, registered for
// the Text property by single tests, supply a password and a painted value. The fixture replaces
// the message boxes by a counter and rebuilds the page, rows and view for each test.
class TSecretTestEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TSecretTestEditor)
 public:
  uint8_t GetAttributes() override { return paPassword; }
};
ZF_DEFINE_CLASS(TSecretTestEditor, TZefaStringPropertyEditor, "property_inspector_test")

// Paints a red swatch and the text beside it, as the colour editor does.
class TSwatchTestEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TSwatchTestEditor)
 public:
  void PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) override {
    // The text starts at Left + 44, clear of the swatch that ends at Left + 41, so a test can look
    // for each in its own area.
    Canvas.TextRect(Rect, Rect.Left + 44, Rect.Top + 1, Value);
    // Red sits in the low byte of this colour value; the test looks for it as QColor(255, 0, 0).
    Canvas.Brush().SetColor(0x0000FF);
    Canvas.Rectangle(Rect.Left + 1, Rect.Top + 1, Rect.Left + 41, Rect.Bottom - 1);
  }
};
ZF_DEFINE_CLASS(TSwatchTestEditor, TZefaStringPropertyEditor, "property_inspector_test")

struct Silent : platform::UiServices {
  int* boxes;
  explicit Silent(int* b) : boxes(b) {}
  // Answers with the default button, and the count tells a test how many boxes came up.
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int def) override {
    ++*boxes;
    return def;
  }
};

// The view refers to the rows, and the selection to components of the page, so TearDown takes them
// apart in the reverse order of SetUp.
struct InspectorTest : ::testing::Test {
  TZefaHookScope hooks;
  int boxes = 0;
  std::unique_ptr<platform::UiServices> previous;
  std::unique_ptr<testing::PageFixture> fx;
  std::unique_ptr<TZefaPropertyRows> rows;
  std::unique_ptr<TZefaPropertyInspector> view;
  // Read when the fixture is constructed, before SetUp changes the level.
  uint8_t savedLevel = UserLevel;
  TZefaText* text = nullptr;

  void SetUp() override {
    previous = platform::InstallServices(std::make_unique<Silent>(&boxes));
    UserLevel = 2;
    designer::ClearEditorRegistries();
    fx = std::make_unique<testing::PageFixture>();
    rows = std::make_unique<TZefaPropertyRows>(PropertyPanel());
    // The remembered row is shared between tests; setting it keeps the starting row independent of
    // the test that ran before.
    TZefaPropertyRows::RememberedRowName() = "Name";
    view = std::make_unique<TZefaPropertyInspector>(*rows);
    view->resize(240, 400);
    view->show();
    text = fx->Add(fx->page, 1, 1);
  }
  void TearDown() override {
    // Must precede fx.reset(), or the panel would go on holding components of a page that is gone.
    PropertyPanel().ClearSelection();
    view.reset();
    rows.reset();
    fx.reset();
    designer::ClearEditorRegistries();
    UserLevel = savedLevel;
    platform::InstallServices(std::move(previous));
  }
  void Select(TZefaComponent* C) {
    PropertyPanel().ClearSelection();
    PropertyPanel().Select(C);
  }
  // A failed ASSERT in here returns to the test without ending it.
  void ClickRow(const std::string& Name) {
    const int row = rows->IndexOfRow(Name);
    ASSERT_GE(row, 0) << Name;
    // Rows are 16 pixels high and the click goes to the middle: row 3 is hit at y = 56. x = 10
    // lies in the name column.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(10, 16 * row + 8));
    ASSERT_EQ(rows->CurrentRow(), row);
  }
};

TEST_F(InspectorTest, TypingAndEnterSetTheValueEscRestoresIt) {
  Select(text);
  ClickRow("Width");
  QLineEdit* edit = view->InlineEdit();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->y(), 16 * rows->CurrentRow() + 1);
  // Resets the changed flag, so that the check after Enter shows the edit itself set it.
  fx->project->ClearChanged();
  edit->selectAll();
  QTest::keyClicks(edit, "2.5");
  // Typing alone leaves the component as it is; Enter applies the text.
  EXPECT_DOUBLE_EQ(text->GetWidth(), 1);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);
  EXPECT_TRUE(fx->project->DataChanged);

  const QString shown = edit->text();
  edit->selectAll();
  QTest::keyClicks(edit, "9");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->text(), shown);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);

  // A refused text: one box, nothing changed.
  edit->selectAll();
  QTest::keyClicks(edit, "wide");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(boxes, 1);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 2.5);

  // Up moves to the row above.
  const int row = rows->CurrentRow();
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(rows->CurrentRow(), row - 1);
}

// The edit shows a readable form of the text, while the component keeps control bytes, macro
// tokens and stray bytes. Enter on an unchanged shown text must give back the stored bytes, not a
// re-encoding of what is shown.
TEST_F(InspectorTest, TextsHoldingCodesSurviveANoOpEditByteForByte) {
  std::vector<std::string> texts;
  for (int m = 0; m <= 35; ++m) texts.push_back("Page " + MacroToken(m));
  texts.push_back(PIVarToken("Total") + " of " + MacroToken(10));
  // The literals are split because a hex escape takes in as many hex digits as follow: "\x01B"
  // would be the single byte 0x1B.
  texts.push_back("\x01" "B+\x02" "I+\x04" "Bold\x01" "B-\x02" "I-\x04 plain");
  texts.push_back("\x01" "FArial\x02Z12");  // a group to the end
  texts.push_back("one\r\ntwo\tthree");
  // C3 A9 is a valid UTF-8 character, while FB alone is not, so the shown text has to differ from
  // the stored one.
  texts.push_back("Caf\xC3\xA9 \xFB stray");
  // Saves the whole project, so a side effect of the edit outside the text is noticed too.
  auto saved = [&] {
    TMemoryStream s;
    fx->project->SaveToStream(s);
    return s.Bytes();
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    text->SetText(t);
    Select(text);
    const std::vector<uint8_t> before = saved();
    ClickRow("Text");
    QLineEdit* edit = view->InlineEdit();
    const std::string shown = edit->text().toStdString();
    EXPECT_EQ(shown, ShownText(t));
    EXPECT_TRUE(IsValidUtf8Text(shown) && shown.find('\xFD') == std::string::npos);
    QTest::keyClick(edit, Qt::Key_End);
    // The space and its removal make the edit count as typed in, yet leave the shown text as it
    // was.
    QTest::keyClick(edit, Qt::Key_Space);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(text->GetText(), t);
    EXPECT_EQ(saved(), before);
  }
  // The page number of a page header: the word typed over, the macro kept.
  text->SetText("Page " + MacroToken(11));
  Select(text);
  ClickRow("Text");
  QLineEdit* edit = view->InlineEdit();
  EXPECT_EQ(edit->text(), QString::fromUtf8("Page \u00ab" "CurrentPage\u00bb"));
  QTest::keyClick(edit, Qt::Key_Home);
  // Four deletes remove "Page" and leave the space before the macro, hence "Sheet " in the result.
  for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, "Sheet");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(text->GetText(), "Sheet " + MacroToken(11));
  // A copy through the component clipboard carries the bytes.
  CurrentDesigner = fx->canvas.get();
  // Resets the global when the test is left, also by a failed ASSERT.
  TScopeGuard noDesigner([] { CurrentDesigner = nullptr; });
  PropertyPanel().CopySelection();
  PropertyPanel().PasteSelection();
  ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
  // Pasting selects the new component, so the text checked next is that of the copy.
  ASSERT_NE(PropertyPanel().Selection(0), text);
  EXPECT_EQ(dynamic_cast<TZefaText*>(PropertyPanel().Selection(0))->GetText(), "Sheet " + MacroToken(11));
}

TEST_F(InspectorTest, KeysOfTheInlineEdit) {
  text->SetLocked(true);
  Select(text);
  QLineEdit* edit = view->InlineEdit();
  // Locked by itself: Up and Down only jump between the two lock rows.
  ASSERT_EQ(rows->Editor(rows->CurrentRow())->GetName(), "Locked");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(rows->Editor(rows->CurrentRow())->GetName(), "Locked");
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(rows->Editor(rows->CurrentRow())->GetName(), "DevLocked");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(rows->Editor(rows->CurrentRow())->GetName(), "Locked");

  text->SetLocked(false);
  // The lock was changed on the component directly, so the panel has to be told before other rows
  // can be used.
  PropertyPanel().Modified(true);
  ClickRow("DisplayOn");
  const std::vector<std::string> values = rows->ValueListItems();
  ASSERT_GE(values.size(), 2u);
  const std::string before = rows->EditText();
  const auto at = std::find(values.begin(), values.end(), before);
  // The value after the current one, going round to the first from the last or from a text that is
  // not in the list.
  const std::string next = at == values.end() || at + 1 == values.end() ? values.front() : *(at + 1);
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(rows->EditText(), next);
  // Ctrl+Enter applies the value at once; no further Enter is needed.
  EXPECT_EQ(rows->Editor(rows->CurrentRow())->GetValue(), next);

  // Alt+Down opens the list, F4 in it closes it again.
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(view->ValueList()->isVisible());
  EXPECT_EQ(view->ValueList()->count(), static_cast<int>(values.size()));
  QTest::keyClick(view->ValueList(), Qt::Key_F4);
  EXPECT_FALSE(view->ValueList()->isVisible());
}

TEST_F(InspectorTest, TheSplitStaysInsideThePanel) {
  Select(text);
  struct Case {
    int to, want;
  };
  // The view is 240 wide and the split keeps 20 from either side: 5 becomes 20, 1000 becomes 220,
  // and 100 stays.
  for (const Case c : {Case{5, 20}, Case{1000, 220}, Case{100, 100}}) {
    const int from = view->SplitPos();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(from, 4));
    // Built by hand so that the move carries the left button as held down, which makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(c.to, 4), view->mapToGlobal(QPointF(c.to, 4)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(c.to, 4));
    EXPECT_EQ(view->SplitPos(), c.want) << c.to;
  }
  // The edit follows the split: after the last case it starts at 104.
  EXPECT_EQ(view->InlineEdit()->x(), view->SplitPos() + 4);
}

// Looks for an exact colour match. QRect's right() and bottom() are the last pixels inside, hence
// the <= in both loops.
bool HasPixel(const QImage& Image, QRect Area, QColor Colour) {
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (Image.pixelColor(x, y) == Colour) return true;
  return false;
}

TEST_F(InspectorTest, LockedNamesAreMaroonAndPasswordsShowStars) {
  designer::DoRegisterZefaPropertyEditor(TypeInfoString(), &TZefaText::StaticClass(), "Text",
                                         TSecretTestEditor::StaticClass());
  text->SetText("abcd");
  Select(text);
  const QColor maroon(128, 0, 0);
  QImage plain = view->grab().toImage();
  // Without this check, maroon from another source in the name column could pass for the lock
  // colour below.
  EXPECT_FALSE(HasPixel(plain, QRect(0, 0, view->SplitPos(), 16 * rows->RowCount()), maroon));
  ClickRow("Text");
  EXPECT_EQ(view->InlineEdit()->displayText(), "****");
  EXPECT_EQ(rows->PaintedValue(rows->CurrentRow()), "****");

  text->SetLocked(true);
  PropertyPanel().Modified(true);
  QImage locked = view->grab().toImage();
  EXPECT_TRUE(HasPixel(locked, QRect(0, 0, view->SplitPos(), 16 * rows->RowCount()), maroon));
}

// The value cell is painted by the row's editor: its picture and its text
// in the highlight colour, where the row is not being edited.
TEST_F(InspectorTest, TheEditorPaintsTheValueCell) {
  designer::DoRegisterZefaPropertyEditor(TypeInfoString(), &TZefaText::StaticClass(), "Text",
                                         TSwatchTestEditor::StaticClass());
  text->SetText("WWWW");
  Select(text);
  // Puts the inline edit on another row, since it would cover the painted cell of Text.
  ClickRow("Name");
  const int row = rows->IndexOfRow("Text");
  ASSERT_GE(row, 0);
  const QImage image = view->grab().toImage();
  const int left = view->SplitPos() + 3;
  // Lies within the painted swatch: the editor fills from left + 1 to left + 41, and this area
  // covers left + 2 to left + 39.
  const QRect swatch(left + 2, 16 * row + 2, 38, 12);
  const QRect label(left + 44, 16 * row, 40, 15);
  EXPECT_TRUE(HasPixel(image, swatch, QColor(255, 0, 0)));
  EXPECT_FALSE(HasPixel(image, label, QColor(255, 0, 0)));
  EXPECT_TRUE(HasPixel(image, label, view->palette().color(QPalette::Highlight)));
  // Left of the value column nothing of it shows.
  EXPECT_FALSE(HasPixel(image, QRect(0, 16 * row, view->SplitPos(), 15), QColor(255, 0, 0)));
}

}  // namespace
}  // namespace zefa
