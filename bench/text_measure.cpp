// Measuring a 60-character line: through the font manager (the render
// device's path), with characters beyond the 256-entry table, and through a
// canvas's text extent (per-character advances from the font service).
// Also the one-time cost of making a handler for a new font.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>

#include "bench/bench_main.h"
#include "platform/recording_canvas.h"
#include "runtime/classes/text_utils.h"
#include "runtime/units.h"
#include "runtime/output/font_handlers.h"

namespace {

using namespace zefa;

const std::string kLine = "The quick brown fox jumps over the lazy dog; 0123456789 ABCD";  // 60 characters
// 60 characters, a third of them outside the table (Greek and the euro sign).
const std::string kWideLine =
    "Price \u20ac 12,50 \u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba\u03bb\u03bc\u03bd\u03be\u03bf"
    "\u03c0 total \u20ac\u20ac \u03c1\u03c3\u03c4 end of line, ok!";

TFont Arial10() {
  TFont f;
  f.SetPixelsPerInch(600);
  f.SetName("Arial");
  f.SetSize(10);
  return f;
}

void BM_FontManagerLine(benchmark::State& state) {
  const TFont f = Arial10();
  int64_t sum = FontManager().TextWidth(f, kLine);  // handler made outside the loop
  for (auto _ : state) {
    sum += FontManager().TextWidth(f, kLine);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["chars"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FontManagerLine);

void BM_FontManagerLineBeyondTable(benchmark::State& state) {
  const TFont f = Arial10();
  int64_t sum = FontManager().TextWidth(f, kWideLine);
  for (auto _ : state) {
    sum += FontManager().TextWidth(f, kWideLine);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FontManagerLineBeyondTable);

// A fixed-pitch face: every character is as wide as "A", so only counted.
void BM_FontManagerLineFixedPitch(benchmark::State& state) {
  TFont f = Arial10();
  f.SetName("Courier New");
  int64_t sum = FontManager().TextWidth(f, kLine);
  for (auto _ : state) {
    sum += FontManager().TextWidth(f, kLine);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FontManagerLineFixedPitch);

void BM_CanvasTextExtentLine(benchmark::State& state) {
  RecordingCanvas c(600, 600);
  TLogFont lf;
  lf.FaceName = "Arial";
  lf.Height = -83;
  c.SelectFont(c.CreateFont(lf));
  int64_t sum = 0;
  for (auto _ : state) {
    sum += c.TextExtent(kLine).cx;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CanvasTextExtentLine);

// A fresh manager per iteration: the 256 characters measured on the system.
void BM_NewHandler(benchmark::State& state) {
  const TFont f = Arial10();
  for (auto _ : state) {
    auto* m = Create<TPKFontManager>();
    benchmark::DoNotOptimize(m->GetHandler(f));
    m->free();
  }
}
BENCHMARK(BM_NewHandler)->Unit(benchmark::kMicrosecond);

// Converting report text to the PDF fonts' single-byte encoding: plain ASCII
// and accented Latin with a few characters the encoding lacks.
void BM_Utf8ToCp1252PerMB(benchmark::State& state, bool accented) {
  const std::string piece = accented ? "Caf\u00e9 cr\u00e8me, Stra\u00dfe \u20ac 12,50 \u03b1 na\u00efve; "
                                     : "The quick brown fox jumps over the lazy dog; 0123456789 ";
  std::string text;
  while (text.size() < (1u << 20)) text += piece;
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToCp1252(text));
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK_CAPTURE(BM_Utf8ToCp1252PerMB, ascii, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Utf8ToCp1252PerMB, accented, true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
