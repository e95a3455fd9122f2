// The designer's tools: the project tree built for a large project, the
// tools hearing a property change with many texts selected, and the project
// image handed to the host's save callback.
#include <QApplication>
#include <memory>
#include <vector>

#include "bench/bench_main.h"
#include "designer/core/runtime_hooks.h"
#include "designer/pages/page_geometry.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/toolbars/toolbar_project_tree.h"
#include "designer/tools/toolbars/toolbar_zoom.h"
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

// A project of one report page holding Count texts.
struct Project {
  explicit Project(int Count) {
    project.reset(Create<TZefaProjectManager>(nullptr));
    ProjectManager = project.get();
    page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
    for (int i = 0; i < Count; ++i) {
      auto* t = Create<TZefaText>(page);
      t->SetParent(page);
      t->SetName("Text" + std::to_string(i + 1));
      texts.push_back(t);
    }
  }
  ~Project() {
    PropertyPanel().ClearSelection();
    if (ProjectManager == project.get()) ProjectManager = nullptr;
  }
  TOwned<TZefaProjectManager> project;
  TZefaPage* page = nullptr;
  std::vector<TZefaText*> texts;
};

void BM_TreeBuild10000(benchmark::State& State) {
  Project p(10000);
  TProjectTreeForm form;
  for (auto _ : State) {
    form.RebuildRoot();
    AddComponent(p.project->Reports[0]);
    AddComponent(p.page);
    for (TZefaText* t : p.texts) AddComponent(t);
    form.FinishRebuild();
  }
}
BENCHMARK(BM_TreeBuild10000)->Unit(benchmark::kMillisecond);

void BM_ToolEventsWith500Selected(benchmark::State& State) {
  Project p(500);
  TProjectTreeForm tree;
  TZoomToolbarForm zoom;
  tree.RebuildRoot();
  AddComponent(p.project->Reports[0]);
  AddComponent(p.page);
  for (TZefaText* t : p.texts) AddComponent(t);
  for (TZefaText* t : p.texts) PropertyPanel().Select(t);
  for (auto _ : State) {
    // What the toolbars do when the selection or its properties change.
    tree.SyncStates();
    zoom.SelectionChanged();
  }
}
BENCHMARK(BM_ToolEventsWith500Selected)->Unit(benchmark::kMicrosecond);

void BM_SaveImage20000(benchmark::State& State) {
  Project p(20000);
  static size_t bytes = 0;
  TZefaProjectManager* pm = p.project.get();
  // The image the save command hands to the host's callback.
  for (auto _ : State) {
    TOwned<TMemoryStream> s(Create<TMemoryStream>());
    pm->SaveToStream(*s);
    bytes = static_cast<size_t>(s->Size());
    benchmark::DoNotOptimize(s->Memory());
  }
  State.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveImage20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] {
    zefa::CallRegisters("ZFCL");
    zefa::designer::InstallRuntimeHooks();
  });
}
