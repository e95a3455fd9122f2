// 10,000 Code 128 components (100 pages of 100) printed by a report run to a
// PDF file through the report system: the components' placement, the bar
// code engine and the PDF renderer together. Symbols per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/model/barcode_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/render/pdf_render.h"

namespace {

using namespace zefa;

// The report is built once, outside the timed loop; each iteration then prints all of it with a
// new report system and a new renderer, writing to the same path. The file is removed only after
// the last iteration.
void BM_BarCodeComponentsToPdf(benchmark::State& state) {
  const int pages = 100, perPage = 100;
  const std::string path =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zf-bench-barcodes.pdf";
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  TZefaReport* report = pm->NewReport();
  TOwned<TZefaComponentList> list(Create<TZefaComponentList>());
  for (int p = 0; p < pages; ++p) {
    // A new report already has its first page as child 0, so NewPage is called only for the other
    // 99.
    TZefaPage* page = p == 0 ? dynamic_cast<TZefaPage*>(report->Child(0)) : report->NewPage();
    list->Items.push_back(page);
    for (int i = 0; i < perPage; ++i) {
      auto* code = Create<TZefaCode128BarCode>(page);
      code->SetParent(page);
      code->SetName("Code" + std::to_string(i));
      // A grid of 4 columns and 25 rows: code 99 is in column 3 and row 24, at left 0.5 + 3 * 1.9
      // = 6.2 and top 0.5 + 24 * 0.4 = 10.1.
      code->SetLeft(0.5 + (i % 4) * 1.9);
      code->SetTop(0.5 + (i / 4) * 0.4);
      // The number runs on across pages, so no two texts are equal: code 7 on page 3 reads ZF307.
      code->SetText("ZF" + std::to_string(p * perPage + i));
    }
  }
  report->SetPageList(list.get());
  for (auto _ : state) {
    TOwned<TReportSystem> system(Create<TReportSystem>(nullptr));
    TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
    system->SystemSetups = 0;
    system->DefaultDest = rdFile;
    system->NativeOutput = false;
    system->SetRenderer(pdf.get());
    system->OutputFileName = path;
    report->Execute(system.get());
  }
  std::remove(path.c_str());
  // The counter is given the total, 100 * 100 * 3 = 30,000 symbols for the three iterations, and
  // kIsRate divides it by the measured time.
  state.counters["symbols/s"] =
      benchmark::Counter(double(pages) * perPage * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarCodeComponentsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] { CallRegisters("ZFCL"); });
}
