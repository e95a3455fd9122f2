// The simple table wizard driven through its steps without a window: skip
// and button rules, refusals, and the report it builds; the Tools menu
// entries that start the wizards.
#include <gtest/gtest.h>

#include "designer/pages/tests/page_fixture.h"
#include <tuple>

#include "designer/tools/wizards/wizard_menu.h"
#include "designer/tools/wizards/wizard_simple_table.h"
#include "platform/services.h"
#include "runtime/data/database.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

// The memo and picture fields sit between the string fields on purpose: the wizard's list leaves
// them out, so its indexes 0, 1, 2 mean CustNo, Name, City and differ from the positions in the
// view.
struct SimpleTableTest : ::testing::Test {
  TZefaHookScope hooks;
  std::unique_ptr<testing::PageFixture> fx;
  TZefaDataView* view = nullptr;
  // Read during construction, before SetUp changes the globals; TearDown writes them back for the
  // tests that follow.
  double savedWidth = PaperWidth, savedHeight = PaperHeight;

  void SetUp() override {
    PaperWidth = 8.5;
    PaperHeight = 11;
    fx = std::make_unique<testing::PageFixture>();
    view = dynamic_cast<TZefaDataView*>(fx->project->NewDataObject(TZefaDataView::StaticClass()));
    view->SetName("Customer");
    Field<TZefaStringField>("CustNo", 10);
    Field<TZefaMemoField>("Notes", 0);
    Field<TZefaStringField>("Name", 20);
    Field<TZefaGraphicField>("Photo", 0);
    Field<TZefaStringField>("City", 10);
  }
  void TearDown() override {
    // The project is released first, while the paper size it was made with is still in force.
    fx.reset();
    PaperWidth = savedWidth;
    PaperHeight = savedHeight;
  }
  // The field class is the only thing that varies between calls. Each field is made with the view
  // as argument, then parented to it, and the call order is the order the wizard offers them in.
  template <class F>
  void Field(const std::string& Name, int Size) {
    auto* f = Create<F>(view);
    f->SetParent(view);
    f->SetFieldName(Name);
    f->SetSize(Size);
  }
  // Steps 0 and 1, checking the fields given by index.
  static void Choose(TSimpleTableWizard& W, std::initializer_list<int> Fields) {
    // The move to step 1 has to come first, as the check list is built on entering it. The caller
    // is left on step 1 and makes the next move itself.
    W.Next();
    for (int i : Fields) W.Checked[static_cast<size_t>(i)] = true;
  }
};

TEST_F(SimpleTableTest, StepsButtonsAndSkips) {
  TSimpleTableWizard w(*fx->project);
  EXPECT_EQ(w.Header(), "Select The Data View you wish to use for this report");
  EXPECT_FALSE(w.BackEnabled());
  EXPECT_EQ(w.BackHint(), "");
  EXPECT_EQ(w.NextHint(), "Move To Select Fields Panel");
  w.Next();
  ASSERT_EQ(w.Step(), 1);
  std::vector<std::string> offered;
  for (TZefaDataField* f : w.Offered()) offered.push_back(f->GetFieldName());
  EXPECT_EQ(offered, (std::vector<std::string>{"CustNo", "Name", "City"}));  // no memo, no picture
  EXPECT_FALSE(w.NextEnabled());
  // One check is enough to enable Next, and also few enough to have the arranging step passed by.
  w.Checked[1] = true;
  EXPECT_TRUE(w.NextEnabled());
  w.Next();  // one field: the arrange step is skipped
  EXPECT_EQ(w.Step(), 3);
  // The suggested region name is the view's name followed by Region, ready by the time the options
  // step is reached.
  EXPECT_EQ(w.RegionName, "CustomerRegion");
  w.Back();  // and skipped going back
  EXPECT_EQ(w.Step(), 1);
  // Three checked fields give the arranging step something to order, so it is shown this time.
  w.CheckAll(true);
  w.Next();
  ASSERT_EQ(w.Step(), 2);
  // The selection starts on the first of the three fields, which can go down but not up.
  EXPECT_FALSE(w.MoveUpEnabled());
  EXPECT_TRUE(w.MoveDownEnabled());
  w.MoveDown();
  // The selection follows the moved field: CustNo goes from 0 to 1 and stays selected, so repeated
  // moves carry the same field along.
  EXPECT_EQ(w.ArrangedIndex, 1);
  EXPECT_EQ(w.Arranged()[1]->GetFieldName(), "CustNo");
  w.Next();
  w.Next();
  EXPECT_EQ(w.Step(), 4);
  EXPECT_EQ(w.NextCaption(), "&Generate");
  EXPECT_EQ(w.NextHint(), "Generate The Report");
  // Going back to the first step and on again offers nothing checked.
  while (w.Step() > 0) w.Back();
  // Entering the field step forward builds the check list anew, so the three checks made earlier
  // are gone and Next is disabled.
  w.Next();
  EXPECT_FALSE(w.NextEnabled());
}

