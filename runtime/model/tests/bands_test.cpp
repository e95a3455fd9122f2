// Regions and bands: the layout of plain bands over columns and pages
// (fitting, minimum room, position modes, page finishing, splits that carry
// only stretching controls on), termination when a band can never fit, the
// parent rules, column geometry and the trial-print flag; the cycle of an
// iterate band over a list of rows with its headers, footers, reprints and
// keep-together trials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/painting_canvas.h"
#include "runtime/model/bands.h"
#include "runtime/model/data_band.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_errors.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

// Builds small reports from fake pages, regions and bands, prints them page by page and compares
// the result with expected lines of text. Layout sets up the page, one region and a recording
// report, and hands each band it makes a pointer to one shared Trace. Run then prints the region
// pass after pass, while the trace bands and probes append a line for what they really place,
// stamped with the pass number. Other tests call the same page steps by hand to look at trials,
// controllers and errors in between. The design tests paint a region onto a recording canvas or a
// real bitmap and inspect the calls or pixels.
struct Trace {
  int page = 0;
  std::vector<std::string> lines;
  // The row key a band prints with: its controller's current row.
  std::function<std::string(TZefaBand*)> keyOf;
};

// Writes page.column, name, left edge, top+height and, for a band that goes on, "split": "2.1 B
// L0.00 0.00+2.00 split". Two decimals hide rounding noise from added heights, so exact string
// comparison works. The band must already have a region, as its current column is read here.
void LogBand(TZefaBand* band, Trace* trace, const std::string& key) {
  char b[96];
  std::snprintf(b, sizeof b, "%d.%d %s L%.2f %.2f+%.2f%s", trace->page, band->GetRegion()->CurrentColumn(),
                band->Name().c_str(), band->GetLeft(), band->GetTop(), band->GetHeight(),
                band->Continuing() ? " split" : "");
  // The key is added outside the fixed buffer, so it is never cut by snprintf. An empty key adds
  // no trailing blank, which the expected lines of uncontrolled bands rely on.
  trace->lines.push_back(b + (key.empty() ? "" : " " + key));
}

