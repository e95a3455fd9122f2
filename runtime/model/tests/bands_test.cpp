// Regions and bands: the layout of plain bands over columns and pages
// (fitting, minimum room, position modes, page finishing, splits that carry
// only stretching controls on), termination when a band can never fit, the
// parent rules, column geometry and the trial-print flag; the cycle of an
// iterate band over a list of rows with its headers, footers, reprints and
// keep-together trials.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/model/bands.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_errors.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

struct Trace {
  int page = 0;
  std::vector<std::string> lines;
  // The row key a band prints with: its controller's current row.
  std::function<std::string(TZefaBand*)> keyOf;
};

void LogBand(TZefaBand* band, Trace* trace, const std::string& key) {
  char b[96];
  std::snprintf(b, sizeof b, "%d.%d %s L%.2f %.2f+%.2f%s", trace->page, band->GetRegion()->CurrentColumn(),
                band->Name().c_str(), band->GetLeft(), band->GetTop(), band->GetHeight(),
                band->Continuing() ? " split" : "");
  trace->lines.push_back(b + (key.empty() ? "" : " " + key));
}

// Logs where it is placed each time it really prints.
struct TZefaTraceBand : TZefaBand {
  ZF_CLASS(TZefaTraceBand)
 public:
  using TZefaBand::TZefaBand;
  Trace* trace = nullptr;
  bool breakAlways = false;
  int throwOnTrialPrint = 0;  // throws on this print inside a trial
  void BeforeBandPrint() override {
    LogBand(this, trace, trace->keyOf && GetControllerBand() ? trace->keyOf(GetControllerBand()) : "");
  }
  // Stands for a rule that never lets the band place anything.
  void PrintAll(TBaseReport* Report) override {
    if (throwOnTrialPrint > 0 && IsSaving() && --throwOnTrialPrint == 0) throw EZefaException("trial failed");
    if (breakAlways)
      GetRegion()->BreakAt(this);
    else
      TZefaBand::PrintAll(Report);
  }
};

// A control inside a band, as a memo is: with a vertical stretch anchor it
// has Parts pieces to print, one per print, and starts again on SaveState.
struct TZefaTraceProbe : TZefaControl {
  ZF_CLASS(TZefaTraceProbe)
 public:
  using TZefaControl::TZefaControl;
  Trace* trace = nullptr;
  int parts = 1, left = 1;
  void SaveState() override {
    TZefaControl::SaveState();
    left = parts;
  }
  bool IsFinished() override { return left <= 0; }
  void Print(TBaseReport*) override {
    --left;
    trace->lines.push_back(std::to_string(trace->page) + " " + Name() + " left " + std::to_string(left));
  }
};

// Rows from a list; a trial keeps the position as a data band keeps its view.
struct TZefaListBand : TZefaIterateBand {
  ZF_CLASS(TZefaListBand)
 public:
  using TZefaIterateBand::TZefaIterateBand;
  Trace* trace = nullptr;
  std::vector<std::string> rows;
  size_t pos = 0;
  std::vector<size_t> saved;
  void FirstRow() override { pos = 0; }
  void AdvanceRow() override { ++pos; }
  void UseCurrentRow() override {}
  bool Eof() override { return pos >= rows.size(); }
  bool RowsLeft(int32_t N) override { return rows.size() - pos >= static_cast<size_t>(N); }
  void SaveBandState() override {
    TZefaIterateBand::SaveBandState();
    saved.push_back(pos);
  }
  void RestoreBandState() override {
    TZefaIterateBand::RestoreBandState();
    pos = saved.back();
    saved.pop_back();
  }
  std::string Key() const { return pos < rows.size() ? rows[pos] : "eof"; }
  void BeforeBandPrint() override {
    LogBand(this, trace, Key());
    TZefaIterateBand::BeforeBandPrint();
  }
};

ZF_DEFINE_CLASS(TZefaTraceBand, TZefaBand, "model_fakes")
ZF_DEFINE_CLASS(TZefaTraceProbe, TZefaControl, "model_fakes")
ZF_DEFINE_CLASS(TZefaListBand, TZefaIterateBand, "model_fakes")

std::vector<std::string> Rows(int n) {
  std::vector<std::string> r;
  for (int i = 1; i <= n; ++i) r.push_back(std::string("r").append(std::to_string(i)));
  return r;
}

