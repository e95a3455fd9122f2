// A 500-page report of text lines and boxes, recorded once as a snapshot,
// converted to PDF in memory: pages per second and output bytes per page,
// plain and with the page contents deflated.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/mixed_report.h"
#include "runtime/classes/streams.h"
#include "runtime/units.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;

constexpr int kPages = 500;

void Deflate(TStream* in, TStream* out, std::string&) {
  std::vector<uint8_t> src(static_cast<size_t>(in->Size() - in->Position()));
  in->ReadBuffer(src.data(), static_cast<int64_t>(src.size()));
  uLongf len = compressBound(static_cast<uLong>(src.size()));
  std::vector<uint8_t> dst(len);
  compress2(dst.data(), &len, src.data(), static_cast<uLong>(src.size()), 6);
  out->WriteBuffer(dst.data(), static_cast<int64_t>(len));
}

void BM_PdfRender(benchmark::State& state, bool compress) {
  TMemoryStream* snap = zefa::bench::MixedReport(kPages);
  int64_t bytes = 0;
  for (auto _ : state) {
    TPKRenderPDF* r = Create<TPKRenderPDF>(nullptr);
    if (compress) {
      r->SetUseCompression(true);
      r->OnCompress = Deflate;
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

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
