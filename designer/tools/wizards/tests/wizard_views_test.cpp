// Both wizards clicked through offscreen on a project with two views; each
// step's page is also written to a picture for a person to look at.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include "designer/pages/tests/page_fixture.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/wizards/wizard_master_detail.h"
#include "designer/tools/wizards/wizard_menu.h"
#include "designer/tools/wizards/wizard_simple_table.h"
#include "designer/tools/wizards/wizard_views.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_report.h"

namespace zefa {
namespace {

// Two views are the least the master/detail wizard can work with. CustNo is row 0 in Customer but
// row 1 in Orders, which is why the key lists below are checked at different rows.
struct WizardViewsTest : ::testing::Test {
  TZefaHookScope hooks;
  std::unique_ptr<testing::PageFixture> fx;
  TRestoreOnExit<double> keepWidth{PaperWidth}, keepHeight{PaperHeight};
  void SetUp() override {
    PaperWidth = 8.5;
    PaperHeight = 11;
    fx = std::make_unique<testing::PageFixture>();
    View("Customer", {"CustNo", "Name", "City"});
    View("Orders", {"OrderNo", "CustNo", "Item"});
  }
  void TearDown() override { fx.reset(); }
  void View(const std::string& Name, std::vector<std::string> Fields) {
    auto* v = dynamic_cast<TZefaDataView*>(fx->project->NewDataObject(TZefaDataView::StaticClass()));
    v->SetName(Name);
    for (const std::string& n : Fields) {
      auto* f = Create<TZefaStringField>(v);
      f->SetParent(v);
      f->SetFieldName(n);
      f->SetSize(10);
    }
  }
  // The check is set on the list item, as a click would do, and not in the model; the dialog has
  // to carry it over before Next becomes enabled.
  static void Check(QListWidget* List, std::initializer_list<int> Rows) {
    for (int r : Rows) List->item(r)->setCheckState(Qt::Checked);
  }
  // The dialog is shown and its pending events are handled before the grab, so that the page is
  // laid out in the picture. A name such as simple_0 becomes wizard_simple_0.png in the current
  // directory.
  static void Shoot(TWizardDialog& D, const std::string& Name) {
    D.show();
    QApplication::processEvents();
    D.grab().save(QDir::current().filePath(QString::fromStdString("wizard_" + Name + ".png")));
  }
  // The search covers the current page alone, so lists on the hidden pages cannot be picked by
  // mistake. Index tells the two lists of the key page apart.
  static QListWidget* ListOn(TWizardDialog& D, int Index = 0) {
    return D.Pages()->currentWidget()->findChildren<QListWidget*>().at(Index);
  }
};

TEST_F(WizardViewsTest, SimpleTableClickedThrough) {
  // The model is declared before the dialog that uses it and so is destroyed after it.
  TSimpleTableWizard model(*fx->project);
  TSimpleTableWizardDialog d(model);
  EXPECT_FALSE(d.BackButton()->isEnabled());
  Shoot(d, "simple_0");
  d.NextButton()->click();
  EXPECT_FALSE(d.NextButton()->isEnabled());
  // Two checked rows, CustNo and City, keep the arranging page in the sequence.
  Check(ListOn(d), {0, 2});
  EXPECT_TRUE(d.NextButton()->isEnabled());
  Shoot(d, "simple_1");
  d.NextButton()->click();
  EXPECT_EQ(model.Step(), 2);
  Shoot(d, "simple_2");
  d.NextButton()->click();
  Shoot(d, "simple_3");
  d.NextButton()->click();
  EXPECT_EQ(d.NextButton()->text().toStdString(), "&Generate");
  Shoot(d, "simple_4");
  // The count is taken just before the last click, so the difference of one is due to Generate
  // alone.
  const size_t reports = fx->project->Reports.size();
  d.NextButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(fx->project->Reports.size(), reports + 1);
}

TEST_F(WizardViewsTest, MasterDetailClickedThrough) {
  TMasterDetailWizard model(*fx->project);
  TMasterDetailWizardDialog d(model);
  d.NextButton()->click();  // master Customer
  EXPECT_EQ(ListOn(d)->count(), 1);  // only Orders offered
  d.NextButton()->click();
  // Two fields are checked on the master side and later on the detail side, so each arranging page
  // needs a click of its own.
  Check(ListOn(d), {0, 1});
  d.NextButton()->click();
  d.NextButton()->click();
  Check(ListOn(d), {0, 2});
  d.NextButton()->click();
  d.NextButton()->click();
  ASSERT_EQ(model.Step(), 6);
  // Row 0 of the first list and row 1 of the second are both CustNo, one key a side, which lets
  // Next go from 6 straight to 8.
  Check(ListOn(d, 0), {0});
  Check(ListOn(d, 1), {1});
  EXPECT_EQ(model.MasterKeyPanel(), "Master Keys Selected: 1");
  Shoot(d, "master_detail_6");
  d.NextButton()->click();
  EXPECT_EQ(model.Step(), 8);
  Shoot(d, "master_detail_8");
  d.NextButton()->click();
  const size_t reports = fx->project->Reports.size();
  d.NextButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(fx->project->Reports.size(), reports + 1);
}

// Keys go where the person looks: a page newly shown takes them in its
// first field, not the Next button clicked a moment ago, and on the last
// page Generate is no default button, so neither Enter in a field nor a
// Space meant for a list makes the report.
TEST_F(WizardViewsTest, KeysGoToThePageAndGenerateIsNoDefaultButton) {
  TSimpleTableWizard model(*fx->project);
  TSimpleTableWizardDialog d(model);
  d.show();
  // Widgets get real keyboard focus only in the active window, so the dialog is activated and the
  // events are handled before focus is examined.
  QApplication::setActiveWindow(&d);
  QApplication::processEvents();
  EXPECT_TRUE(d.NextButton()->isDefault());
  // A programmed click does not move the focus as a mouse click may, so the button is given it
  // first; the page change then has to take it away.
  d.NextButton()->setFocus();
  d.NextButton()->click();
  ASSERT_EQ(model.Step(), 1);
  EXPECT_EQ(d.focusWidget(), ListOn(d));
  Check(ListOn(d), {0, 1});
  d.NextButton()->click();
  d.NextButton()->click();
  ASSERT_EQ(model.Step(), 3);
  auto* title = qobject_cast<QLineEdit*>(d.focusWidget());
  ASSERT_NE(title, nullptr) << "the options page starts in its first field";
  EXPECT_TRUE(d.NextButton()->isDefault());
  // Return in a line edit reaches the dialog's default button, which is still Next here, and moves
  // on to the font page.
  QTest::keyClick(title, Qt::Key_Return);
  ASSERT_EQ(model.Step(), 4);
  EXPECT_FALSE(d.NextButton()->isDefault());
  // Clearing the default alone would not do: a dialog turns an auto-default button into its
  // default when it gets the focus.
  EXPECT_FALSE(d.NextButton()->autoDefault());
  const size_t reports = fx->project->Reports.size();
  // If nothing on the page has the focus, the keys go to the dialog itself, where Return would
  // look for a default button.
  QWidget* focused = d.focusWidget() ? d.focusWidget() : &d;
  EXPECT_NE(focused, d.NextButton());
  QTest::keyClick(focused, Qt::Key_Return);
  QTest::keyClick(focused, Qt::Key_Space);
  EXPECT_EQ(fx->project->Reports.size(), reports);
  // Zero is the result of a dialog that has not been accepted.
  EXPECT_EQ(d.result(), 0);
  d.BackButton()->click();
  EXPECT_TRUE(d.NextButton()->isDefault());
}

// The master/detail field pages name the view they list; after either
// wizard the panel shows the new report's first page by its given name.
TEST_F(WizardViewsTest, FieldPagesNameTheirViewAndThePanelShowsWhatWasMade) {
  TMasterDetailWizard model(*fx->project);
  {
    // The inner scope ends this dialog before the runners below open their own.
    TMasterDetailWizardDialog d(model);
    d.NextButton()->click();
    d.NextButton()->click();
    ASSERT_EQ(model.Step(), 2);
    EXPECT_EQ(d.findChild<QLabel*>("MasterFieldsPnl")->text().toStdString(), "DataView: Customer");
    EXPECT_EQ(d.findChild<QLabel*>("DetailFieldsPnl")->text().toStdString(), "DataView: Orders");
  }
  InstallWizardViews();
  // Runs from inside the modal dialog's event loop, finds the dialog there and clicks it to its
  // end. Without a modal wizard it does nothing.
  const auto clickThrough = [] {
    auto* d = dynamic_cast<TWizardDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    // Twenty clicks are more than the ten steps of the longer wizard; the bound keeps a page that
    // refuses to move on from looping forever.
    for (int i = 0; i < 20 && d->isVisible(); ++i) {
      // The lists of views have no check boxes and are left alone. Checking one field makes the
      // wizard pass by the arranging pages.
      if (auto* list = d->Pages()->currentWidget()->findChild<QListWidget*>();
          list && list->count() > 0 && (list->item(0)->flags() & Qt::ItemIsUserCheckable))
        list->item(0)->setCheckState(Qt::Checked);
      // A page with two lists is the key page, where both sides need a check: one key against one
      // is accepted.
      if (const auto lists = d->Pages()->currentWidget()->findChildren<QListWidget*>(); lists.size() == 2)
        for (QListWidget* l : lists)
          if (l->count() > 0 && (l->item(0)->flags() & Qt::ItemIsUserCheckable)) l->item(0)->setCheckState(Qt::Checked);
      d->NextButton()->click();
    }
  };
  // The panel starts out showing a data object, so finding the new page there proves that the
  // wizard changed the selection.
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(fx->project->DataObjects.at(0));
  for (auto* run : {&WizardRunners().SimpleTable, &WizardRunners().MasterDetail}) {
    const size_t before = fx->project->Reports.size();
    // The clicks are queued before the runner starts, because its modal loop returns only once the
    // dialog is closed.
    QTimer::singleShot(0, clickThrough);
    (*run)(*fx->project);
    ASSERT_EQ(fx->project->Reports.size(), before + 1);
    TZefaReport* made = fx->project->Reports.back();
    ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
    EXPECT_EQ(PropertyPanel().Selection(0), made->Child(0));
    EXPECT_EQ(made->Child(0)->Name(), "MainPage");
  }
  // Empties the shared runners so that the installed dialogs do not reach into other tests.
  WizardRunners() = {};
}

}  // namespace
}  // namespace zefa
