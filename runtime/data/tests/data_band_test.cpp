// Data bands over a data view: the rows they print with MaxRows, without a
// view, and through a keep-together trial that replays the rows it read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/data/tests/view_fixture.h"
#include "runtime/model/data_band.h"

using namespace zefa;
using zefa::testing::Numbers;

namespace {

// Logs the view's current row each time it really prints.
struct TZefaRowLogBand : TZefaBand {
  ZF_CLASS(TZefaRowLogBand)
 public:
  using TZefaBand::TZefaBand;
  std::vector<std::string>* log = nullptr;
  TZefaBaseDataView* view = nullptr;
  void BeforeBandPrint() override {
    log->push_back(Name() + " " + (!view || view->Eof() ? std::string("eof") : view->FieldByName("N")->AsString()));
  }
};
ZF_DEFINE_CLASS(TZefaRowLogBand, TZefaBand, "model_fakes")

struct Layout {
  std::vector<std::string> log;
  TZefaRegion* region = Create<TZefaRegion>(nullptr);
  ~Layout() { region->free(); }
  template <class B>
  B* Add(const std::string& name, double height) {
    auto* b = Create<B>(region);
    b->SetName(name);
    b->SetParent(region);
    b->SetHeight(height);
    return b;
  }
  TZefaRowLogBand* Detail(TZefaDataBand* master, const std::string& name, double height) {
    auto* b = Add<TZefaRowLogBand>(name, height);
    b->SetControllerBand(master);
    b->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
    b->log = &log;
    b->view = master->GetDataView();
    return b;
  }
  // Page passes until the region is finished; -1 when it never is.
  int Run(int maxPages = 10) {
    region->SaveDesigned();
    region->BeforeReport();
    for (int page = 1; page <= maxPages; ++page) {
      region->RestoreDesigned();
      region->SavePrinted();
      region->PrintAll(nullptr);
      if (region->IsFinished()) return page;
    }
    return -1;
  }
};

}  // namespace