struct Layout {
  Trace trace;
  FakePage* page = Create<FakePage>(nullptr);
  TZefaRegion* region = nullptr;
  RecordingReport* report = Create<RecordingReport>(nullptr);

  explicit Layout(double height, int columns = 1) {
    region = Create<TZefaRegion>(page);
    region->SetName("Region1");
    region->SetParent(page);
    region->SetHeight(height);
    region->SetColumns(columns);
    trace.keyOf = [](TZefaBand* c) {
      auto* list = dynamic_cast<TZefaListBand*>(c);
      return list ? list->Key() : std::string();
    };
  }
  ~Layout() {
    page->free();
    report->free();
  }
  TZefaTraceBand* Band(const std::string& name, double height) {
    auto* b = Create<TZefaTraceBand>(page);
    b->SetName(name);
    b->SetParent(region);
    b->SetHeight(height);
    b->trace = &trace;
    return b;
  }
  TZefaListBand* List(const std::string& name, double height, std::vector<std::string> rows) {
    auto* b = Create<TZefaListBand>(page);
    b->SetName(name);
    b->SetParent(region);
    b->SetHeight(height);
    b->rows = std::move(rows);
    b->trace = &trace;
    return b;
  }
  TZefaTraceBand* Controlled(TZefaBand* controller, const std::string& name, double height, TBandPrintLoc loc,
                             TBandPrintOccSet occ = SetBit(poFirst)) {
    auto* b = Band(name, height);
    b->SetControllerBand(controller);
    b->GetBandStyle()->SetPrintLoc(SetBit(loc));
    b->GetBandStyle()->SetPrintOcc(occ);
    return b;
  }
  TZefaTraceProbe* Probe(TZefaBand* band, const std::string& name, int parts, bool stretch) {
    auto* p = Create<TZefaTraceProbe>(page);
    p->SetName(name);
    p->SetParent(band);
    p->SetHeight(band->GetHeight());
    if (stretch) p->SetAnchor(static_cast<TZefaAnchor>(3 << 4));
    p->parts = parts;
    p->trace = &trace;
    return p;
  }
  // Prints page passes as a report run does until the region is finished;
  // gives up after maxPages so that a regression fails instead of hanging.
  int Run(int maxPages = 12) {
    page->SaveDesigned();
    page->BeforeReport();
    for (trace.page = 1; trace.page <= maxPages; ++trace.page) {
      page->RestoreDesigned();
      page->SavePrinted();
      region->PrintAll(report);
      if (region->IsFinished()) return trace.page;
    }
    return -1;
  }
};

}  // namespace