TEST_F(SimpleTableTest, GeneratedReportLaysOutTheFields) {
  TSimpleTableWizard w(*fx->project);
  // The caption and body sizes return below as band heights, 14 / 60 and 12 / 60 of an inch.
  EXPECT_EQ(w.TitleFont.Size, 36);
  EXPECT_EQ(w.CaptionFont.Size, 14);
  EXPECT_EQ(w.BodyFont.Size, 12);
  Choose(w, {0, 1, 2});
  // Two moves lead from the fields through the arranging step to the options, where the margins
  // and the title switch are read.
  w.Next();
  w.Next();
  w.LeftMargin = "x";  // not a number: 1.0
  w.PrintTitle = false;
  w.Next();
  const size_t reports = fx->project->Reports.size();
  TZefaReport* report = w.Next();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(fx->project->Reports.size(), reports + 1);
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  EXPECT_EQ(page->Name(), "MainPage");
  auto* region = dynamic_cast<TZefaRegion*>(page->Child(0));
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->Name(), "CustomerRegion");
  // The unreadable left margin counts as 1.0, so the width is 8.5 - 1.0 - 1.0 = 6.5.
  EXPECT_DOUBLE_EQ(region->GetWidth(), 6.5);
  // Without a title the caption band comes first.
  auto* caption = dynamic_cast<TZefaBand*>(region->Child(0));
  auto* data = dynamic_cast<TZefaDataBand*>(region->Child(1));
  ASSERT_TRUE(caption && data);
  EXPECT_EQ(caption->Name(), "CustomerBand");
  EXPECT_EQ(data->Name(), "CustomerDataBand");
  EXPECT_DOUBLE_EQ(caption->GetHeight(), 14 / 60.0);
  EXPECT_DOUBLE_EQ(data->GetHeight(), 12 / 60.0);
  // The caption band is tied to the data band it heads, although it comes before it in the region.
  EXPECT_EQ(caption->GetControllerBand(), data);
  EXPECT_EQ(data->GetDataView(), view);
  // Short captions: the columns share the width by their sizes and a blank.
  const double unit = 6.5 / (11 + 21 + 11);
  // Each column is its size plus one: 11, 21 and 11 of 43 units. The lefts are the running sums,
  // so City starts at 11 + 21 = 32.
  const double lefts[] = {0, 11 * unit, 32 * unit}, widths[] = {11 * unit, 21 * unit, 11 * unit};
  const char* names[] = {"CustNo", "Name", "City"};
  int texts = 0;
  for (int i = 0; i < data->ChildCount(); ++i) {
    auto* t = dynamic_cast<TZefaDataText*>(data->Child(i));
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->GetLeft(), lefts[texts]);
    EXPECT_DOUBLE_EQ(t->GetWidth(), widths[texts]);
    EXPECT_EQ(t->GetDataField(), names[texts]);
    EXPECT_EQ(t->GetDataView(), view);
    ++texts;
  }
  EXPECT_EQ(texts, 3);
}

TEST_F(SimpleTableTest, MarginsWithoutRoomStayOnTheOptions) {
  TSimpleTableWizard w(*fx->project);
  Choose(w, {0});
  w.Next();
  ASSERT_EQ(w.Step(), 3);
  // 8.5 - 5 - 3.5 is exactly 0, which tests the boundary: a width of nothing is refused just like
  // a negative one.
  w.LeftMargin = "5";
  w.RightMargin = "3.5";
  EXPECT_EQ(w.Next(), nullptr);
  EXPECT_EQ(w.Step(), 3);
  EXPECT_EQ(w.Message, "The margins leave no room for the report.");
  // Now 8.5 - 5 - 1 = 2.5 inches remain; the move succeeds and the earlier message must be gone.
  w.RightMargin = "1";
  w.Next();
  EXPECT_EQ(w.Step(), 4);
  EXPECT_TRUE(w.Message.empty());
}

// A small id keeps room for its digits beside a long text, a long caption
// room for itself; a float gets a display format unless it has one.
TEST_F(SimpleTableTest, ColumnsHaveRoomForTheirValuesAndCaptions) {
  // The full name is set as well because it is the text used for a column's caption, and the
  // caption's length is part of what is tested.
  auto add = [&](TZefaDataField* f, const std::string& Name, int Size) {
    f->SetParent(view);
    f->SetFieldName(Name);
    f->SetFullName(Name);
    f->SetSize(Size);
    return f;
  };
  // Shared by size alone, the id would get about 5 / 65551 of 6.5 inches, less than a thousandth
  // of an inch, so these sizes force the minimum widths to take effect.
  std::vector<TZefaDataField*> fields = {add(Create<TZefaIntegerField>(view), "id", 4),
                                         add(Create<TZefaStringField>(view), "customer", 65536),
                                         add(Create<TZefaFloatField>(view), "Sum of the order amounts", 8)};
  const std::vector<double> widths = WizardWidths(fields, 6.5, 14, 12);
  ASSERT_EQ(widths.size(), 3u);
  // The minimums must come out of the other columns and not widen the row; the tolerance is for
  // rounding in the sum.
  EXPECT_NEAR(widths[0] + widths[1] + widths[2], 6.5, 1e-9);
  // Half an em a character: eight digits at 12 points, the caption at 14.
  EXPECT_GE(widths[0], 8 * 6 / 72.0);
  // The caption has 24 characters, at 7 points each about 2.33 inches, far more than a float of
  // size 8 would ask for.
  EXPECT_GE(widths[2], 24 * 7 / 72.0);
  // The long text gives way to the others but keeps at least 30 characters at 6 points, or 2.5
  // inches. The three minimums add up to 5.5 and so fit in 6.5.
  EXPECT_GE(widths[1], 30 * 6 / 72.0);

  auto* amount = dynamic_cast<TZefaFloatField*>(fields[2]);
  PrepareWizardField(*amount);
  EXPECT_EQ(amount->GetDisplayFormat(), "#,##0.00");
  // The second call must leave a format alone that was set by hand.
  amount->SetDisplayFormat("0.0");
  PrepareWizardField(*amount);
  EXPECT_EQ(amount->GetDisplayFormat(), "0.0");
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

// Stands in for the message boxes: it records the text and answers with the default button, so a
// refusal can be checked without anyone clicking. The log is borrowed and must outlive the
// installed service.
struct MenuMessages : platform::UiServices {
  std::vector<std::string>* log;
  explicit MenuMessages(std::vector<std::string>* l) : log(l) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    log->push_back(text);
    return def;
  }
};

