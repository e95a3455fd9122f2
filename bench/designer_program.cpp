// The designer program's heavy paths: the event editor's page listing over
// 2,000 components with 4,000 events, and an import of 1,000 items whose
// names are all taken, answered "Ignore All" at the first.
#include <QApplication>
#include <QtWidgets/QListWidget>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/bench_main.h"
#include "designer/pages/property_panel.h"
#include "designer/program/import_export.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/null_designer.h"

namespace {
using namespace zefa;
using namespace zefa::designer;

using TStubDesigner = zefa::testing::TNullDesigner;

// Gives each of 2,000 texts two events and times only the listing. The project and the designer
// stub are locals that global pointers refer to while it runs, so the selection and both pointers
// are cleared before the function returns.
void BM_EventEditorPageListing(benchmark::State& state) {
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  ProjectManager = pm.get();
  auto* page = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));
  TZefaText* first = nullptr;
  for (int i = 0; i < 2000; ++i) {
    auto* t = Create<TZefaText>(page);
    t->SetParent(page);
    t->SetName("Text" + std::to_string(i + 1));
    auto* before = Create<TZefaSimpleEvent>();
    before->Body = "Self.Hide;";
    t->SetOnBeforePrint(before);
    auto* text = Create<TZefaStringEvent>();
    text->Body = "Value := 'x';";
    t->SetOnGetText(text);
    if (!first) first = t;
  }
  TStubDesigner stub;
  CurrentDesigner = &stub;
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(first);
  TSourceEditorForm& form = SourceEditorForm();
  for (auto _ : state) form.ShowPageEvents();
  state.counters["events"] = form.DefinedLB->count();
  form.ShowSelectedEvents();
  form.StoreSource();
  // The selected text is freed with the project at the end of this function, so the panel must let
  // go of it first.
  PropertyPanel().ClearSelection();
  CurrentDesigner = nullptr;
  ProjectManager = nullptr;
}
BENCHMARK(BM_EventEditorPageListing)->Unit(benchmark::kMillisecond);

// Writes a project of 1,000 data views to a file, then times importing it into a project that
// already holds 1,000 made in the same way. Neither side sets names, so the same sequence of
// NewDataObject calls gives both the same ones, and each imported item meets a taken name.
void BM_ImportIgnoreAll(benchmark::State& state) {
  // The process id keeps two runs at the same time from sharing a file.
  const std::string file = "/tmp/zf-bench-import-" + std::to_string(getpid()) + ".zef";
  {
    TOwned<TZefaProjectManager> src(Create<TZefaProjectManager>(nullptr));
    src->SetName("ZefaProject");
    for (int i = 0; i < 1000; ++i) src->NewDataObject(TZefaDataView::StaticClass());
    src->FileName = file;
    src->Save();
  }
  // Stands in for the file dialog: it fills in the path and returns true, as if the user had
  // chosen the file, so the import runs unattended.
  struct TAnswer : platform::UiServices {
    bool FileDialog(platform::FileDialogRequest& R) override {
      R.FileName = Name;
      return true;
    }
    std::string Name;
  };
  auto answers = std::make_unique<TAnswer>();
  answers->Name = file;
  // The path has to be set before this, as the object is handed over here. The previous services
  // come back and are put in place again after the loop.
  auto saved = platform::InstallServices(std::move(answers));
  RunImportDialog = [](TImportProjectDialog&) { return int(TImportProjectDialog::IgnoreAll); };
  for (auto _ : state) {
    state.PauseTiming();
    // A new project for each iteration, so that one import can't change what the next one meets.
    // Building and freeing it are left out of the time.
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    for (int i = 0; i < 1000; ++i) pm->NewDataObject(TZefaDataView::StaticClass());
    state.ResumeTiming();
    ImportCommand(*pm);
    benchmark::DoNotOptimize(pm->DataObjects.size());
    state.PauseTiming();
    pm.reset();
    state.ResumeTiming();
  }
  platform::InstallServices(std::move(saved));
  std::filesystem::remove(file);
}
BENCHMARK(BM_ImportIgnoreAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which reads the variable when it is created. The last
  // argument, 0, keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The event editor uses widgets, which need a QApplication; Main would make only a
  // QGuiApplication, so it is told to make none.
  QApplication app(argc, argv);
  int rc = zefa::bench::Main(argc, argv, zefa::bench::App::None, [] { zefa::CallRegisters("ZFCL"); });
  // Frees the form while the application object still exists, since widgets must not outlive it.
  zefa::designer::FreeSourceEditorForm();
  return rc;
}