TEST(DataBand, MaxRowsLimitsTheRowsAndLeavesTheViewOnTheLastPrinted) {
  struct Case {
    int rows, maxRows;
    std::vector<std::string> log;
    std::string left;
  };
  const Case cases[] = {
      {3, 5, {"D 1", "D 2", "D 3"}, "eof"},
      {10, 3, {"D 1", "D 2", "D 3"}, "3"},
      {0, 0, {}, "eof"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, MaxRows " + std::to_string(c.maxRows));
    auto view = Numbers(c.rows);
    Layout l;
    auto* band = l.Add<TZefaDataBand>("B", 0.0);
    band->SetDataView(view.get());
    band->SetMaxRows(c.maxRows);
    l.Detail(band, "D", 0.2);
    EXPECT_EQ(l.Run(), 1);
    EXPECT_EQ(l.log, c.log);
    EXPECT_EQ(view->Eof() ? std::string("eof") : view->FieldByName("N")->AsString(), c.left);
  }
}

TEST(DataBand, WithoutAViewNothingPrints) {
  Layout l;
  auto* band = l.Add<TZefaDataBand>("B", 0.2);
  l.Detail(band, "D", 0.2);
  EXPECT_TRUE(band->Eof());
  EXPECT_EQ(l.Run(), 1);
  EXPECT_TRUE(l.log.empty());
}

TEST(DataBand, AKeepTogetherTrialReplaysTheRowsItRead) {
  struct Case {
    double regionHeight;
    int pages;
  };
  for (const Case& c : {Case{3.0, 1}, Case{1.0, 2}}) {
    SCOPED_TRACE(c.regionHeight);
    auto view = Numbers(3);
    Layout l;
    l.region->SetHeight(c.regionHeight);
    l.Add<TZefaBand>("P", 0.5);
    auto* band = l.Add<TZefaDataBand>("B", 0.0);
    band->SetDataView(view.get());
    band->SetKeepBodyTogether(true);
    l.Detail(band, "D", 0.25);
    EXPECT_EQ(l.Run(), c.pages);
    // Fits after P, or moved whole to the next page: each row once, in order.
    EXPECT_EQ(l.log, (std::vector<std::string>{"D 1", "D 2", "D 3"}));
    EXPECT_FALSE(view->Saving);
    EXPECT_FALSE(band->IsSaving());
  }
}

TEST(DataBand, ReplacingItsViewByAnotherKindOfComponentIsAnInvalidCast) {
  auto view = Numbers(1);
  auto other = Numbers(1);
  Layout l;
  auto* band = l.Add<TZefaDataBand>("B", 0.2);
  band->SetDataView(view.get());
  band->Changing(view.get(), other.get());
  EXPECT_EQ(band->GetDataView(), other.get());
  EXPECT_THROW(band->Changing(other.get(), l.region), EInvalidCast);
}

TEST(DataBand, GroupHeadersAndFootersOpenAndCloseEachGroupAlsoUnderATrial) {
  for (bool keepTogether : {false, true}) {
    SCOPED_TRACE(keepTogether ? "kept together" : "plain");
    auto view = zefa::testing::MakeView("V", {{"G", dtString}, {"N", dtInteger}},
                                        {{"a", "1"}, {"a", "2"}, {"b", "3"}, {"c", "4"}});
    Layout l;
    l.Add<TZefaBand>("P", 0.5);  // so that a keep-together trial runs
    auto* band = l.Add<TZefaDataBand>("B", 0.0);
    band->SetDataView(view.get());
    band->SetKeepBodyTogether(keepTogether);
    for (auto [name, loc] : {std::pair{"GH", plGroupHeader}, std::pair{"GF", plGroupFooter}}) {
      auto* g = l.Detail(band, name, 0.1);
      g->GetBandStyle()->SetPrintLoc(SetBit(loc));
      g->SetGroupDataView(view.get());
      g->SetGroupKey("G");
    }
    l.Detail(band, "D", 0.1);
    EXPECT_EQ(l.Run(), 1);
    EXPECT_EQ(l.log, (std::vector<std::string>{"GH 1", "D 1", "D 2", "GF 2", "GH 3", "D 3", "GF 3", "GH 4", "D 4",
                                               "GF 4"}));
  }
}

TEST(DataBand, GroupValuesFrameEachKeyItem) {
  auto view = zefa::testing::MakeView("V", {{"G", dtString}, {"N", dtInteger}}, {{"a", "1"}});
  Layout l;
  auto* g = l.Add<TZefaBand>("G", 0.1);
  g->SetGroupDataView(view.get());
  view->First();
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},
      {"G", "|a|"},
      {"G + N", "|a|1|"},
      {"G+Missing", "|a|(invalid)|"},
      {"NoView.G+N", "|1|"},
      {".G", "|"},          // an empty view name names no view, not the group view
      {"G + N", "|a|1|"},  // a key met before, after others
  };
  for (const auto& [key, value] : cases) {
    g->SetGroupKey(key);
    EXPECT_EQ(g->GetGroupValue(), value) << key;
  }
  g->SetGroupKey("G");
  EXPECT_EQ(g->PeekGroupValue(), "|\x1a" "EOF" "\x1a|");
  EXPECT_EQ(g->GetGroupValue(), "|a|");  // the peek moved nothing
}

namespace {

// Page passes of a data cycle (and of a region on the same page, printed
// after it); the row the cycle stands on is logged once per pass.
int RunCycle(TZefaDataCycle* cycle, TZefaBaseDataView* view, std::vector<std::string>& rows, Layout* layout = nullptr) {
  cycle->BeforeReport();
  if (layout) {
    layout->region->SaveDesigned();
    layout->region->BeforeReport();
  }
  for (int pass = 1; pass <= 20; ++pass) {
    cycle->PrintAll(nullptr);
    rows.push_back(view->Eof() ? "eof" : view->FieldByName("N")->AsString());
    bool finished = cycle->IsFinished();
    if (layout) {
      layout->region->RestoreDesigned();
      layout->region->SavePrinted();
      layout->region->PrintAll(nullptr);
      finished = finished && layout->region->IsFinished();
    }
    if (finished) return pass;
  }
  return -1;
}

struct CycleFree {
  void operator()(TZefaDataCycle* c) const { c->free(); }
};

}  // namespace

