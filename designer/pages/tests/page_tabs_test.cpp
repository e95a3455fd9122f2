// Page tabs and palette buttons: what a tab change selects, what code
// changes leave alone, refused changes, changes during a load, and how a
// palette button sets up placement.
#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "designer/pages/page_designer_form.h"
#include "designer/pages/page_rulers.h"
#include "designer/pages/tests/page_fixture.h"
#include "runtime/classes/owned.h"

using namespace zefa;
using namespace zefa::testing;

namespace {

// Answers the page-change question as told.
class TAnsweringEditor : public TZefaMasterProjectEditor {
 public:
  bool Answer = true;
  int Asked = 0;
  bool BeforePageChange() override {
    ++Asked;
    return Answer;
  }
};

// Opens two pages of one report in a form with a tab each, under an event handler whose editor can
// refuse a page change. The text on the second page gives the tests something to select that is
// not a page.
struct TabsFixture : PageFixture {
  TabsFixture() {
    handler.reset(Create<TZefaPageDesignerEventHandler>());
    oldHandler = PageDesignerEventHandler;
    PageDesignerEventHandler = handler.get();
    editor = new TAnsweringEditor;
    // The fixture holds its own reference, so editor stays valid after the handler is gone; the
    // destructor releases it last.
    editor->AddRef();
    handler->AddEditor(editor);
    page2 = report->NewPage();
    report->LoadPage(page);
    report->LoadPage(page2);
    project->ActiveReport = report;
    form = std::make_unique<TPageDesignerForm>();
    // The panel gets a size and is shown so that the tab bar has real rectangles for ClickTab to
    // aim at.
    form->PagePanel->resize(800, 600);
    form->PagePanel->show();
    tab1 = form->OpenPage(page, 96);
    tab2 = form->OpenPage(page2, 96);
    text = Add(page2, 1, 1);
  }
  // Takes things down against the order of their setup: the form goes while the handler is still
  // installed, and the handler goes before the fixture gives up its reference to the editor.
  ~TabsFixture() {
    PropertyPanel().ClearSelection();
    form.reset();
    PageDesignerEventHandler = oldHandler;
    handler.reset();
    editor->Release();
  }
  // Sends a real mouse click to the middle of the tab, so the change takes the user's path and not
  // that of setCurrentIndex or ShowPage.
  void ClickTab(int Index) {
    QTest::mouseClick(form->TabBar, Qt::LeftButton, {}, form->TabBar->tabRect(Index).center());
  }
  TOwned<TZefaPageDesignerEventHandler> handler;
  TZefaPageDesignerEventHandler* oldHandler = nullptr;
  TAnsweringEditor* editor;
  TZefaPage* page2;
  std::unique_ptr<TPageDesignerForm> form;
  TPageTab* tab1;
  TPageTab* tab2;
  TZefaText* text;
};

}  // namespace

TEST(PageTabs, ChangesSelectThePageUnlessShownFromCode) {
  TabsFixture f;
  f.ClickTab(1);
  EXPECT_EQ(f.form->PageControl->currentIndex(), 1);
  EXPECT_EQ(CurrentDesigner, f.tab2->Canvas());
  EXPECT_EQ(f.form->CurrentPage, f.page2);
  EXPECT_EQ(PropertyPanel().Selection(0), f.page2);
  EXPECT_EQ(f.report->ActivePageName, f.page2->Name());
  EXPECT_EQ(f.editor->Asked, 1);
  // A press on the active tab selects its page again.
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(f.text);
  // The index does not change here, so nobody is asked; the count checked at the end of the test
  // is still 1.
  f.ClickTab(1);
  EXPECT_EQ(PropertyPanel().Selection(0), f.page2);
  // ShowPage from code: the tab changes, the selection stays, nobody is asked.
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(f.text);
  TOwned<TZefaPageDesignerEditor> editor(Create<TZefaPageDesignerEditor>());
  editor->ShowPage(f.page);
  EXPECT_EQ(f.form->PageControl->currentIndex(), 0);
  EXPECT_EQ(CurrentDesigner, f.tab1->Canvas());
  // The selected text lies on the second page although the first one is now shown.
  EXPECT_EQ(PropertyPanel().Selection(0), f.text);
  EXPECT_EQ(f.editor->Asked, 1);
}

TEST(PageTabs, ARefusedChangeKeepsTheTab) {
  TabsFixture f;
  f.editor->Answer = false;
  f.ClickTab(1);
  EXPECT_EQ(f.form->PageControl->currentIndex(), 0);
  // The refusal is asked for once only; going back to the old tab must not raise the question
  // again.
  EXPECT_EQ(f.editor->Asked, 1);
  f.editor->Answer = true;
  f.ClickTab(1);
  EXPECT_EQ(f.form->PageControl->currentIndex(), 1);
}

