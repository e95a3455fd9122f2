// Writing a 1,000-page snapshot into memory: pages per second and bytes per
// second, with a picture stored once and referenced on every page. A second
// run writes ten times as many pages to a file; its peak resident memory
// should match the first one's (the writer keeps a fixed buffer, not pages).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "bench/process_memory.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;

void Page(TReportFiler* r, const TBitmap& pic, int page) {
  r->SetFont("Arial", 10);
  for (int line = 0; line < 40; ++line) {
    r->PrintLeftInch("Line " + std::to_string(line) + " of page " + std::to_string(page) + ", some text", 1);
    r->NewLine();
  }
  r->SetPen(clBlack, psSolid, 2, pmCopy);
  r->Rectangle(0.5, 0.5, 8, 10.5);
  r->ReuseGraphic(1);
  r->PrintBitmapRect(6, 1, 7, 2, pic);
}

void Job(TReportFiler* r, int pages, const TBitmap& pic) {
  r->OnPrint = [r, pages, &pic](TObject*) {
    r->PrintBitmapRect(6, 1, 7, 2, pic);
    r->RegisterGraphic(1, &pic);
    for (int p = 1; p <= pages; ++p) {
      Page(r, pic, p);
      if (p < pages) r->NewPage();
    }
  };
  r->Execute();
}


void BM_Snapshot(benchmark::State& state, int pages, bool toFile) {
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 30));
  const TBitmap pic(img);
  int64_t bytes = 0;
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zf-bench.qdr";
  for (auto _ : state) {
    TReportFiler* r = Create<TReportFiler>(nullptr);
    TMemoryStream* m = Create<TMemoryStream>();
    if (toFile) {
      r->StreamMode = smFile;
      r->FileName = path;
    } else {
      r->StreamMode = smUser;
      r->SetStream(m);
    }
    Job(r, pages, pic);
    bytes += toFile ? TFileStream(path, fmOpenRead).Size() : m->Size();
    m->free();
    r->free();
  }
  if (toFile) std::remove(path.c_str());
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = double(bench::PeakKiB()) / 1024;
}
BENCHMARK_CAPTURE(BM_Snapshot, pages_1000_file, 1000, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Snapshot, pages_10000_file, 10000, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Snapshot, pages_1000_memory, 1000, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