TEST(DataCycle, ThePageRepeatsOncePerRowUpToMaxRows) {
  struct Case {
    int rows, maxRows;
    std::vector<std::string> passes;
  };
  const Case cases[] = {
      {5, 0, {"1", "2", "3", "4", "5"}},
      {5, 2, {"1", "2"}},
      {5, 7, {"1", "2", "3", "4", "5"}},  // no extra pass with the view at its end
      {0, 0, {"eof"}},
      {0, 3, {"eof"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, MaxRows " + std::to_string(c.maxRows));
    auto view = Numbers(c.rows);
    std::unique_ptr<TZefaDataCycle, CycleFree> cycle(Create<TZefaDataCycle>(nullptr));
    cycle->SetDataView(view.get());
    cycle->SetMaxRows(c.maxRows);
    std::vector<std::string> rows;
    EXPECT_EQ(RunCycle(cycle.get(), view.get(), rows), static_cast<int>(c.passes.size()));
    EXPECT_EQ(rows, c.passes);
  }
}

TEST(DataCycle, WithoutAViewThePagePrintsOnce) {
  std::unique_ptr<TZefaDataCycle, CycleFree> cycle(Create<TZefaDataCycle>(nullptr));
  cycle->BeforeReport();
  EXPECT_TRUE(cycle->IsFinished());
}

TEST(DataCycle, ARegionEndingWithFinishNewPagePrintsAgainOnEveryRepeatedPage) {
  auto view = Numbers(3);
  std::unique_ptr<TZefaDataCycle, CycleFree> cycle(Create<TZefaDataCycle>(nullptr));
  cycle->SetDataView(view.get());
  Layout l;
  auto* a = l.Add<TZefaRowLogBand>("A", 0.5);
  a->SetFinishNewPage(true);
  a->log = &l.log;
  a->view = view.get();
  std::vector<std::string> rows;
  EXPECT_EQ(RunCycle(cycle.get(), view.get(), rows, &l), 3);
  EXPECT_EQ(l.log, (std::vector<std::string>{"A 1", "A 2", "A 3"}));
}

TEST(DataBand, ThreeNestedLevelsOverManyPagesPrintEveryRowAndGroupOnce) {
  // 3 masters, 4 middles each, 10 details each; the detail groups (3 rows
  // each) cross the middles' bodies, and a fresh body starts its groups anew.
  auto l1 = zefa::testing::MakeView("L1", {{"K1", dtInteger}}, {{"0"}, {"1"}, {"2"}});
  std::vector<std::vector<std::string>> mid, det;
  for (int i = 0; i < 12; ++i) mid.push_back({std::to_string(i / 4), std::to_string(i)});
  for (int i = 0; i < 120; ++i) det.push_back({std::to_string(i / 10), std::to_string(i / 3), std::to_string(i)});
  auto l2 = zefa::testing::MakeView("L2", {{"K1", dtInteger}, {"K2", dtInteger}}, mid);
  auto l3 = zefa::testing::MakeView("L3", {{"K2", dtInteger}, {"G", dtInteger}, {"N", dtInteger}}, det);
  Layout l;
  l.region->SetHeight(1.0);
  auto* b1 = l.Add<TZefaDataBand>("B1", 0.1);
  b1->SetDataView(l1.get());
  auto* b2 = l.Add<TZefaDataBand>("B2", 0.1);
  b2->SetDataView(l2.get());
  b2->SetMasterDataView(l1.get());
  b2->SetMasterKey("K1");
  b2->SetDetailKey("K1");
  b2->SetControllerBand(b1);
  b2->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
  auto* b3 = l.Add<TZefaDataBand>("B3", 0.0);
  b3->SetDataView(l3.get());
  b3->SetMasterDataView(l2.get());
  b3->SetMasterKey("K2");
  b3->SetDetailKey("K2");
  b3->SetControllerBand(b2);
  b3->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
  for (auto [name, loc] : {std::pair{"GH", plGroupHeader}, std::pair{"GF", plGroupFooter}}) {
    auto* g = l.Detail(b3, name, 0.1);
    g->GetBandStyle()->SetPrintLoc(SetBit(loc));
    g->SetGroupDataView(l3.get());
    g->SetGroupKey("G");
  }
  l.Detail(b3, "D", 0.1);
  const int pages = l.Run(100);
  ASSERT_GT(pages, 0);
  // The oracle: per middle body (10 rows), one header and one footer per
  // distinct group in it, each before / after its rows.
  std::vector<std::string> want;
  for (int body = 0; body < 12; ++body)
    for (int i = body * 10; i < body * 10 + 10; ++i) {
      const bool first = i == body * 10 || (i / 3) != ((i - 1) / 3);
      const bool last = i == body * 10 + 9 || (i / 3) != ((i + 1) / 3);
      if (first) want.push_back("GH " + std::to_string(i));
      want.push_back("D " + std::to_string(i));
      if (last) want.push_back("GF " + std::to_string(i));
    }
  EXPECT_EQ(l.log, want);
  // Each page holds at most ten bands of 0.1 inch: the page count is bounded.
  EXPECT_LE(pages, static_cast<int>(want.size() + 15) / 5);
}

TEST(DataBand, ABodyResumedInAFreshColumnIsNotTriedAgainAndLosesNoRows) {
  // The body fits no column: kept together it starts in the second column
  // after P, and goes on from there into the next columns and pages.
  auto view = Numbers(12);
  Layout l;
  l.region->SetHeight(1.0);
  l.region->SetColumns(2);
  l.Add<TZefaBand>("P", 0.5);
  auto* band = l.Add<TZefaDataBand>("B", 0.0);
  band->SetDataView(view.get());
  band->SetKeepBodyTogether(true);
  l.Detail(band, "D", 0.25);
  EXPECT_GT(l.Run(), 0);
  std::vector<std::string> want;
  for (int i = 1; i <= 12; ++i) want.push_back("D " + std::to_string(i));
  EXPECT_EQ(l.log, want);
}

TEST(DataBand, ADetailBodyStartsAtItsFirstRowAfterATrialThatPeekedAhead) {
  // The master row is kept together; its detail's group footer peeks at the
  // next row. The trial fails, and the detail body printed on the next page
  // must start again at its first row, not at the row the peek left queued.
  auto masters = zefa::testing::MakeView("M", {{"K", dtInteger}}, {{"1"}, {"2"}});
  auto details = zefa::testing::MakeView("V", {{"P", dtInteger}, {"G", dtInteger}, {"N", dtInteger}},
                                         {{"1", "0", "1"}, {"2", "0", "2"}, {"2", "0", "3"}, {"2", "1", "4"}});
  Layout l;
  l.region->SetHeight(1.5);
  auto* master = l.Add<TZefaDataBand>("M", 0.3);
  master->SetDataView(masters.get());
  master->SetKeepRowTogether(true);
  auto* detail = l.Add<TZefaDataBand>("B", 0.0);
  detail->SetDataView(details.get());
  detail->SetMasterDataView(masters.get());
  detail->SetMasterKey("K");
  detail->SetDetailKey("P");
  detail->SetControllerBand(master);
  detail->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
  auto* footer = l.Detail(detail, "GF", 0.1);
  footer->GetBandStyle()->SetPrintLoc(SetBit(plGroupFooter));
  footer->SetGroupDataView(details.get());
  footer->SetGroupKey("G");
  l.Detail(detail, "D", 0.2);
  EXPECT_GT(l.Run(), 0);
  EXPECT_EQ(l.log, (std::vector<std::string>{"D 1", "GF 1", "D 2", "D 3", "GF 3", "D 4", "GF 4"}));
}
