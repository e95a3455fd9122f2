// The band layout over many rows: 10,000 rows in three nested data bands
// (10 masters, middles, 10,000 details) with group headers and footers,
// page passes until the region is finished; then the same with the detail
// bodies kept together, which saves and replays their rows in trials, with
// bodies of 100, 1,000 and 10,000 rows: the peak memory grows with the rows
// a trial saves.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/process_memory.h"
#include "runtime/data/data_field.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/data_band.h"

namespace {

using namespace zefa;

// Three memory views, L1, L2 and L3, feed the data bands B1, B2 and B3, each controlled by the one
// before it and joined to it by a key column. The constructor wires all of this up, Run prints it
// page by page, and the destructor takes it down. A Report serves one run: Layout builds a new one
// for each iteration.
struct Report {
  TZefaRegion* region = Create<TZefaRegion>(nullptr);
  std::vector<TZefaMemoryDataView*> views;
  Report(bool keepTogether, int bodyRows) {
    const int middles = 10000 / bodyRows;
    region->SetHeight(10.0);
    auto* l1 = View("L1", {{"K1", dtInteger}}, 10, [](int i) { return std::vector<std::string>{std::to_string(i)}; });
    // Spreads the middle rows evenly over the ten K1 values. With bodies of 100 rows there are 100
    // middles, and row 57 gets K1 = 57 * 10 / 100 = 5. With bodies of 10,000 rows there is one
    // middle, under K1 = 0, so the other nine masters have no details.
    auto* l2 = View("L2", {{"K1", dtInteger}, {"K2", dtInteger}}, middles, [middles](int i) {
      return std::vector<std::string>{std::to_string(i * 10 / middles), std::to_string(i)};
    });
    // Each run of bodyRows rows shares one K2, and each run of 25 shares one G. With bodies of 100
    // rows, row 260 gets K2 = 2 and G = 10. The body sizes used are multiples of 25, so no group
    // crosses from one body into the next.
    auto* l3 = View("L3", {{"K2", dtInteger}, {"G", dtInteger}, {"N", dtInteger}}, 10000, [bodyRows](int i) {
      return std::vector<std::string>{std::to_string(i / bodyRows), std::to_string(i / 25), std::to_string(i)};
    });
    auto* b1 = Band<TZefaDataBand>("B1", nullptr);
    b1->SetDataView(l1);
    auto* b2 = Band<TZefaDataBand>("B2", b1);
    b2->SetDataView(l2);
    b2->SetMasterDataView(l1);
    b2->SetMasterKey("K1");
    b2->SetDetailKey("K1");
    auto* b3 = Band<TZefaDataBand>("B3", b2);
    b3->SetDataView(l3);
    b3->SetMasterDataView(l2);
    b3->SetMasterKey("K2");
    b3->SetDetailKey("K2");
    b3->SetKeepBodyTogether(keepTogether);
    // PrintLoc is a set of bits, one for each location. Band() has already put plDetail into an
    // empty set, so the value given here replaces that default.
    for (auto [name, loc] : {std::pair{"GH", plGroupHeader}, std::pair{"GF", plGroupFooter}}) {
      auto* g = Band<TZefaBand>(name, b3);
      g->GetBandStyle()->SetPrintLoc(SetBit(loc));
      g->SetGroupDataView(l3);
      g->SetGroupKey("G");
    }
    auto* h = Band<TZefaBand>("BH", b3);
    h->GetBandStyle()->SetPrintLoc(SetBit(plBodyHeader));
    h->GetBandStyle()->SetPrintOcc(SetBit(poFirst) | SetBit(poNewPage));
  }
  // The region goes first because its bands still point at the views. The views were created
  // without an owner, so they have to be freed one by one.
  ~Report() {
    region->free();
    for (auto* v : views) v->free();
  }
  template <class F>
  TZefaMemoryDataView* View(const std::string& name, std::vector<TZefaMemoryDataView::TColumn> cols, int n, F row) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back(row(i));
    auto* v = Create<TZefaMemoryDataView>(nullptr);
    v->SetName(name);
    v->SetTable(std::move(cols), rows);
    CreateMemoryFields(v);
    views.push_back(v);
    return v;
  }
  // A band without a controller, here B1, keeps the print location it was created with; a
  // controlled band with an empty one becomes a detail band.
  template <class B>
  B* Band(const std::string& name, TZefaIterateBand* controller) {
    auto* b = Create<B>(region);
    b->SetName(name);
    b->SetParent(region);
    b->SetHeight(0.1);
    if (controller) {
      b->SetControllerBand(controller);
      if (b->GetBandStyle()->GetPrintLoc() == 0) b->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
    }
    return b;
  }
  // Returns the number of page passes needed, or -1 if the region is still unfinished after
  // 100,000, which keeps a layout that makes no progress from looping for ever. The designed state
  // is saved once and restored before each pass.
  int Run() {
    region->SaveDesigned();
    region->BeforeReport();
    for (int page = 1; page <= 100000; ++page) {
      region->RestoreDesigned();
      region->SavePrinted();
      region->PrintAll(nullptr);
      if (region->IsFinished()) return page;
    }
    return -1;
  }
};

void Layout(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  const int bodyRows = static_cast<int>(state.range(1));
  int pages = 0;
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = std::make_unique<Report>(keep, bodyRows);
    // Reset after the report is built, so that the peak covers the layout run and not the 10,000
    // rows of table data already held.
    bench::ResetPeak();
    const long before = bench::StatusKiB("VmRSS");
    state.ResumeTiming();
    pages = r->Run();
    state.PauseTiming();
    peak = std::max(peak, bench::PeakKiB() - before);
    r.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["peak_KiB"] = static_cast<double>(peak);
}
BENCHMARK(Layout)
    ->ArgNames({"kept", "body_rows"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
