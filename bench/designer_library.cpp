// The designer library's entry points: creating the runtime and the designer
// up to a shown main window (aim: under 300 ms), loading a project of 20,000
// components (aim: under 1 s) and handing it back to the host (aim: under
// 200 ms).
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace {

using namespace zefa;
using namespace zefa::designer;

constexpr int kComponents = 20000;

// Builds the project once and keeps its saved bytes, which the load and save benchmarks share.
// Both call this before creating the runtime, so the project used here is already freed by then.
// The classes are registered before any component is made.
const std::vector<uint8_t>& LargeProject() {
  static const std::vector<uint8_t> image = [] {
    CallRegisters("ZFCL");
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    auto* page = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));
    for (int i = 0; i < kComponents; ++i) {
      auto* text = Create<TZefaText>(page);
      text->SetParent(page);
      text->SetName("Text" + std::to_string(i + 1));
      text->SetText("Line " + std::to_string(i));
    }
    TOwned<TMemoryStream> s(Create<TMemoryStream>());
    pm->SaveToStream(*s);
    return s->Bytes();
  }();
  return image;
}

// Handles the events already queued, so that the painting and layout they cause count towards the
// measured time.
void Settle() { QApplication::processEvents(); }

// Each iteration is a full start from nothing. The teardown is left out of the time and runs in
// reverse, the designer before the runtime it was created on.
void BM_CreateToShownWindow(benchmark::State& state) {
  for (auto _ : state) {
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(0, nullptr, nullptr);
    Library().MainForm->show();
    Settle();
    state.PauseTiming();
    DesignerFreeImpl();
    ZefaFreeImpl();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateToShownWindow)->Unit(benchmark::kMillisecond);

// Start-up is outside the timed loop. The same image is loaded into one running designer each
// time, so from the second iteration on a project is already there when the load begins.
void BM_LoadLargeProject(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargeProject();
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  Library().MainForm->show();
  for (auto _ : state) {
    DesignerLoadImpl(image.data(), static_cast<int32_t>(image.size()));
    Settle();
  }
  state.counters["bytes"] = static_cast<double>(image.size());
  DesignerFreeImpl();
  ZefaFreeImpl();
}
BENCHMARK(BM_LoadLargeProject)->Unit(benchmark::kMillisecond);

void BM_SaveLargeProject(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargeProject();
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  DesignerLoadImpl(image.data(), static_cast<int32_t>(image.size()));
  for (auto _ : state) {
    // Marks the project as changed before each save, so that every iteration asks for a save of
    // changed data; a save that reports nothing stops the benchmark with an error.
    Library().Project->SetDataChanged(true);
    void* buffer = nullptr;
    int32_t size = 0;
    if (!DesignerSaveImpl(&buffer, &size)) state.SkipWithError("nothing saved");
    benchmark::DoNotOptimize(buffer);
  }
  DesignerFreeImpl();
  ZefaFreeImpl();
}
BENCHMARK(BM_SaveLargeProject)->Unit(benchmark::kMillisecond);

}  // namespace

// App::None, because Main could only create a QGuiApplication, and widgets such as the main window
// need a QApplication.
int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