TEST(WizardMenu, ItemsAndRefusals) {
  TZefaHookScope hooks;
  testing::PageFixture fx;
  std::vector<std::string> messages;
  // The service installed before is kept, to be put back at the end; the new one writes to a
  // vector that lives only as long as this test.
  auto previous = platform::InstallServices(std::make_unique<MenuMessages>(&messages));
  TOwned<TZefaWizardProjectEditor> editor(Create<TZefaWizardProjectEditor>());
  std::vector<std::tuple<std::string, int, int>> items;
  // The last argument is the tag of the parent item: both wizards give 1, the tag of Report
  // Wizards, which itself has parent 0.
  editor->AddToolMenuItems([&](TZefaProjectEditor* E, const std::string& Caption, int Tag, int Parent) {
    EXPECT_EQ(E, editor.get());
    items.emplace_back(Caption, Tag, Parent);
  });
  EXPECT_EQ(items, (std::vector<std::tuple<std::string, int, int>>{
                       {"Report Wizards", 1, 0}, {"Simple Table", 101, 1}, {"Master/Detail Report", 102, 1}}));
  std::vector<std::string> started;
  // WizardRunners gives access to shared state, so a copy is saved. The replacements capture a
  // local vector by reference and must not stay installed after the test.
  TWizardRunners saved = WizardRunners();
  WizardRunners().SimpleTable = [&](TZefaProjectManager&) { started.push_back("simple"); };
  WizardRunners().MasterDetail = [&](TZefaProjectManager&) { started.push_back("md"); };
  fx.project->NewDataObject(TZefaDatabase::StaticClass());  // a data object that is no view
  editor->ToolMenuItemClick(101);
  editor->ToolMenuItemClick(102);
  // Tag 1 is the submenu's own heading; clicking it must neither start a wizard nor add a third
  // message.
  editor->ToolMenuItemClick(1);
  EXPECT_EQ(messages, (std::vector<std::string>{"A Data View must be created before running this wizard.",
                                                "At least two Data Views must be created before running this wizard."}));
  EXPECT_TRUE(started.empty());
  messages.clear();
  // With exactly one view the two limits part: the simple table starts, while master/detail still
  // needs a second view and adds the one message counted below.
  fx.project->NewDataObject(TZefaDataView::StaticClass());
  editor->ToolMenuItemClick(101);
  editor->ToolMenuItemClick(102);
  EXPECT_EQ(started, (std::vector<std::string>{"simple"}));
  EXPECT_EQ(messages.size(), 1u);
  WizardRunners() = saved;
  platform::InstallServices(std::move(previous));
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

TEST_F(SimpleTableTest, HeadersAndHintsOfEveryStep) {
  const struct {
    const char *header, *next, *back;
  } steps[] = {
      {"Select The Data View you wish to use for this report", "Move To Select Fields Panel", ""},
      {"Select The Fields you wish to use for this report", "Move To Arrange Fields Panel", "Move To Data View Panel"},
      {"Arrange Fields In The Order You Wish Them Printed", "Move To Options Panel", "Move To Select Fields Panel"},
      {"Report Layout Options", "Move To Font Panel", "Move To Arrange Fields Panel"},
      {"Select the desired fonts to use for this report", "Generate The Report", "Move To Options Panel"},
  };
  TSimpleTableWizard w(*fx->project);
  for (int step = 0; step < 5; ++step) {
    // All three fields are checked so that the arranging step is shown and the step number keeps
    // pace with the loop.
    if (step == 1) w.CheckAll(true);
    ASSERT_EQ(w.Step(), step);
    EXPECT_EQ(w.Header(), steps[step].header);
    EXPECT_EQ(w.NextHint(), steps[step].next);
    EXPECT_EQ(w.BackHint(), steps[step].back);
    // Next is left out on the last step, where it would generate a report instead of moving.
    if (step < 4) w.Next();
  }
}

}  // namespace
}  // namespace zefa