// Logs where it is placed each time it really prints.
struct TZefaTraceBand : TZefaBand {
  ZF_CLASS(TZefaTraceBand)
 public:
  using TZefaBand::TZefaBand;
  // Must point to a Trace before the band prints; Layout::Band sets it to the layout's own.
  Trace* trace = nullptr;
  bool breakAlways = false;
  int throwOnTrialPrint = 0;  // throws on this print inside a trial
  void BeforeBandPrint() override {
    // keyOf is tested before use, since calling an empty std::function throws. A band without a
    // controller passes an empty key, so its line ends after the height.
    LogBand(this, trace, trace->keyOf && GetControllerBand() ? trace->keyOf(GetControllerBand()) : "");
  }
  // Stands for a rule that never lets the band place anything.
  void PrintAll(TBaseReport* Report) override {
    // The order of the tests matters: the count goes down only for prints inside a trial. With 2,
    // the first trial print leaves 1 and the second reaches 0 and throws; from then on the value 0
    // switches the check off, so later prints run normally.
    if (throwOnTrialPrint > 0 && IsSaving() && --throwOnTrialPrint == 0) throw EZefaException("trial failed");
    // Breaking without calling the base PrintAll means the band places nothing and logs nothing,
    // however much room the page has.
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
  // parts is the full number of pieces and left what is still to print. Changing parts has no
  // effect on left until the next SaveState copies it over.
  int parts = 1, left = 1;
  // Refills the pieces after the base class has saved its state, so a band printed anew starts its
  // memo from the beginning, while a band continued on the next page goes on with the remaining
  // pieces.
  void SaveState() override {
    TZefaControl::SaveState();
    left = parts;
  }
  bool IsFinished() override { return left <= 0; }
  void Print(TBaseReport*) override {
    // Counts down before logging, so the line shows what remains afterwards: a probe with 3 parts
    // logs left 2, left 1 and left 0 over three prints, and is finished after the last.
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
  // Row positions of open trials, used as a stack: SaveBandState pushes and RestoreBandState pops,
  // so it is empty whenever no trial is open.
  std::vector<size_t> saved;
  void FirstRow() override { pos = 0; }
  void AdvanceRow() override { ++pos; }
  // Nothing to load: the current row is read straight from rows and pos whenever Key is asked.
  void UseCurrentRow() override {}
  bool Eof() override { return pos >= rows.size(); }
  // Counts the current row too: with 10 rows and pos 8, two rows are left, so N = 2 gives true and
  // N = 3 false. The subtraction is unsigned, so pos must not pass rows.size().
  bool RowsLeft(int32_t N) override { return rows.size() - pos >= static_cast<size_t>(N); }
  void SaveBandState() override {
    // The base call comes first so that, if it throws, nothing has been pushed and the stack still
    // matches the trials that are open.
    TZefaIterateBand::SaveBandState();
    saved.push_back(pos);
  }
  void RestoreBandState() override {
    // As in SaveBandState, a throw from the base leaves the stack untouched. Otherwise pos returns
    // to the row it had when the trial began, undoing the AdvanceRow calls made inside it.
    TZefaIterateBand::RestoreBandState();
    pos = saved.back();
    saved.pop_back();
  }
  // Past the last row the key is "eof". A footer logged with "eof" therefore shows that the source
  // ran out, while one logged with "r3" shows that the body stopped with the source still on that
  // row.
  std::string Key() const { return pos < rows.size() ? rows[pos] : "eof"; }
  void BeforeBandPrint() override {
    // Logs before the base hook runs, so the key and position are those the band had on entry.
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

// One page with one region and everything the trace needs. Region, bands and probes are created
// with the page as their argument and are not freed one by one here; the destructor frees just the
// page and the report.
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
    // Gives the controller's row key, or an empty text when the controller is no TZefaListBand,
    // because dynamic_cast then yields null.
    trace.keyOf = [](TZefaBand* c) {
      auto* list = dynamic_cast<TZefaListBand*>(c);
      return list ? list->Key() : std::string();
    };
  }
  ~Layout() {
    page->free();
    report->free();
  }
  // Adds a band to the region; bands print in the order they are added unless a test reorders
  // them. The height is in the same inches as the region's.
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
  // Makes a trace band that prints at one location of the controller's cycle, such as body header
  // or detail. By default it prints on the first occasion only; pass a larger occ set to have it
  // repeated on new pages.
  TZefaTraceBand* Controlled(TZefaIterateBand* controller, const std::string& name, double height, TBandPrintLoc loc,
                             TBandPrintOccSet occ = SetBit(poFirst)) {
    auto* b = Band(name, height);
    b->SetControllerBand(controller);
    b->GetBandStyle()->SetPrintLoc(SetBit(loc));
    b->GetBandStyle()->SetPrintOcc(occ);
    return b;
  }
  // Puts a probe into a band, as tall as the band is at that moment, so the band's height must be
  // set first. The value 3 << 4 anchors both top and bottom in the upper four bits, which makes
  // the probe a stretching control that can be carried on; without it the probe prints with the
  // first part only.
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
    // These two calls open the report once, before the first pass. RestoreDesigned in the loop
    // goes back to the state saved here, so it has to be saved first.
    page->SaveDesigned();
    page->BeforeReport();
    // The loop counter is the trace's own page number, so logged lines carry it and it keeps the
    // last page after the return. Finishing on pass 2 returns 2; running out of passes returns -1,
    // which matches no expected page count.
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

// Each case builds a fresh region, prints it and checks both the number of pages and the full
// trace. Checking the pages as well catches a region that places everything correctly but needs an
// extra empty pass to finish.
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
         // Three bands of 0.6 use 1.8 of the 2.0 inches; D would end at 2.4, so it opens the
         // second column, one column width to the right.
         for (const char* n : {"A", "B", "C", "D", "E"}) l.Band(n, 0.6);
       },
       2.0, 3, 1,
       {"1.1 A L0.00 0.00+0.60", "1.1 B L0.00 0.60+0.60", "1.1 C L0.00 1.20+0.60", "1.2 D L1.00 0.00+0.60",
        "1.2 E L1.00 0.60+0.60"}},
      {"MinHeightLeft above the room left moves a band that would fit",
       [](Layout& l) {
         l.Band("A", 1.5);
         // After A, 1.5 of 3.0 inches are left. B needs just 0.5, but its minimum of 2.0 is more
         // than 1.5, so it moves on.
         l.Band("B", 0.5)->SetMinHeightLeft(2.0);
       },
       3.0, 1, 2, {"1.1 A L0.00 0.00+1.50", "2.1 B L0.00 0.00+0.50"}},
      {"an overlay band leaves the cursor for the next offset band",
       [](Layout& l) {
         l.Band("A", 0.5);
         // B prints at the cursor, 0.50, and does not advance it, so C starts at 0.50 as well and
         // the two lie on top of each other.
         l.Band("B", 0.3)->SetPositionMode(pmOverlay);
         l.Band("C", 0.4);
       },
       3.0, 1, 1, {"1.1 A L0.00 0.00+0.50", "1.1 B L0.00 0.50+0.30", "1.1 C L0.00 0.50+0.40"}},
      {"an absolute band sits below the region top, untested, cursor kept",
       [](Layout& l) {
         l.Band("A", 0.5);
         auto* b = l.Band("B", 2.5);
         b->SetPositionMode(pmAbsolute);
         // B would end at 1.0 + 2.5 = 3.5, well below the region's 2.0, and is still placed whole
         // and without a split. C then continues at 0.50, directly after A.
         b->SetPositionValue(1.0);
         l.Band("C", 0.4);
       },
       2.0, 1, 1, {"1.1 A L0.00 0.00+0.50", "1.1 B L0.00 1.00+2.50", "1.1 C L0.00 0.50+0.40"}},
      {"a band not fitting for its offset is split, before it printed, down to the bottom",
       [](Layout& l) {
         l.Band("A", 1.0);
         // The offset puts B's top at 1.0 + 0.6 = 1.6 and its end at 2.1, past the region's 2.0.
         // It keeps its place and is cut to the 0.4 that is left, although its own 0.5 would fit
         // into the 1.0 below A.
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
         // Only 0.5 is left for a band of 1.0. On the next page it fits whole, so the permission
         // to split is not used.
         l.Band("B", 1.0)->SetAllowSplit(true);
       },
       2.0, 1, 2, {"1.1 A L0.00 0.00+1.50", "2.1 B L0.00 0.00+1.00"}},
      {"a band taller than the region splits on a fresh page; only the stretching control goes on",
       [](Layout& l) {
         l.Band("A", 0.5);
         auto* b = l.Band("B", 3.0);
         // The memo's three pieces need three pages, 2 to 4, and B fills each of them to the
         // bottom. The label has a single piece and appears on page 2 alone. C finds no room
         // beside them and opens page 5.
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
         // A prints because its column is still empty, although 5.0 can never be met in a region
         // of 2.0. For B the column holds A, so the rule counts again and sends it to a fresh
         // page, where it is ignored in turn.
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
  // One page, not two: the page end asked for by the last band must not produce an empty page
  // after it, nor leave the region marked as finishing.
  ASSERT_EQ(l.Run(), 1);
  EXPECT_FALSE(l.region->FinishFlag());
  // The page printed again (a data cycle's next row) prints the band again.
  ++l.trace.page;
  // A repeated page needs only the per-pass steps. SaveDesigned and BeforeReport belong to the
  // start of the report and have already run inside Run.
  l.page->RestoreDesigned();
  l.page->SavePrinted();
  l.region->PrintAll(l.report);
  EXPECT_EQ(l.trace.lines, (std::vector<std::string>{"1.1 A L0.00 0.00+0.50", "2.1 A L0.00 0.00+0.50"}));
}

// The walk keeps what it has worked out about the children only while they
// stay: bands that join, move or leave between pages are walked as they
// stand then.
TEST(Bands, TheWalkFollowsBandsThatJoinMoveOrLeaveBetweenPages) {
  Layout l(3.0);
  auto* a = l.Band("A", 0.5);
  l.Band("B", 0.5);
  // Prints one page and returns the printed bands as a string of letters. It takes the single
  // character after the first blank, "1.1 A L0.00" giving "A", so band names in this test must be
  // one letter long.
  auto pass = [&l] {
    l.trace.lines.clear();
    ++l.trace.page;
    l.page->RestoreDesigned();
    l.page->SavePrinted();
    l.region->PrintAll(l.report);
    std::string names;
    for (const std::string& line : l.trace.lines) names += line.substr(line.find(' ') + 1, 1);
    return names;
  };
  l.page->SaveDesigned();
  l.page->BeforeReport();
  EXPECT_EQ(pass(), "AB");
  auto* c = l.Band("C", 0.5);
  EXPECT_EQ(pass(), "ABC");
  // Position 1 is the front: C, added last, now prints before A and B.
  l.region->ChangeOrder(c, 1);
  EXPECT_EQ(pass(), "CAB");
  a->free();
  EXPECT_EQ(pass(), "CB");
}

TEST(Bands, ARegionThatPlacesNothingTwiceStopsWithAnError) {
  Layout l(2.0);
  l.Band("A", 0.5)->breakAlways = true;
  l.page->SaveDesigned();
  l.page->BeforeReport();
  // One pass that places nothing is accepted and leaves the region unfinished, since a fresh page
  // might still help. The second one in a row raises the error, so a report cannot run through
  // empty pages for ever.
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
  // Two gaps of 0.3 leave 2.4 of the 3.0 inches, which makes three columns of 0.8. The band takes
  // the column's width, not the region's.
  EXPECT_NEAR(l.region->ColumnWidth(), 0.8, 1e-9);
  EXPECT_NEAR(band->GetWidth(), 0.8, 1e-9);
  EXPECT_EQ(band->GetLeft(), 0.0);  // at design time the first column
  l.region->SetColumns(0);          // ignored
  EXPECT_EQ(l.region->GetColumns(), 3);
}

// The rule is asked from both ends, by class and without creating the child: AcceptParent on the
// child's class and AcceptChild on a region. Classes derived from a band are accepted like the
// band itself, and a missing parent is refused.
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

TEST(Bands, TrialsDoNotNest) {
  Layout l(2.0);
  auto* a = l.Band("A", 0.5);
  EXPECT_THROW(a->RestoreBandState(), EZefaException);
  a->SaveBandState();
  EXPECT_TRUE(a->IsSaving());
  // The refused second save leaves the first trial open, so a single RestoreBandState afterwards
  // still ends it.
  EXPECT_THROW(a->SaveBandState(), EZefaException);
  a->RestoreBandState();
  EXPECT_FALSE(a->IsSaving());
}

TEST(Bands, ControllerBandTakesOnlyAnIterateBandOfTheSameRegion) {
  Layout l(2.0);
  auto* plain = l.Band("A", 0.5);
  auto* b = l.Band("B", 0.5);
  auto* list = l.List("L", 0.3, Rows(1));
  const TPropInfo* prop = TZefaBand::StaticClass().FindProp("ControllerBand");
  ASSERT_NE(prop, nullptr);
  // The designer offers only iterate bands for the property.
  EXPECT_EQ(prop->PropType, TZefaIterateBand::StaticClass().TypeInfo());
  // Sets the controller through the published property, so the checks are proved for callers that
  // know the band by property only. Unsuitable values are dropped without an error and the earlier
  // controller stays.
  prop->SetObj(b, list);
  EXPECT_EQ(b->GetControllerBand(), list);
  prop->SetObj(b, plain);  // a plain band controls nothing: ignored
  EXPECT_EQ(b->GetControllerBand(), list);
  prop->SetObj(b, nullptr);
  EXPECT_EQ(b->GetControllerBand(), nullptr);
  // Clearing the property also takes the band off the controller's list, so both sides of the link
  // stay in step.
  EXPECT_TRUE(list->ControlledBands().empty());
  auto* self = l.List("S", 0.3, Rows(1));
  self->SetControllerBand(self);
  EXPECT_EQ(self->GetControllerBand(), nullptr);
  auto* elsewhere = Create<TZefaRegion>(l.page);
  elsewhere->SetParent(l.page);
  // B moves to another region of the same page before the controller is set; the link is refused
  // because controller and band must share a region.
  b->SetParent(elsewhere);
  b->SetControllerBand(list);
  EXPECT_EQ(b->GetControllerBand(), nullptr);
  // Replacing a referenced controller by a plain band is a bad cast.
  auto* c = l.Band("C", 0.5);
  c->SetControllerBand(list);
  EXPECT_THROW(c->Changing(list, plain), EInvalidCast);
}

TEST(Bands, ATrialPrintTakesTheSameDecisionsWithoutOutput) {
  Layout l(2.0);
  auto* a = l.Band("A", 1.5);
  auto* b = l.Band("B", 1.0);
  l.page->SaveDesigned();
  l.page->BeforeReport();
  l.page->RestoreDesigned();
  l.page->SavePrinted();
  // The page steps are done by hand because the trial must be opened between the page's
  // preparation and PrintAll.
  a->SaveBandState();
  l.region->PrintAll(l.report);
  a->RestoreBandState();
  EXPECT_TRUE(l.trace.lines.empty());
  EXPECT_TRUE(a->Printed());
  // A takes 1.5 of 2.0 inches, so B with 1.0 has to wait and becomes the pending band. Ending A's
  // trial clears neither this nor A's Printed flag, which is what lets the decision be read here
  // although nothing was logged.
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
  // Headers with this set print at the start of the body and again on each page it goes on to. The
  // cases that use it capture it by value, as their lambdas are stored and called later.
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
         // The third row ends the body before the source is advanced, so the footer still sees r3,
         // not r4. Footers that show values of the last row depend on this.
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
         // Header and two rows reach 0.8, and the footer's 0.4 would end at 1.2, past the page's
         // 1.0. On page 2 both carry the key eof, as the source has already run out.
         l.Controlled(list, "FB", 0.4, plBodyFooter);
       },
       1.0, 2,
       {"1.1 HB L0.00 0.00+0.20 r1", "1.1 L L0.00 0.20+0.30 r1", "1.1 L L0.00 0.50+0.30 r2",
        "2.1 HB L0.00 0.00+0.20 eof", "2.1 FB L0.00 0.20+0.40 eof"}},
      {"a header kept to detail breaks does not repeat when a master row breaks",
       [=](Layout& l) {
         auto* list = l.List("L", 0.1, Rows(3));
         // Header and two rows with details fill 0.2 + 2 * 0.4 = 1.0 exactly, which still fits.
         // The break thus falls on the master row r3, a location not in the reprint set, so page 2
         // starts without the header.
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
         // With details of 0.35 the second one would end at 0.75 + 0.35 = 1.10, so here a detail
         // causes the break and the header returns, showing r2, the row whose detail is still to
         // come.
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
         // Below P there is 0.5 left, and header plus two rows need 0.6. One row would fit, but
         // fewer than two may not stand alone, so header and rows start together on page 2.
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
         // One row fits on page 1 and two follow on page 2. Had the count started again with the
         // page, r4 would have been tried before the footer.
         list->SetMaxRows(3);
         l.Controlled(list, "FB", 0.1, plBodyFooter);
       },
       1.0, 2,
       {"1.1 P L0.00 0.00+0.30", "1.1 L L0.00 0.30+0.40 r1", "2.1 L L0.00 0.00+0.40 r2",
        "2.1 L L0.00 0.40+0.40 r3", "2.1 FB L0.00 0.80+0.10 r3"}},
      {"StartNewPage prints the first time on a page and breaks the second time",
       [](Layout& l) {
         auto* list = l.List("L", 0.1, Rows(3));
         // Each detail after the first finds that the band has already printed on this page and
         // breaks before printing, so three rows take three pages, with the next master row
         // following its predecessor's detail.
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
         // A row with its detail needs 1.7 on a page of 1.0, so no page can hold it. It moves once
         // to a fresh page, then prints there and lets the detail break and be cut to 1.00. Two
         // pages per row and one for P make five; without that limit the row would be moved on for
         // ever.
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
  // Keeping the body together makes the region try all rows before printing them, so the rows are
  // walked twice in one run. The listener must hear of each row once, from the real print.
  list->SetKeepBodyTogether(true);
  std::vector<std::string> announced;
  // The lower-case spelling is deliberate: the listener's name is found whatever its case.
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
  // Changing the controller must move D from one list to the other, and freeing D must remove it,
  // or the controller would keep a pointer to a deleted band.
  d->SetControllerBand(other);
  EXPECT_TRUE(list->ControlledBands().empty());
  EXPECT_EQ(other->ControlledBands(), std::vector<TZefaBand*>{d});
  d->free();
  EXPECT_TRUE(other->ControlledBands().empty());
  // A plain iterate band has no source of rows of its own, so Eof raises an abstract error until a
  // derived class overrides it, as TZefaListBand does.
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
  // The trial prints D for r1, moves to r2 and throws there, with pos at 1. The checks below need
  // every part put back: the trial flags of both bands, the saved positions, the source and the
  // region's cursor.
  EXPECT_THROW(l.region->PrintAll(l.report), EZefaException);
  EXPECT_FALSE(list->IsSaving());
  EXPECT_FALSE(d->IsSaving());
  EXPECT_TRUE(list->saved.empty());
  EXPECT_EQ(list->pos, 0u);  // on the first row, where the trial found it
  // P was printed for real before the trial began, so its 0.3 stays on the cursor; only what the
  // trial added is taken back.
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
  // Dropping what was logged while the layout was built leaves just the handle's own calls to
  // compare.
  designer.log.clear();
  band->CreatePips();
  band->SetHeight(0.5);  // moves the handle
  // The handle sits on the band's lower edge in page coordinates: the region starts at 1.0, so
  // heights of 0.2 and 0.5 put it at 1.2 and 1.5. The second entry is a move, so the existing
  // handle is kept and not created again.
  EXPECT_EQ(designer.log, (std::vector<std::string>{"create 6 -7 2.5,1.2", "move 6 2.5,1.5"}));
  EXPECT_TRUE(band->HitTestPoint(TZefaPoint{2.0, 1.3}));
  EXPECT_FALSE(band->HitTestPoint(TZefaPoint{2.0, 1.7}));
  band->SetDesignerHide(true);
  EXPECT_FALSE(band->HitTestPoint(TZefaPoint{2.0, 1.3}));
}

// A band follows its region's width column by column: its children are
// anchored against the column width, not the region's, and height changes of
// the region never reach them.
TEST(Bands, ARegionResizeAdjustsBandChildrenByTheColumnWidth) {
  struct Case {
    uint8_t anchor;
    double left, width;  // after the region grows from 4.5 to 6.5 inches
  };
  // Two columns 0.5 apart: the column grows from 2 to 3 inches.
  const Case cases[] = {
      {0x00, 1.0, 0.5},  // left: stays
      {0x11, 2.0, 0.5},  // right (and bottom): moves by the column's growth
      {0x02, 1.5, 0.5},  // centre: moves by half of it
      {0x03, 1.0, 1.5},  // both sides: takes the whole growth
      {0x04, 1.5, 0.75},  // proportional
  };
  fakes::DefineTestClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    Layout l(2.0, 2);
    l.region->SetColumnSpacing(0.5);
    // The width is set before the box is placed, so the box starts in a column of (4.5 - 0.5) / 2
    // = 2 inches. The later 6.5 gives (6.5 - 0.5) / 2 = 3, a growth of 1 inch or a factor of 1.5,
    // from which the expected values follow.
    l.region->SetWidth(4.5);
    auto* band = l.Band("A", 1.0);
    auto* box = Create<TZefaTestBox>(l.page);
    box->SetParent(band);
    box->SetPos(1.0, 0.25);
    box->SetWidth(0.5);
    box->SetHeight(0.25);
    box->SetAnchor(c.anchor);
    l.region->SetWidth(6.5);
    EXPECT_DOUBLE_EQ(band->GetWidth(), 3.0);
    EXPECT_DOUBLE_EQ(box->GetLeft(), c.left);
    EXPECT_DOUBLE_EQ(box->GetWidth(), c.width);
    // Making the region taller leaves the band's height alone, so even the box anchored to the
    // bottom, 0x11, keeps its top.
    l.region->SetHeight(5.0);
    EXPECT_DOUBLE_EQ(band->GetHeight(), 1.0);
    EXPECT_DOUBLE_EQ(box->GetTop(), 0.25);
    EXPECT_DOUBLE_EQ(box->GetHeight(), 0.25);
  }
}

// ---- Design display ---------------------------------------------------------------------

namespace {

// The designer at 100 pixels per inch with every band under its header bar.
struct DesignScope {
  TZefaHookScope hooks;
  FakeDesigner designer;
  // Keeps the global flag as it was; member initialisers run before the constructor's body changes
  // it, and the destructor puts it back for the next test.
  bool headers = AlwaysShowHeaders;
  DesignScope() {
    CurrentDesigner = &designer;
    AlwaysShowHeaders = true;
  }
  ~DesignScope() { AlwaysShowHeaders = headers; }
};

// The style text of the header bar whose caption is Caption, left to right:
// each mark as drawn, "~" after a sunken one (white below and to the right,
// then grey), blanks left out.
std::string StyleText(const RecordingCanvas& canvas, const std::string& caption) {
  const auto texts = canvas.CallsOf(TCanvasOp::TextOut);
  auto it = std::find_if(texts.begin(), texts.end(), [&](const TCanvasCall& c) { return c.Text == caption; });
  if (it == texts.end()) return "no caption " + caption;
  std::vector<std::pair<int32_t, std::string>> marks;
  for (++it; it != texts.end() && it->Text.find(": ") == std::string::npos; ++it) {
    if (it->Text.find_first_not_of(' ') == std::string::npos) continue;
    // A sunken mark is two calls, white first and then grey one pixel to its left. The pair is
    // checked, counted once at the grey one's position, and the iterator is moved onto the grey
    // call so that the loop does not read it as a mark of its own.
    if (it->TextColor == clWhite) {
      const auto next = it + 1;
      if (next == texts.end() || next->TextColor != clGray || next->Args[0] != it->Args[0] - 1 ||
          next->Font.Weight == 700)
        return "bad sunken " + it->Text;
      marks.emplace_back(next->Args[0], next->Text + "~");
      it = next;
    } else {
      EXPECT_EQ(it->Font.Weight, 700) << it->Text;
      EXPECT_EQ(it->TextColor, clBlack) << it->Text;
      marks.emplace_back(it->Args[0], it->Text);
    }
  }
  // The marks are put in order of their x position, so the result does not depend on the order in
  // which they were drawn.
  std::sort(marks.begin(), marks.end());
  std::string out;
  for (auto& [x, t] : marks) out += (out.empty() ? "" : " ") + t;
  return out;
}

}  // namespace

TEST(BandDesign, HeaderBarsSpellTheStyleAndMarkTheController) {
  // Declared before the layout so that it is destroyed after it: the designer is still there while
  // page and bands are freed.
  DesignScope design;
  Layout l(3.0);
  l.region->SetWidth(6.0);
  auto* title = l.Band("Title", 0.3);
  auto* list = l.List("L", 0.3, Rows(1));
  auto* gh = l.Controlled(list, "GH", 0.2, plGroupHeader);
  auto* d = l.Controlled(list, "D", 0.2, plDetail, SetBit(poNewPage) | SetBit(poNewColumn));
  // A controlled band placed above its controller points down to it.
  auto* inner = l.List("M", 0.3, Rows(1));
  inner->SetControllerBand(list);
  auto* above = l.Band("Above", 0.2);
  above->SendToBack();
  ASSERT_EQ(l.region->Child(0), above);
  above->SetControllerBand(inner);
  above->GetBandStyle()->SetPrintLoc(SetBit(plBodyFooter));
  RecordingCanvas canvas(96, 96);
  l.region->PaintDesign(canvas);

  EXPECT_EQ(StyleText(canvas, "Region1: Title"), "( Master  1 P~ C~ )");
  EXPECT_EQ(StyleText(canvas, "Region1: GH"), "( B~ G R~ D~ r~ g~ b~ 1 P~ C~ )");
  // The raised marks follow the style sets: plDetail raises D, poNewPage and poNewColumn raise P
  // and C, and 1 is sunken because poFirst is not in the set. In GH's bar above it is the other
  // way round, with 1 raised.
  EXPECT_EQ(StyleText(canvas, "Region1: D"), "( B~ G~ R~ D r~ g~ b~ 1~ P C )");
  EXPECT_EQ(StyleText(canvas, "Region1: Above"), "( B~ G~ R~ D~ r~ g~ b 1 P~ C~ )");

  // The region: a grey panel framed in black, its name in bold white at the bottom right.
  const auto rects = canvas.CallsOf(TCanvasOp::Rectangle);
  ASSERT_FALSE(rects.empty());
  // 6.0 by 3.0 inches at 100 pixels per inch give 600 by 300, shifted by the designer's margin of
  // 10 pixels on each axis.
  EXPECT_EQ(rects[0].Args, (std::vector<int32_t>{10, 10, 610, 310}));
  EXPECT_EQ(rects[0].Brush.Color, clGray);
  EXPECT_EQ(rects[0].Pen.Color, clBlack);
  const auto texts = canvas.CallsOf(TCanvasOp::TextOut);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].Text, "Region1");
  EXPECT_EQ(texts[0].TextColor, clWhite);
  EXPECT_EQ(texts[0].Font.Weight, 700);
  // The name is right-aligned, so its start depends on the font; start plus measured width must
  // end three pixels inside the panel's right edge.
  EXPECT_EQ(texts[0].Args[0] + texts[0].TextWidth, 610 - 3);

  // Marks, in child order: Above's arrow down in M's colour, Title's
  // diamond (1), L's diamond (2), GH and D arrows up in L's colour, M's
  // diamond (3) indented one level.
  const auto marks = canvas.CallsOf(TCanvasOp::Polygon);
  // An assertion that stops the test, because the loop below indexes expected by the number of
  // marks.
  ASSERT_EQ(marks.size(), 6u);
  struct Mark {
    size_t points;
    TColor color;
    int32_t left;
  };
  // Above hangs under M, which itself hangs under L, so its arrow starts at 10 + 32 - 11 = 31, one
  // step of 16 pixels to the right of the other marks at 15.
  const Mark expected[] = {{3, BandInfoColor(3), 10 + 16 * 2 - 11}, {4, BandInfoColor(1), 15},
                           {4, BandInfoColor(2), 15},               {3, BandInfoColor(2), 15},
                           {3, BandInfoColor(2), 15},               {4, BandInfoColor(3), 15}};
  for (size_t i = 0; i < marks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(marks[i].Points.size(), expected[i].points);
    EXPECT_EQ(marks[i].Brush.Color, expected[i].color);
    int32_t left = INT32_MAX;
    for (const TPoint& p : marks[i].Points) left = std::min(left, p.X);
    EXPECT_EQ(left, expected[i].left);
  }
  // Arrows: Above's apex below its base, GH's above.
  auto apexBelow = [](const TCanvasCall& c) { return c.Points[2].Y > c.Points[0].Y; };
  EXPECT_TRUE(apexBelow(marks[0]));
  EXPECT_FALSE(apexBelow(marks[3]));

  // Each band sits under its bar, the bars stacked from the region's top.
  double y = 0;
  for (TZefaBand* b : {static_cast<TZefaBand*>(above), static_cast<TZefaBand*>(title),
                       static_cast<TZefaBand*>(list), static_cast<TZefaBand*>(gh), static_cast<TZefaBand*>(d),
                       static_cast<TZefaBand*>(inner)}) {
    SCOPED_TRACE(b->Name());
    EXPECT_DOUBLE_EQ(b->HeaderTop(), y);
    EXPECT_GT(b->HeaderBottom(), b->HeaderTop());
    EXPECT_NEAR(b->GetTop(), b->HeaderBottom(), 1e-9);
    y = b->GetTop() + b->GetHeight();
    // The bar is part of the band for the designer's mouse.
    EXPECT_TRUE(b->HitTestPoint(TZefaPoint{1.0, l.region->PageTop() + (b->HeaderTop() + b->HeaderBottom()) / 2}));
  }
}

