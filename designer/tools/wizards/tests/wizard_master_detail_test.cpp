// The master/detail wizard driven through its steps without a window: the
// detail views offered, key counts, key joins, skips and the indented detail.
#include <gtest/gtest.h>

#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/wizards/wizard_master_detail.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

// The views are made in the order A, Customer, Orders, and the tests pick them by position: index
// 1 among all views is Customer. The sizes given here also feed the column widths worked out in
// the report test.
struct MasterDetailTest : ::testing::Test {
  TZefaHookScope hooks;
  std::unique_ptr<testing::PageFixture> fx;
  TZefaDataView *a = nullptr, *cust = nullptr, *orders = nullptr;
  // Both initialisers read the global paper size when the fixture is constructed, which is before
  // SetUp overwrites it.
  TRestoreOnExit<double> keepWidth{PaperWidth}, keepHeight{PaperHeight};

  void SetUp() override {
    // With the default margins of 1.0 on each side, a width of 8.5 leaves the 6.5 inches that the
    // column and indent figures below start from.
    PaperWidth = 8.5;
    PaperHeight = 11;
    fx = std::make_unique<testing::PageFixture>();
    a = View("A", {{"X", 1}});
    cust = View("Customer", {{"CustNo", 10}, {"Region", 10}, {"Name", 20}});
    orders = View("Orders", {{"CustNo", 10}, {"Area", 10}, {"OrderNo", 10}, {"Amount", 30}});
    // This unnamed memo field belongs to Orders so that a field unfit for a key exists; the key
    // step must still offer four fields, not five.
    Create<TZefaMemoField>(orders)->SetParent(orders);
  }
  void TearDown() override { fx.reset(); }
  TZefaDataView* View(const std::string& Name, std::vector<std::pair<std::string, int>> Fields) {
    auto* v = dynamic_cast<TZefaDataView*>(fx->project->NewDataObject(TZefaDataView::StaticClass()));
    v->SetName(Name);
    for (auto& [name, size] : Fields) {
      auto* f = Create<TZefaStringField>(v);
      f->SetParent(v);
      f->SetFieldName(name);
      f->SetSize(size);
    }
    return v;
  }
  // To the key step with master Customer (all fields) and detail Orders
  // (all fields).
  static void ToKeys(TMasterDetailWizard& W) {
    // The two indexes count in different lists. Customer is at 1 among all views, while the detail
    // list leaves the master out and so holds A and Orders.
    W.MasterIndex = 1;
    W.Next();
    W.DetailIndex = 1;  // Orders, after A
    W.Next();
    // The boxes can be ticked only after the step is entered, because entering it forward refills
    // the list and clears each check.
    W.MasterFields.CheckAll(true);
    // Two calls are needed: the first goes to the arranging step, which is shown because more than
    // one field is checked, and the second leaves it.
    W.Next();
    W.Next();
    W.DetailFields.CheckAll(true);
    W.Next();
    W.Next();
  }
};

