// Both wizards clicked through offscreen on a project with two views; each
// step's page is also written to a picture for a person to look at.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/wizard_master_detail.h"
#include "designer/tools/wizard_simple_table.h"
#include "designer/tools/wizard_views.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

// Clicks two wizard dialogs through by their own buttons, over a project holding the views
// Customer and Orders. The fixture builds that project afresh for each test; the tests tick rows
// on the current page, press Next, and read the outcome from the wizard's model and the project's
// list of reports. Rows have to be ticked before Next on a page that demands a choice, because Qt
// ignores click() on a disabled button.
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
  // Drops the project before the members go: they are destroyed in reverse order, so the paper
  // size would otherwise change back while the project still lives.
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
  static void Check(QListWidget* List, std::initializer_list<int> Rows) {
    for (int r : Rows) List->item(r)->setCheckState(Qt::Checked);
  }
  static void Shoot(TWizardDialog& D, const std::string& Name) {
    D.show();
    // Lets Qt finish the layout and painting that show() only asked for, before the picture is
    // taken.
    QApplication::processEvents();
    D.grab().save(QDir::current().filePath(QString::fromStdString("wizard_" + Name + ".png")));
  }
  static QListWidget* ListOn(TWizardDialog& D, int Index = 0) {
    // Searches only the page now showing, so a list of another step is never picked; Index tells
    // two lists on one page apart.
    return D.Pages()->currentWidget()->findChildren<QListWidget*>().at(Index);
  }
};

TEST_F(WizardViewsTest, SimpleTableClickedThrough) {
  TSimpleTableWizard model(*fx->project);
  TSimpleTableWizardDialog d(model);
  EXPECT_FALSE(d.BackButton()->isEnabled());
  Shoot(d, "simple_0");
  d.NextButton()->click();
  EXPECT_FALSE(d.NextButton()->isEnabled());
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
  // Counted just before the last click, so the one report more can only come from Generate.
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
  Check(ListOn(d), {0, 1});
  d.NextButton()->click();
  d.NextButton()->click();
  Check(ListOn(d), {0, 2});
  d.NextButton()->click();
  d.NextButton()->click();
  // Six clicks on Next have led here, one step each.
  ASSERT_EQ(model.Step(), 6);
  Check(ListOn(d, 0), {0});
  Check(ListOn(d, 1), {1});
  EXPECT_EQ(model.MasterKeyPanel(), "Master Keys Selected: 1");
  Shoot(d, "master_detail_6");
  d.NextButton()->click();
  // One click leads from step 6 to step 8; step 7 is passed over here.
  EXPECT_EQ(model.Step(), 8);
  Shoot(d, "master_detail_8");
  d.NextButton()->click();
  const size_t reports = fx->project->Reports.size();
  d.NextButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(fx->project->Reports.size(), reports + 1);
}

}  // namespace
}  // namespace zefa