TEST(BandDesign, HiddenBandsTakeNoRoomWithoutHeaders) {
  DesignScope design;
  // Overrides what DesignScope has just set; its destructor still restores the value from before
  // the test.
  AlwaysShowHeaders = false;
  Layout l(3.0);
  l.region->SetWidth(4.0);
  auto* a = l.Band("A", 0.5);
  auto* hidden = l.Band("H", 0.5);
  hidden->SetDesignerHide(true);
  auto* b = l.Band("B", 0.5);
  RecordingCanvas canvas(96, 96);
  l.region->PaintDesign(canvas);
  EXPECT_DOUBLE_EQ(a->GetTop(), 0.0);
  // B follows directly on A's 0.5 inches; it would be at 1.0 if the hidden band kept its place.
  // The hidden band's HeaderTop of -1 marks a bar that is not laid out.
  EXPECT_DOUBLE_EQ(b->GetTop(), 0.5);
  EXPECT_DOUBLE_EQ(hidden->HeaderTop(), -1.0);
  for (const TCanvasCall& c : canvas.CallsOf(TCanvasOp::TextOut)) EXPECT_EQ(c.Text.find(": "), std::string::npos);
  // The line above the first band is dotted when no bar is shown.
  const auto lines = canvas.CallsOf(TCanvasOp::LineTo);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].Pen.Color, clSilver);
  EXPECT_EQ(lines[0].Pen.Style, psDot);
}