TEST_F(MasterDetailTest, DetailViewsKeysAndSkips) {
  TMasterDetailWizard w(*fx->project);
  w.MasterIndex = 1;
  w.Next();
  std::vector<std::string> names;
  for (auto* v : w.DetailViews()) names.push_back(v->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Orders"}));
  // Going back to step 0 is needed because ToKeys starts by choosing the master there.
  w.Back();
  ToKeys(w);
  ASSERT_EQ(w.Step(), 6);
  EXPECT_EQ(w.MasterKeys.Offered.size(), 3u);
  EXPECT_EQ(w.DetailKeys.Offered.size(), 4u);  // no memo field
  // Two keys against one: the panels count each side separately, and the unequal counts must make
  // Next refuse.
  w.MasterKeys.Checked = {true, true, false};
  w.DetailKeys.Checked = {true, false, false, false};
  EXPECT_EQ(w.MasterKeyPanel(), "Master Keys Selected: 2");
  EXPECT_EQ(w.DetailKeyPanel(), "Detail Keys Selected: 1");
  w.Next();
  EXPECT_EQ(w.Step(), 6);
  EXPECT_EQ(w.Message,
            "A Master Key and Detail Key must be selected and the number of Master Keys Selected must equal the "
            "number of Detail Keys Selected.");
  // Zero against zero is equal, so this case is caught by the rule that at least one key is
  // checked and not by the comparison.
  w.DetailKeys.Checked = {false, false, false, false};
  w.MasterKeys.Checked = {false, false, false};
  w.Next();
  EXPECT_EQ(w.Step(), 6);  // none on either side is refused too
  // One key a side: the arranging step is skipped both ways.
  w.MasterKeys.Checked = {true, false, false};
  w.DetailKeys.Checked = {true, false, false, false};
  w.Next();
  EXPECT_EQ(w.Step(), 8);
  // Back tries step 7 first, finds one arranged key on each side and goes on to 6.
  w.Back();
  EXPECT_EQ(w.Step(), 6);
}

TEST_F(MasterDetailTest, GeneratedReportLinksTheDetailByKeys) {
  TMasterDetailWizard w(*fx->project);
  ToKeys(w);
  // Two keys a side keep the arranging step in the way, so the assertion on step 7 below holds.
  w.MasterKeys.Checked = {true, true, false};
  w.DetailKeys.Checked = {true, true, false, false};
  w.Next();
  ASSERT_EQ(w.Step(), 7);
  EXPECT_EQ(w.Header(), "Arrange The Keys Appropriately");
  // The keys are left as they stand, in field order, so CustNo pairs with CustNo and Region with
  // Area.
  w.Next();
  w.DetailOffset = "0.5";
  w.Next();
  ASSERT_EQ(w.Step(), 9);
  // On the last step Next hands back the generated report; on the earlier steps it returns null
  // whether it moves or refuses.
  TZefaReport* report = w.Next();
  ASSERT_NE(report, nullptr);
  auto* region = dynamic_cast<TZefaRegion*>(dynamic_cast<TZefaPage*>(report->Child(0))->Child(0));
  ASSERT_NE(region, nullptr);
  std::vector<std::string> bands;
  // The children come in the order the wizard created the bands, which the lookups by position
  // below depend on.
  for (int i = 0; i < region->ChildCount(); ++i) bands.push_back(region->Child(i)->Name());
  EXPECT_EQ(bands, (std::vector<std::string>{"CustomerTitleBand", "CustomerBand", "CustomerDataBand", "OrdersBand",
                                             "OrdersDataBand"}));
  auto* detail = dynamic_cast<TZefaDataBand*>(region->Child(4));
  EXPECT_EQ(detail->GetMasterKey(), "CustNo+Region");
  EXPECT_EQ(detail->GetDetailKey(), "CustNo+Area");
  EXPECT_EQ(detail->GetMasterDataView(), cust);
  // Child 2 is CustomerDataBand, so the detail rows are driven by the master's data band and not
  // by its caption.
  EXPECT_EQ(detail->GetControllerBand(), region->Child(2));
  // Detail columns share 6 inches from 0.5 by size (10, 10, 10, 30) and a
  // blank each.
  const double unit = 6.0 / 64;
  // The 64 units are 11 + 11 + 11 + 31, each size plus one. The last column starts at 0.5 + 33
  // units and is 31 wide, so it ends at 6.5, the region's right edge.
  const double lefts[] = {0.5, 0.5 + 11 * unit, 0.5 + 22 * unit, 0.5 + 33 * unit},
               widths[] = {11 * unit, 11 * unit, 11 * unit, 31 * unit};
  ASSERT_EQ(detail->ChildCount(), 4);
  for (int i = 0; i < 4; ++i) {
    auto* t = dynamic_cast<TZefaDataText*>(detail->Child(i));
    EXPECT_DOUBLE_EQ(t->GetLeft(), lefts[i]);
    EXPECT_DOUBLE_EQ(t->GetWidth(), widths[i]);
    EXPECT_EQ(t->GetDataView(), orders);
  }
}

TEST_F(MasterDetailTest, AnIndentWithoutRoomStaysOnTheOptions) {
  TMasterDetailWizard w(*fx->project);
  ToKeys(w);
  w.MasterKeys.Checked = {true, false, false};
  w.DetailKeys.Checked = {true, false, false, false};
  w.Next();
  ASSERT_EQ(w.Step(), 8);
  // The region is 8.5 - 1 - 1 = 6.5 inches wide, so an indent of 7 would leave the detail -0.5.
  w.DetailOffset = "7";
  w.Next();
  EXPECT_EQ(w.Step(), 8);
  EXPECT_EQ(w.Message, "The margins leave no room for the report.");
  const size_t reports = fx->project->Reports.size();
  // Generate repeats the room check itself and does so before it creates a report, so calling it
  // directly must leave the project's count unchanged.
  EXPECT_EQ(w.Generate(), nullptr);
  EXPECT_EQ(fx->project->Reports.size(), reports);
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

// Every step's header and button hints, walked forward with one field and
// one key a side (so the arranging steps are passed by) and checked by step.
TEST_F(MasterDetailTest, HeadersAndHintsOfEveryStep) {
  const struct {
    int step;
    const char *header, *next, *back;
  } steps[] = {
      {0, "Select The Master Data View you wish to use", "Move To Select Detail Data View Panel", ""},
      {1, "Select The Detail Data View you wish to use", "Move To Select Master Fields Panel",
       "Move To Select Master Data View Panel"},
      {2, "Select The Master Fields you wish to use", "Move To Arrange Master Fields Panel",
       "Move To Select Detail Data View Panel"},
      {3, "Arrange The Master Fields In The Order To Be Printed", "Move To Select Detail Fields Panel",
       "Move To Select Master Fields Panel"},
      {4, "Select The Detail Fields you wish to use", "Move To Arrange Detail Fields Panel",
       "Move To Arrange Master Fields Panel"},
      {5, "Arrange The Detail Fields In The Order To Be Printed", "Move To Key Selection Page",
       "Move To Select Detail Fields Panel"},
      {6, "Select The Fields To Use As Keys", "Move To Key Arranging Page", "Move To Arrange Detail Fields Panel"},
      {7, "Arrange The Keys Appropriately", "Move To Options Panel", "Move To Select Keys Panel"},
      {8, "Report Layout Options", "Move To Font Panel", "Move To Arrange Keys Panel"},
      {9, "Select the desired fonts to use for this report", "Generate The Report",
       "Move To Report Layout Options Panel"},
  };
  TMasterDetailWizard w(*fx->project);
  w.MasterIndex = 1;
  for (const auto& s : steps) {
    // Orders as detail and two of everything, so that no step is passed by.
    if (w.Step() == 1) w.DetailIndex = 1;
    // Each set of checks is made on arrival at its step, since the lists are refilled on the way
    // in; two checks are the least that keep the arranging step from being skipped.
    if (w.Step() == 2) w.MasterFields.Checked = {true, true, false};
    if (w.Step() == 4) w.DetailFields.Checked = {true, true, false, false};
    if (w.Step() == 6) {
      w.MasterKeys.Checked = {true, true, false};
      w.DetailKeys.Checked = {true, true, false, false};
    }
    ASSERT_EQ(w.Step(), s.step);
    EXPECT_EQ(w.Header(), s.header);
    EXPECT_EQ(w.NextHint(), s.next);
    EXPECT_EQ(w.BackHint(), s.back);
    EXPECT_EQ(w.NextCaption(), s.step == 9 ? "&Generate" : "&Next >");
    // The last step is not followed by Next, which would generate a report.
    if (s.step < 9) w.Next();
  }
}

}  // namespace
}  // namespace zefa