TEST(Bands, LayoutTraces) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> build;
    double height;
    int columns;
    int pages;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"bands fill the first column and go on in the second, leaving the third",
       [](Layout& l) {
         for (const char* n : {"A", "B", "C", "D", "E"}) l.Band(n, 0.6);
       },
       2.0, 3, 1,
       {"1.1 A L0.00 0.00+0.60", "1.1 B L0.00 0.60+0.60", "1.1 C L0.00 1.20+0.60", "1.2 D L1.00 0.00+0.60",
        "1.2 E L1.00 0.60+0.60"}},
      {"MinHeightLeft above the room left moves a band that would fit",
       [](Layout& l) {
         l.Band("A", 1.5);
         l.Band("B", 0.5)->SetMinHeightLeft(2.0);
       },
       3.0, 1, 2, {"1.1 A L0.00 0.00+1.50", "2.1 B L0.00 0.00+0.50"}},
      {"an overlay band leaves the cursor for the next offset band",
       [](Layout& l) {
         l.Band("A", 0.5);
         l.Band("B", 0.3)->SetPositionMode(pmOverlay);
         l.Band("C", 0.4);
       },
       3.0, 1, 1, {"1.1 A L0.00 0.00+0.50", "1.1 B L0.00 0.50+0.30", "1.1 C L0.00 0.50+0.40"}},
      {"an absolute band sits below the region top, untested, cursor kept",
       [](Layout& l) {
         l.Band("A", 0.5);
         auto* b = l.Band("B", 2.5);
         b->SetPositionMode(pmAbsolute);
         b->SetPositionValue(1.0);
         l.Band("C", 0.4);
       },
       2.0, 1, 1, {"1.1 A L0.00 0.00+0.50", "1.1 B L0.00 1.00+2.50", "1.1 C L0.00 0.50+0.40"}},
      {"a band not fitting for its offset is split, before it printed, down to the bottom",
       [](Layout& l) {
         l.Band("A", 1.0);
         l.Band("B", 0.5)->SetPositionValue(0.6);
       },
       2.0, 1, 1, {"1.1 A L0.00 0.00+1.00", "1.1 B L0.00 1.60+0.40 split"}},
      {"FinishNewPage sends the next band to the next page",
       [](Layout& l) {
         l.Band("A", 0.5)->SetFinishNewPage(true);
         l.Band("B", 0.5);
       },
       3.0, 1, 2, {"1.1 A L0.00 0.00+0.50", "2.1 B L0.00 0.00+0.50"}},
      {"a band that does not split breaks after content",
       [](Layout& l) {
         l.Band("A", 1.5);
         l.Band("B", 1.0);
       },
       2.0, 1, 2, {"1.1 A L0.00 0.00+1.50", "2.1 B L0.00 0.00+1.00"}},
      {"AllowSplit with room for less than its designed height still waits for a fresh page",
       [](Layout& l) {
         l.Band("A", 1.5);
         l.Band("B", 1.0)->SetAllowSplit(true);
       },
       2.0, 1, 2, {"1.1 A L0.00 0.00+1.50", "2.1 B L0.00 0.00+1.00"}},
      {"a band taller than the region splits on a fresh page; only the stretching control goes on",
       [](Layout& l) {
         l.Band("A", 0.5);
         auto* b = l.Band("B", 3.0);
         l.Probe(b, "memo", 3, true);
         l.Probe(b, "label", 1, false);
         l.Band("C", 0.5);
       },
       2.0, 1, 5,
       {"1.1 A L0.00 0.00+0.50", "2.1 B L0.00 0.00+2.00 split", "2 memo left 2", "2 label left 0",
        "3.1 B L0.00 0.00+2.00 split", "3 memo left 1", "4.1 B L0.00 0.00+2.00 split", "4 memo left 0",
        "5.1 C L0.00 0.00+0.50"}},
      {"a band taller than the region without stretching content prints once, cut",
       [](Layout& l) { l.Band("A", 5.0); }, 2.0, 1, 1, {"1.1 A L0.00 0.00+2.00 split"}},
      {"MinHeightLeft above the region height is ignored in an empty column",
       [](Layout& l) {
         l.Band("A", 0.5)->SetMinHeightLeft(5.0);
         l.Band("B", 0.5)->SetMinHeightLeft(5.0);
       },
       2.0, 1, 2, {"1.1 A L0.00 0.00+0.50", "2.1 B L0.00 0.00+0.50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l(c.height, c.columns);
    c.build(l);
    EXPECT_EQ(l.Run(), c.pages);
    EXPECT_EQ(l.trace.lines, c.trace);
  }
}

TEST(Bands, FinishNewPageOnTheLastBandLeavesTheRegionReadyForARepeatedPage) {
  Layout l(3.0);
  l.Band("A", 0.5)->SetFinishNewPage(true);
  ASSERT_EQ(l.Run(), 1);
  EXPECT_FALSE(l.region->FinishFlag());
  // The page printed again (a data cycle's next row) prints the band again.
  ++l.trace.page;
  l.page->RestoreDesigned();
  l.page->SavePrinted();
  l.region->PrintAll(l.report);
  EXPECT_EQ(l.trace.lines, (std::vector<std::string>{"1.1 A L0.00 0.00+0.50", "2.1 A L0.00 0.00+0.50"}));
}

TEST(Bands, ARegionThatPlacesNothingTwiceStopsWithAnError) {
  Layout l(2.0);
  l.Band("A", 0.5)->breakAlways = true;
  l.page->SaveDesigned();
  l.page->BeforeReport();
  l.region->PrintAll(l.report);
  EXPECT_FALSE(l.region->IsFinished());
  try {
    l.region->PrintAll(l.report);
    FAIL() << "no error";
  } catch (const EZefaException& e) {
    EXPECT_EQ(std::string(e.what()), "Region Region1 cannot place band A on any page.");
  }
}