TEST(BandDesign, ColumnGapsAreHatchedOrLined) {
  struct Case {
    int32_t columns;
    double spacing;
    int hatches, lines;
  };
  // Three columns have two gaps. Without spacing there is nothing to hatch and each gap is drawn
  // as a line; with spacing each is a hatched rectangle and no line is drawn.
  const Case cases[] = {{1, 0.0, 0, 0}, {3, 0.0, 0, 2}, {3, 0.3, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns * 10 + c.spacing);
    DesignScope design;
    Layout l(2.0, c.columns);
    l.region->SetWidth(6.6);
    l.region->SetColumnSpacing(c.spacing);
    RecordingCanvas canvas(96, 96);
    l.region->PaintDesignFront(canvas);
    int hatches = 0, lines = 0;
    for (const TCanvasCall& r : canvas.CallsOf(TCanvasOp::Rectangle))
      if (r.Brush.Style == bsDiagCross) {
        ++hatches;
        EXPECT_EQ(r.Brush.Color, clBlack);
        // A spacing of 0.3 inches is 30 pixels; the recorded right edge lies one pixel beyond
        // that, hence the 1 taken off.
        EXPECT_EQ(r.Args[2] - 1 - r.Args[0], 30);  // the gap's width in pixels
      }
    for (const TCanvasCall& m : canvas.CallsOf(TCanvasOp::LineTo)) {
      ++lines;
      EXPECT_EQ(m.Pen.Color, clBlack);
    }
    EXPECT_EQ(hatches, c.hatches);
    EXPECT_EQ(lines, c.lines);
    // A band with band columns shows its first column white, the rest grey.
    auto* list = l.List("L", 0.5, Rows(1));
    list->SetColumns(c.columns);
    list->SetColumnSpacing(c.spacing);
    // A canvas of its own keeps the region's calls out of the band's, so the first rectangle below
    // is really the band's.
    RecordingCanvas band(96, 96);
    list->PaintDesignFront(band);
    const auto rects = band.CallsOf(TCanvasOp::Rectangle);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].Brush.Color, c.columns < 2 ? clWhite : clGray);
  }
}

