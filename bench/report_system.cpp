// A whole print job through the report system: a text-heavy 1,000-page
// report written to a snapshot file (rdFile, snapshot format), headless.
// Pages per second and the size of the file written.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/output/job/report_system.h"

namespace {

using namespace zefa;

// The timed loop covers creating the report system, printing, reading back the file size and
// freeing, so setup cost counts towards the result.
void BM_JobToSnapshotFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string path =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zf-bench-job.qdr";
  int64_t bytes = 0;
  for (auto _ : state) {
    TReportSystem* rs = Create<TReportSystem>(nullptr);
    rs->SystemSetups = 0;
    rs->DefaultDest = rdFile;
    rs->NativeOutput = false;
    rs->OutputFileName = path;
    // The handler captures the page count by value and draws the whole job itself, page breaks
    // included. The cast is unchecked, so the sender must be a TBaseReport.
    rs->OnPrint = [pages](TObject* sender) {
      auto* r = static_cast<TBaseReport*>(sender);
      r->SetFont("Times New Roman", 10);
      for (int p = 1; p <= pages; ++p) {
        for (int line = 0; line < 60; ++line) {
          r->PrintLeft("Line " + std::to_string(line) + " of page " + std::to_string(p), 0.75);
          r->PrintCenter("the quick brown fox", 4.25);
          r->PrintRight(std::to_string(p * 1000 + line) + ".00", 7.75);
          r->NewLine();
        }
        // Breaks go between pages only; one after the last page would start an extra page.
        if (p < pages) r->NewPage();
      }
    };
    rs->Execute();
    // The temporary stream is destroyed at the end of this statement, so the file is closed again
    // before the next pass writes to the same path.
    bytes += TFileStream(path, fmOpenRead).Size();
    rs->free();
  }
  std::remove(path.c_str());
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  // The sum over all passes divided by their number gives the mean size of one file.
  state.counters["file_MB"] = double(bytes) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_JobToSnapshotFile)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
