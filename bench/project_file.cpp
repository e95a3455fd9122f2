// A project of N text components (pages of 100, each text mirroring the font
// of a master on a global page): saving it, loading it (the reader goes
// through the whole image on a scratch project and takes over its items) and
// the run copy a report run makes (export, one read into a temporary project,
// free). Time per component must stay
// flat from 1k to 20k: the Changing broadcast while items are freed and the
// unique-name search are the places where it would not.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <string>

#include "bench/bench_main.h"
#include "bench/text_fixtures.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace {

using namespace zefa;

TZefaProjectManager* MakeProject(int N) { return bench::MakeTextProject(N, true); }

void SaveProject(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TZefaProjectManager* pm = MakeProject(n);
  TMemoryStream* out = Create<TMemoryStream>();
  for (auto _ : state) {
    out->Clear();
    pm->SaveToStream(*out);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * out->Size());
  out->free();
  pm->free();
}

// Loading the image into a new project; freeing it is timed too unless
// FreeUntimed (LoadOnly).
void Load(benchmark::State& state, bool FreeUntimed) {
  const int n = static_cast<int>(state.range(0));
  TZefaProjectManager* source = MakeProject(n);
  TMemoryStream* image = Create<TMemoryStream>();
  source->SaveToStream(*image);
  source->free();
  for (auto _ : state) {
    auto* pm = Create<TZefaProjectManager>(nullptr);
    pm->SetName("ZefaProject");
    image->SetPosition(0);
    pm->LoadFromStream(*image);
    if (FreeUntimed) state.PauseTiming();
    pm->free();
    if (FreeUntimed) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * image->Size());
  image->free();
}

void LoadProject(benchmark::State& state) { Load(state, false); }
void LoadOnly(benchmark::State& state) { Load(state, true); }

// Execute of a report that prints no page: what remains is the copy.
void RunCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TZefaProjectManager* pm = MakeProject(n);
  TZefaReport* report = pm->Reports.front();
  report->SetFirstPage(nullptr);
  TMemoryStream* snapshot = Create<TMemoryStream>();
  TReportFiler* filer = Create<TReportFiler>(nullptr);
  filer->StreamMode = smUser;
  filer->SetStream(snapshot);
  for (auto _ : state) {
    snapshot->Clear();
    report->Execute(filer);
  }
  state.SetItemsProcessed(state.iterations() * n);
  filer->free();
  snapshot->free();
  pm->free();
}

BENCHMARK(SaveProject)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadProject)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOnly)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RunCopy)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] {
    zefa::CallRegisters("ZFCL");
  });
}