TEST(BandDesign, InfoListColoursCycleAndLevelsFollowControllers) {
  Layout l(3.0);
  // A detail placed above its two-level controller: the level is resolved
  // after the walk.
  auto* early = l.Band("Early", 0.1);
  auto* outer = l.List("Outer", 0.1, Rows(1));
  auto* inner = l.List("Inner", 0.1, Rows(1));
  inner->SetControllerBand(outer);
  early->SetControllerBand(inner);
  auto* late = l.Band("Late", 0.1);
  late->SetControllerBand(outer);
  // Nineteen uncontrolled bands, each owning a colour, are enough to run through the palette and
  // past its end.
  for (int i = 0; i < 19; ++i) l.Band("Plain" + std::to_string(i), 0.1);
  const std::vector<TZefaBandInfo> list = l.region->CreateBandInfoList();
  ASSERT_EQ(list.size(), 23u);
  struct Row {
    bool down;
    int controllerColor, ownColor, level, childLevel;
    bool owner;
    int controller;
  };
  // A controlled band's Level equals the ChildLevel of its controller: Early takes 2 from Inner,
  // and Late takes 1 from Outer. ControllerColor is likewise the controller's OwnColor. Bands that
  // own no colour have 0, and -1 stands for no controller. The last column is the controller's
  // index in the list.
  const Row rows[] = {{true, 2, 0, 2, 1, false, 2},  // Early under Inner
                      {false, 0, 1, 1, 1, true, -1},  // Outer
                      {false, 1, 2, 1, 2, true, 1},   // Inner
                      {false, 1, 0, 1, 1, false, 1}};  // Late
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(list[i].Band->Name());
    EXPECT_EQ(list[i].ArrowDown, rows[i].down);
    EXPECT_EQ(list[i].ControllerColor, rows[i].controllerColor);
    EXPECT_EQ(list[i].OwnColor, rows[i].ownColor);
    EXPECT_EQ(list[i].Level, rows[i].level);
    EXPECT_EQ(list[i].ChildLevel, rows[i].childLevel);
    EXPECT_EQ(list[i].ColorOwner, rows[i].owner);
    EXPECT_EQ(list[i].Controller, rows[i].controller);
  }
  // Plain bands own colours 3 to 20, then 1 again.
  EXPECT_EQ(list[4].OwnColor, 3);
  EXPECT_EQ(list[21].OwnColor, 20);
  // Index 4 has colour 3, so index 21 has colour 20, and the next band starts the cycle again at
  // 1; 0 is never handed out as an own colour.
  EXPECT_EQ(list[22].OwnColor, 1);
  EXPECT_EQ(BandInfoColor(0), clBlack);
  EXPECT_EQ(BandInfoColor(1), 0xFF0000);
  EXPECT_EQ(BandInfoColor(20), 0x008080);
}