TEST(Bands, ColumnGeometryFollowsColumnsAndSpacing) {
  Layout l(2.0);
  l.region->SetWidth(3.0);
  l.region->SetColumns(3);
  l.region->SetColumnSpacing(0.3);
  auto* band = l.Band("A", 0.5);
  EXPECT_NEAR(l.region->ColumnWidth(), 0.8, 1e-9);
  EXPECT_NEAR(band->GetWidth(), 0.8, 1e-9);
  EXPECT_EQ(band->GetLeft(), 0.0);  // at design time the first column
  l.region->SetColumns(0);          // ignored
  EXPECT_EQ(l.region->GetColumns(), 3);
}

TEST(Bands, ParentRules) {
  const TClassInfo& band = TZefaBand::StaticClass();
  const TClassInfo& region = TZefaRegion::StaticClass();
  EXPECT_TRUE(TZefaComponent::AcceptParent(band, &region));
  EXPECT_TRUE(TZefaComponent::AcceptParent(TZefaTraceBand::StaticClass(), &region));
  EXPECT_FALSE(TZefaComponent::AcceptParent(band, &TZefaSection::StaticClass()));
  EXPECT_FALSE(TZefaComponent::AcceptParent(band, nullptr));
  Layout l(2.0);
  EXPECT_TRUE(l.region->AcceptChild(&band));
  EXPECT_FALSE(l.region->AcceptChild(&TZefaText::StaticClass()));
  EXPECT_FALSE(l.region->AcceptChild(&region));
}

TEST(Bands, TrialsDoNotNestAndControllersMustBeControllerBands) {
  Layout l(2.0);
  auto* a = l.Band("A", 0.5);
  auto* b = l.Band("B", 0.5);
  EXPECT_THROW(a->RestoreBandState(), EZefaException);
  a->SaveBandState();
  EXPECT_TRUE(a->IsSaving());
  EXPECT_THROW(a->SaveBandState(), EZefaException);
  a->RestoreBandState();
  EXPECT_FALSE(a->IsSaving());
  b->SetControllerBand(a);  // a plain band controls nothing
  EXPECT_EQ(b->GetControllerBand(), nullptr);
}

TEST(Bands, ATrialPrintTakesTheSameDecisionsWithoutOutput) {
  Layout l(2.0);
  auto* a = l.Band("A", 1.5);
  auto* b = l.Band("B", 1.0);
  l.page->SaveDesigned();
  l.page->BeforeReport();
  l.page->RestoreDesigned();
  l.page->SavePrinted();
  a->SaveBandState();
  l.region->PrintAll(l.report);
  a->RestoreBandState();
  EXPECT_TRUE(l.trace.lines.empty());
  EXPECT_TRUE(a->Printed());
  EXPECT_EQ(l.region->PendingBand(), b);
}

