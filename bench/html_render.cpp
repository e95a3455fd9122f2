// A 500-page report of text lines and boxes, recorded once as a snapshot,
// rendered to HTML pages in a temporary folder: pages per second and page
// bytes, with colour images written to the folder and in server mode.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/bench_main.h"
#include "bench/mixed_report.h"
#include "runtime/classes/streams.h"
#include "runtime/units.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;
namespace fs = std::filesystem;

constexpr int kPages = 500;

void BM_HtmlRender(benchmark::State& state, bool server) {
  TMemoryStream* snap = zefa::bench::MixedReport(kPages);
  const fs::path dir = fs::temp_directory_path() / ("zf_bench_html_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  for (auto _ : state) {
    TPKRenderHTML* r = Create<TPKRenderHTML>(nullptr);
    r->SetCacheDir(dir.string());
    r->SetServerMode(server);
    r->PrintRender(*snap, (dir / "report.html").string());
    r->free();
  }
  state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = double(fs::file_size(dir / "report250.html"));
  snap->free();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK_CAPTURE(BM_HtmlRender, files, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlRender, server, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