namespace {

// A pixel of a BMP file image (bottom-up or top-down rows, 24 or 32 bits).
TColor BmpPixel(const std::vector<uint8_t>& bmp, int32_t x, int32_t y) {
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
  };
  const uint32_t offset = u32(10);
  const auto width = static_cast<int32_t>(u32(18));
  const auto height = static_cast<int32_t>(u32(22));
  const int bpp = bmp[28] | bmp[29] << 8;
  // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, and (120 +
  // 31) / 32 * 4 gives 16 bytes, not 15.
  const size_t stride = static_cast<size_t>((width * bpp + 31) / 32 * 4);
  // A positive height means that the bottom row is stored first, so y = 0 is read from the last
  // row of the file.
  const int32_t row = height > 0 ? height - 1 - y : y;
  const size_t at = offset + static_cast<size_t>(row) * stride + static_cast<size_t>(x * bpp / 8);
  return bmp[at + 2] | bmp[at + 1] << 8 | bmp[at] << 16;  // blue-green-red as the colours are kept
}

}  // namespace

// What the designer shows, painted for real: a plain band, a controlled
// group header, an iterate band with three band columns and a data band with
// two, under their bars.
TEST(BandDesign, PaintedRegionShowsPanelBarsAndBandColumns) {
  DesignScope design;
  Layout l(2.6);
  l.region->SetWidth(5.0);
  l.Band("Title", 0.4);
  auto* list = l.List("Rows", 0.5, Rows(1));
  list->SetColumns(3);
  list->SetColumnSpacing(0.2);
  l.Controlled(list, "GH", 0.3, plGroupHeader);
  auto* data = Create<TZefaDataBand>(l.page);
  data->SetName("Data");
  data->SetParent(l.region);
  data->SetHeight(0.4);
  data->SetColumns(2);
  // Large enough for the region's 500 by 260 pixels with the margin of 10 on all sides.
  TBitmap bitmap(520, 340);
  {
    // The inner block destroys the canvas before the bitmap is turned into bytes.
    PaintingCanvas canvas(bitmap.MutableImage(), 96, 96);
    canvas.ClearPage();
    l.region->PaintDesign(canvas);
  }
  const std::vector<uint8_t> bmp = bitmap.SaveToBytes();
  // With ZF_KEEP set to a folder, the picture is also written there to be looked at. The checks
  // below use the bytes in memory, so a folder that cannot be written does not change the result.
  if (const char* keep = std::getenv("ZF_KEEP")) {
    const std::string file = std::string(keep) + "/band_design.bmp";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bmp.data(), 1, bmp.size(), f);
      std::fclose(f);
    }
  }
  auto px = [&](double x, double y) {  // region inches to the designer's pixels
    return BmpPixel(bmp, static_cast<int32_t>(std::lrint(x * 100)) + 10,
                    static_cast<int32_t>(std::lrint(y * 100)) + 10);
  };
  // Below the bands the grey panel shows.
  EXPECT_EQ(px(0.5, 2.5), clGray);
  auto* title = dynamic_cast<TZefaBand*>(l.region->Child(0));
  EXPECT_EQ(px(2.5, title->GetTop() + 0.2), clWhite);
  // The band columns: the first white, the others grey with a hatched gap.
  const double rowY = list->GetTop() + 0.25;
  EXPECT_EQ(px(0.5, rowY), clWhite);
  EXPECT_EQ(px(2.0, rowY), clGray);
  // Each column is 4.6 / 3 = 1.53 inches wide, so the first gap runs from 1.53 to 1.73 and the
  // point at 2.0 tested above lies in the second column.
  const double column = (5.0 - 2 * 0.2) / 3;
  int black = 0;
  // Walks across the gap one pixel at a time. A hatch covers only part of the pixels, so the test
  // asks for some black ones and not for a particular one.
  for (double x = column + 0.01; x < column + 0.19; x += 0.01) black += px(x, rowY) == clBlack;
  EXPECT_GT(black, 0);
  // The group header's bar: bold black and sunken white letters at its right end.
  auto* gh = dynamic_cast<TZefaBand*>(l.region->Child(2));
  int dark = 0, light = 0;
  // These loops work in bitmap pixels, not region inches, so scale and margin are applied here by
  // hand.
  const auto barTop = 10 + static_cast<int32_t>(gh->HeaderTop() * 100);
  const auto barBottom = 10 + static_cast<int32_t>(gh->HeaderBottom() * 100);
  for (int32_t y = barTop; y < barBottom; ++y)
    for (int32_t x = 400; x < 505; ++x) {
      const TColor c = BmpPixel(bmp, x, y);
      dark += c == clBlack;
      light += c == clWhite;
    }
  // The limits are low on purpose: how many pixels a letter covers depends on the font, but both
  // colours must clearly be present.
  EXPECT_GT(dark, 10);
  EXPECT_GT(light, 10);
  // Two data band columns without spacing: one black line between them.
  const double dataY = data->GetTop() + 0.2;
  EXPECT_EQ(px(1.0, dataY), clWhite);
  // Two columns share 5.0 inches, so the line between them falls at 2.5.
  EXPECT_EQ(px(2.5, dataY), clBlack);
  EXPECT_EQ(px(4.0, dataY), clGray);
}