TEST(IterateBands, LayoutTraces) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> build;
    double height;
    int pages;
    std::vector<std::string> trace;
  };
  const TBandPrintOccSet firstAndNewPage = SetBit(poFirst) | SetBit(poNewPage);
  const Case cases[] = {
      {"a body prints its header, its rows and its footer",
       [](Layout& l) {
         auto* list = l.List("L", 0.3, Rows(3));
         l.Controlled(list, "HB", 0.2, plBodyHeader);
         l.Controlled(list, "FB", 0.2, plBodyFooter);
       },
       3.0, 1,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.30 r1", "1.1 L L0.00 0.50+0.30 r2",
        "1.1 L L0.00 0.80+0.30 r3", "1.1 FB L0.00 1.10+0.20 eof"}},
      {"MaxRows 3 over 10 rows leaves the source on the third",
       [](Layout& l) {
         auto* list = l.List("L", 0.3, Rows(10));
         list->SetMaxRows(3);
         l.Controlled(list, "HB", 0.2, plBodyHeader);
         l.Controlled(list, "FB", 0.2, plBodyFooter);
       },
       3.0, 1,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.30 r1", "1.1 L L0.00 0.50+0.30 r2",
        "1.1 L L0.00 0.80+0.30 r3", "1.1 FB L0.00 1.10+0.20 r3"}},
      {"an empty body prints neither header nor footer",
       [](Layout& l) {
         auto* list = l.List("L", 0.3, {});
         l.Controlled(list, "HB", 0.2, plBodyHeader);
         l.Controlled(list, "FB", 0.2, plBodyFooter);
       },
       3.0, 1, {}},
      {"a body footer that does not fit follows the repeated header on the next page",
       [=](Layout& l) {
         auto* list = l.List("L", 0.3, Rows(2));
         l.Controlled(list, "HB", 0.2, plBodyHeader, firstAndNewPage);
         l.Controlled(list, "FB", 0.4, plBodyFooter);
       },
       1.0, 2,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.30 r1", "1.1 L L0.00 0.50+0.30 r2",
        "2.1 HB L0.00 0.00+0.20 eof", "2.1 FB L0.00 0.20+0.40 eof"}},
      {"a header kept to detail breaks does not repeat when a master row breaks",
       [=](Layout& l) {
         auto* list = l.List("L", 0.1, Rows(3));
         l.Controlled(list, "HB", 0.2, plBodyHeader, firstAndNewPage)->SetReprintLocs(SetBit(plDetail));
         l.Controlled(list, "D", 0.3, plDetail);
       },
       1.0, 2,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.10 r1", "1.1 D L0.00 0.30+0.30 r1",
        "1.1 L L0.00 0.60+0.10 r2", "1.1 D L0.00 0.70+0.30 r2", "2.1 L L0.00 0.00+0.10 r3",
        "2.1 D L0.00 0.10+0.30 r3"}},
      {"a header kept to detail breaks repeats when a detail breaks",
       [=](Layout& l) {
         auto* list = l.List("L", 0.1, Rows(3));
         l.Controlled(list, "HB", 0.2, plBodyHeader, firstAndNewPage)->SetReprintLocs(SetBit(plDetail));
         l.Controlled(list, "D", 0.35, plDetail);
       },
       1.0, 2,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.10 r1", "1.1 D L0.00 0.30+0.35 r1",
        "1.1 L L0.00 0.65+0.10 r2", "2.1 HB L0.00 0.00+0.20 r2", "2.1 D L0.00 0.20+0.35 r2",
        "2.1 L L0.00 0.55+0.10 r3", "2.1 D L0.00 0.65+0.35 r3"}},
      {"OrphanRows 2 with room for one row moves the body to the next page",
       [](Layout& l) {
         l.Band("P", 0.5);
         auto* list = l.List("L", 0.2, Rows(3));
         list->SetOrphanRows(2);
         l.Controlled(list, "HB", 0.2, plBodyHeader);
       },
       1.0, 2,
       {"1.1 P L0.00 0.00+0.50", "2.1 HB L0.00 0.00+0.20 r1", "2.1 L L0.00 0.20+0.20 r1",
        "2.1 L L0.00 0.40+0.20 r2", "2.1 L L0.00 0.60+0.20 r3"}},
      {"MaxRows counts the rows of a body across its pages",
       [](Layout& l) {
         l.Band("P", 0.3);
         auto* list = l.List("L", 0.4, Rows(10));
         list->SetMaxRows(3);
         l.Controlled(list, "FB", 0.1, plBodyFooter);
       },
       1.0, 2,
       {"1.1 P L0.00 0.00+0.30", "1.1 L L0.00 0.30+0.40 r1", "2.1 L L0.00 0.00+0.40 r2",
        "2.1 L L0.00 0.40+0.40 r3", "2.1 FB L0.00 0.80+0.10 r3"}},
      {"StartNewPage prints the first time on a page and breaks the second time",
       [](Layout& l) {
         auto* list = l.List("L", 0.1, Rows(3));
         l.Controlled(list, "D", 0.1, plDetail)->SetStartNewPage(true);
       },
       3.0, 3,
       {"1.1 L L0.00 0.00+0.10 r1", "1.1 D L0.00 0.10+0.10 r1", "1.1 L L0.00 0.20+0.10 r2",
        "2.1 D L0.00 0.00+0.10 r2", "2.1 L L0.00 0.10+0.10 r3", "3.1 D L0.00 0.00+0.10 r3"}},
      {"band Columns 3: rows side by side in row sets, the next set below the first",
       [](Layout& l) { l.List("L", 0.3, Rows(5))->SetColumns(3); },
       3.0, 1,
       {"1.1 L L0.00 0.00+0.30 r1", "1.1 L L0.00 0.00+0.30 r2", "1.1 L L0.00 0.00+0.30 r3",
        "1.1 L L0.00 0.30+0.30 r4", "1.1 L L0.00 0.30+0.30 r5"}},
      {"a row kept together but taller than a page is printed where it is, in bounded pages",
       [](Layout& l) {
         l.Band("P", 0.3);
         auto* list = l.List("L", 0.2, Rows(2));
         list->SetKeepRowTogether(true);
         l.Controlled(list, "D", 1.5, plDetail);
       },
       1.0, 5,
       {"1.1 P L0.00 0.00+0.30", "2.1 L L0.00 0.00+0.20 r1", "3.1 D L0.00 0.00+1.00 split r1",
        "4.1 L L0.00 0.00+0.20 r2", "5.1 D L0.00 0.00+1.00 split r2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l(c.height);
    c.build(l);
    EXPECT_EQ(l.Run(), c.pages);
    EXPECT_EQ(l.trace.lines, c.trace);
  }
}

