// A 1,000-page job of mixed text and boxes through the base report on the
// recording canvas, and the measurement of one 60-character line.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>

#include "bench/bench_main.h"
#include "platform/recording_canvas.h"
#include "runtime/classes/format_settings.h"
#include "runtime/units.h"
#include "runtime/output/devices.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace {

using namespace zefa;

// Printed in the page job too, so both benchmarks work on the same text.
const std::string kLine = "The quick brown fox jumps over the lazy dog; 0123456789 ABCD";  // 60 characters

// The report on the render device: on its own page bitmap (which measuring
// never allocates) or on a recording canvas.
struct Setup {
  RecordingCanvas canvas{600, 600};
  TPKRenderDevice device;
  SimpleCanvasReport* report;
  explicit Setup(bool recording) {
    if (recording) device.SetCanvas(&canvas);
    report = Create<SimpleCanvasReport>(nullptr);
    report->SetLocalDevice(&device);
    report->SetMarginTop(0.5);
    report->SetMarginBottom(0.5);
  }
  // The report goes first because it uses the device, then the device lets go of the canvas. The
  // members themselves are destroyed afterwards, the device before the canvas.
  ~Setup() {
    report->free();
    device.SetCanvas(nullptr);
  }
};

void BM_TextWidth60(benchmark::State& state) {
  Setup s(false);
  double w = 0;
  // The benchmark loop sits inside the print handler, so one Execute covers all iterations and
  // TextWidth is measured with a job running and a font set.
  s.report->OnPrint = [&](TObject*) {
    s.report->SetFont("Arial", 10);
    for (auto _ : state) {
      w = s.report->TextWidth(kLine);
      benchmark::DoNotOptimize(w);
    }
  };
  s.report->Execute();
  state.counters["inches"] = w;
}
BENCHMARK(BM_TextWidth60);

void BM_ThousandPageJob(benchmark::State& state) {
  Setup s(true);
  int64_t calls = 0;
  // Counting and clearing at each new page keeps the recording from growing over the whole job.
  // The count adds up over all iterations, unlike pages, which is a rate.
  s.report->OnNewPage = [&](TObject*) {
    calls += static_cast<int64_t>(s.canvas.Calls.size());
    s.canvas.Clear();
  };
  s.report->OnPrintPage = [&](TObject*, int& page) {
    SimpleCanvasReport& r = *s.report;
    r.SetFont("Times New Roman", 10);
    for (int line = 0; line < 40; ++line) {
      r.PrintLeft(kLine, 1);
      r.PrintRight(std::to_string(page * 100 + line), 7.5);
      if (line % 8 == 0) {
        const double top = r.GetLineTop();
        r.Rectangle(1, top, 7.5, r.GetLineBottom());
        r.MoveTo(1, top);
        r.LineTo(7.5, top);
      }
      r.NewLine();
    }
    // True asks for another page, so the job ends after page 1000.
    return page < 1000;
  };
  for (auto _ : state) {
    s.report->Execute();
  }
  state.counters["pages"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
  state.counters["canvas_calls"] = static_cast<double>(calls);
}
// Three iterations are fixed, so canvas_calls covers the same 3,000 pages in each run.
BENCHMARK(BM_ThousandPageJob)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] {
    // Fixed settings keep the machine's locale out of the job.
    FormatSettings() = TFormatSettings::EnglishUS();
  });
}
