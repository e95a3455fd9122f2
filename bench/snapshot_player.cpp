// Playing snapshots: a 1,000-page snapshot replayed to an in-memory printer
// whose pages record every canvas call, and one page of text and boxes drawn
// by the preview at 96 dpi (aim: under 50 ms).
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "bench/text_fixtures.h"
#include "platform/fake_print_service.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_preview.h"
#include "runtime/output/testing/fixed_scroll_box.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;

// A text-heavy snapshot of the given pages, written with no printer installed.
TMemoryStream* Snapshot(int pages) {
  TReportFiler* r = Create<TReportFiler>(nullptr);
  TMemoryStream* m = Create<TMemoryStream>();
  // With smUser the filer writes to the stream handed over by SetStream, so the snapshot stays in
  // memory.
  r->StreamMode = smUser;
  r->SetStream(m);
  r->OnPrint = [r, pages](TObject*) { bench::PrintTextPages(*r, pages, 40); };
  r->Execute();
  // Only the filer is freed here; the stream passes to the caller, and both benchmarks free it
  // after use.
  r->free();
  return m;
}

// Ownership moves to InstallPrintService, so the plain pointer is taken before the move and serves
// only while this service stays installed.
platform::FakePrintService* InstallPrinter() {
  auto s = std::make_unique<platform::FakePrintService>();
  s->PrinterList = {platform::FakePrintService::StandardPrinter("Bench", 600)};
  s->Default = "Bench";
  platform::FakePrintService* raw = s.get();
  platform::InstallPrintService(std::move(s));
  GlobalDevice().Reset();
  return raw;
}

void BM_Replay1000Pages(benchmark::State& state) {
  // Recorded before InstallPrinter, so no printer plays a part in the writing, and outside the
  // loop, so only the replay is timed.
  TMemoryStream* m = Snapshot(1000);
  platform::FakePrintService* printers = InstallPrinter();
  for (auto _ : state) {
    TFilePrinter* p = Create<TFilePrinter>(nullptr);
    p->SetStreamMode(smUser);
    p->SetStream(m);
    p->Execute();
    p->free();
    // The service gathers the recorded pages of each run. They are dropped between passes to keep
    // memory from growing, with the clock stopped so that freeing them does not count.
    state.PauseTiming();
    printers->Documents.clear();
    state.ResumeTiming();
  }
  // Each pass replays 1,000 pages and kIsRate divides by the measured time: 5 passes in 2 seconds
  // give 2,500 pages/s.
  state.counters["pages/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
  // A fake service with no printers set up takes over for whatever runs next; the printers pointer
  // must not be used from here on.
  platform::InstallPrintService(std::make_unique<platform::FakePrintService>());
  GlobalDevice().Reset();
  m->free();
}
BENCHMARK(BM_Replay1000Pages)->Unit(benchmark::kMillisecond);


void BM_PreviewPageAt96Dpi(benchmark::State& state) {
  TMemoryStream* m = Snapshot(3);
  FixedScrollBox box(1000, 800);
  TFilePreview* v = Create<TFilePreview>(nullptr);
  v->SetStreamMode(smUser);
  v->SetStream(m);
  // The preview keeps a pointer to this local box, so it is freed before the function returns.
  v->ScrollBox = &box;
  v->RulerType = rtBothIn;
  v->SetShadowDepth(5);
  v->Start();
  for (auto _ : state) v->RefreshPage();
  v->free();
  m->free();
}
BENCHMARK(BM_PreviewPageAt96Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
