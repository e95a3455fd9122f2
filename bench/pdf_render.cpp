// A 500-page report of text lines and boxes, recorded once as a snapshot,
// converted to PDF in memory: pages per second and output bytes per page,
// plain and with the page contents deflated. Also pages of nothing but text
// (accented Latin beside plain ASCII): megabytes of text turned into PDF text
// per second.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/mixed_report.h"
#include "bench/page_deflater.h"
#include "runtime/classes/streams.h"
#include "runtime/units.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;

constexpr int kPages = 500;

void BM_PdfRender(benchmark::State& state, bool compress) {
  TMemoryStream* snap = zefa::bench::MixedReport(kPages);
  int64_t bytes = 0;
  for (auto _ : state) {
    TPKRenderPDF* r = Create<TPKRenderPDF>(nullptr);
    if (compress) {
      r->SetUseCompression(true);
      r->OnCompress = zefa::bench::DeflateHook();
    }
    TMemoryStream* out = Create<TMemoryStream>();
    r->SetStream(out);
    TPKConverter* c = Create<TPKConverter>(*snap, *r);
    c->Generate(0, 0);
    c->free();
    bytes = out->Size();
    out->free();
    r->free();
  }
  snap->free();
  state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = double(bytes) / kPages;
}
BENCHMARK_CAPTURE(BM_PdfRender, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfRender, deflated, true)->Unit(benchmark::kMillisecond);

// 200 pages of 60 lines of four strings; answers the text's size in bytes.
TMemoryStream* TextPages(int64_t& TextBytes) {
  static const char* const kWords[] = {"Invoice", "Stra\u00dfe", "Caf\u00e9 cr\u00e8me", "12,345.67",
                                       "(parenthesised)", "back\\slash", "na\u00efve", "\u20ac 9.99"};
  TReportFiler* r = Create<TReportFiler>(nullptr);
  TMemoryStream* m = Create<TMemoryStream>();
  r->StreamMode = smUser;
  r->SetStream(m);
  TextBytes = 0;
  r->OnPrint = [r, &TextBytes](TObject*) {
    for (int p = 0; p < 200; ++p) {
      r->SetFont("Arial", 9);
      for (int line = 0; line < 60; ++line) {
        for (int col = 0; col < 4; ++col) {
          const std::string t = std::string(kWords[(line + col + p) % std::size(kWords)]) + " " + std::to_string(line * 4 + col);
          TextBytes += static_cast<int64_t>(t.size());
          r->PrintLeftInch(t, 0.5 + col * 1.9);
        }
        r->NewLine();
      }
      if (p < 199) r->NewPage();
    }
  };
  r->Execute();
  r->free();
  return m;
}

void BM_PdfTextPerMB(benchmark::State& state) {
  int64_t textBytes = 0;
  TMemoryStream* snap = TextPages(textBytes);
  for (auto _ : state) {
    TPKRenderPDF* r = Create<TPKRenderPDF>(nullptr);
    TMemoryStream* out = Create<TMemoryStream>();
    r->SetStream(out);
    TPKConverter* c = Create<TPKConverter>(*snap, *r);
    c->Generate(0, 0);
    c->free();
    out->free();
    r->free();
  }
  snap->free();
  state.SetBytesProcessed(textBytes * state.iterations());
}
BENCHMARK(BM_PdfTextPerMB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