TEST(PageTabs, ChangesDuringALoadWaitForItsEnd) {
  TabsFixture f;
  TOwned<TZefaPageDesignerEditor> editor(Create<TZefaPageDesignerEditor>());
  // Cleared so that anything the tab change sets during the load would show.
  CurrentDesigner = nullptr;
  PropertyPanel().ClearSelection();
  // Between this call and AfterViewChange the tab index moves, but the current designer and the
  // selection do not follow. AfterViewChange then catches up with the tab that is current at that
  // moment.
  editor->PrepareViewChange(true);
  f.form->PageControl->setCurrentIndex(1);
  EXPECT_EQ(CurrentDesigner, nullptr);
  EXPECT_EQ(PropertyPanel().SelectionCount(), 0);
  editor->AfterViewChange(true);
  EXPECT_EQ(CurrentDesigner, f.tab2->Canvas());
  EXPECT_EQ(PropertyPanel().Selection(0), f.page2);
}

TEST(PageTabs, TheCanvasSitsBesideTheRulers) {
  TabsFixture f;
  f.form->PageControl->setCurrentIndex(0);
  f.tab1->resize(700, 500);
  // The test does not wait for the event loop, so the layouts are activated by hand, the outer one
  // first; otherwise the positions below could still be those from before the resize.
  f.tab1->layout()->activate();
  for (QLayout* l : f.tab1->findChildren<QLayout*>()) l->activate();
  TZIDEDesigner* canvas = f.tab1->Canvas();
  // All three positions are mapped to the tab, because the widgets may have different parents.
  const QPoint atCanvas = canvas->mapTo(f.tab1, QPoint(0, 0));
  const QPoint horz = f.tab1->HorzRuler()->mapTo(f.tab1, QPoint(0, 0));
  const QPoint vert = f.tab1->VertRuler()->mapTo(f.tab1, QPoint(0, 0));
  // The same 27 is the column where the inch case in rulers_test.cpp expects the tick of the
  // border's edge.
  EXPECT_EQ(atCanvas.x() - horz.x(), 27);
  EXPECT_EQ(atCanvas.y() - vert.y(), 2);
}

TEST(PageTabs, RulersFollowTheSetting) {
  TabsFixture f;
  PageDesignerSettings().DisplayRulers = false;
  // The new setting reaches the rulers through Refresh.
  f.tab1->Canvas()->Refresh();
  // isHidden tells whether the ruler itself was hidden, while isVisible would also depend on the
  // tab and the form around it.
  EXPECT_TRUE(f.tab1->HorzRuler()->isHidden());
  EXPECT_TRUE(f.tab1->VertRuler()->isHidden());
  PageDesignerSettings().DisplayRulers = true;
  f.tab1->Canvas()->Refresh();
  EXPECT_FALSE(f.tab1->HorzRuler()->isHidden());
  EXPECT_FALSE(f.tab1->VertRuler()->isHidden());
}

// The cases run in order on shared globals, so each must also undo the one before: Shift with
// Control has to clear the repeat flag left by Shift alone, and the unknown name has to clear the
// class left by the text button.
TEST(PaletteButtons, ShiftAloneRepeatsAndUnknownNamesClear) {
  QWidget palette;
  auto* pointer = new TZefaDesignButton("", &palette);
  auto* text = new TZefaDesignButton("TZefaText", &palette);
  auto* bogus = new TZefaDesignButton("TNoSuchComponent", &palette);
  struct Case {
    TZefaDesignButton* button;
    Qt::KeyboardModifiers mods;
    bool placing, repeat;
  } cases[] = {
      {text, Qt::NoModifier, true, false},
      {text, Qt::ShiftModifier, true, true},
      {text, Qt::ShiftModifier | Qt::ControlModifier, true, false},
      {bogus, Qt::NoModifier, false, false},
      {pointer, Qt::NoModifier, false, false},
  };
  for (const Case& k : cases) {
    QTest::mousePress(k.button, Qt::LeftButton, k.mods);
    QTest::mouseRelease(k.button, Qt::LeftButton, k.mods);
    EXPECT_EQ(PlaceClass != nullptr, k.placing) << k.button->ZefaName;
    EXPECT_EQ(RepeatPlace, k.repeat) << k.button->ZefaName;
    // The pressed button becomes current even when its name gives no class to place.
    EXPECT_EQ(CurrentDesignButton, k.button);
  }
  QTest::mousePress(text, Qt::LeftButton);
  text->ResetToPointer();
  EXPECT_TRUE(pointer->isChecked());
  EXPECT_FALSE(text->isChecked());
  // The buttons die with the palette at the end of the test, so the globals must not keep pointing
  // to one of them or leave placement switched on for later tests.
  PlaceClass = nullptr;
  RepeatPlace = false;
  CurrentDesignButton = nullptr;
}