TEST(IterateBands, NewDataIsAnnouncedOncePerPrintedRowNotInTrials) {
  Layout l(3.0);
  l.Band("P", 0.3);
  auto* list = l.List("L", 0.3, Rows(3));
  list->SetKeepBodyTogether(true);
  std::vector<std::string> announced;
  ASSERT_TRUE(list->SupportsListener("calcnewdata"));
  list->AddListener("CalcNewData", TZefaListenerMethod{[&](TZefaComponent*, void*) { announced.push_back(list->Key()); },
                                                       nullptr, &announced});
  EXPECT_EQ(l.Run(), 1);
  EXPECT_EQ(announced, (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_FALSE(list->IsSaving());
}

TEST(IterateBands, ControlledBandsFollowTheControllerBand) {
  Layout l(3.0);
  auto* list = l.List("L", 0.3, Rows(1));
  auto* other = l.List("M", 0.3, Rows(1));
  auto* d = l.Controlled(list, "D", 0.2, plDetail);
  EXPECT_EQ(list->ControlledBands(), std::vector<TZefaBand*>{d});
  d->SetControllerBand(other);
  EXPECT_TRUE(list->ControlledBands().empty());
  EXPECT_EQ(other->ControlledBands(), std::vector<TZefaBand*>{d});
  d->free();
  EXPECT_TRUE(other->ControlledBands().empty());
  EXPECT_THROW(Create<TZefaIterateBand>(l.page)->Eof(), EAbstractError);
}

TEST(IterateBands, AnExceptionInsideATrialStillRestoresTheRegionTheBandsAndTheSource) {
  Layout l(3.0);
  l.Band("P", 0.3);
  auto* list = l.List("L", 0.3, Rows(3));
  list->SetKeepBodyTogether(true);
  auto* d = l.Controlled(list, "D", 0.2, plDetail);
  d->throwOnTrialPrint = 2;  // on the second row, with the source moved on
  l.page->SaveDesigned();
  l.page->BeforeReport();
  l.trace.page = 1;
  l.page->RestoreDesigned();
  l.page->SavePrinted();
  EXPECT_THROW(l.region->PrintAll(l.report), EZefaException);
  EXPECT_FALSE(list->IsSaving());
  EXPECT_FALSE(d->IsSaving());
  EXPECT_TRUE(list->saved.empty());
  EXPECT_EQ(list->pos, 0u);  // on the first row, where the trial found it
  EXPECT_NEAR(l.region->Cursor(), 0.3, 1e-9);
  EXPECT_FALSE(list->Printed());
  EXPECT_EQ(l.region->PendingBand(), nullptr);
}

TEST(Bands, OneHeightHandleAndNoHitWhileHiddenInTheDesigner) {
  FakeDesigner designer;
  Layout l(2.0);
  l.page->surface = &designer;
  l.region->SetPos(1.0, 1.0);
  auto* band = l.Band("A", 0.2);
  designer.log.clear();
  band->CreatePips();
  band->SetHeight(0.5);  // moves the handle
  EXPECT_EQ(designer.log, (std::vector<std::string>{"create 6 -7 2.5,1.2", "move 6 2.5,1.5"}));
  EXPECT_TRUE(band->HitTestPoint(TZefaPoint{2.0, 1.3}));
  EXPECT_FALSE(band->HitTestPoint(TZefaPoint{2.0, 1.7}));
  band->SetDesignerHide(true);
  EXPECT_FALSE(band->HitTestPoint(TZefaPoint{2.0, 1.3}));
}
