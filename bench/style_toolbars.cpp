// The colour, fill, font and line toolbars: one change of the selection's
// properties through all four editors with 1 and 500 texts selected, and
// filling the font list from the platform's families.
#include <QApplication>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/style_toolbars/fill_toolbar.h"
#include "designer/tools/style_toolbars/font_toolbar.h"
#include "designer/tools/style_toolbars/line_toolbar.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace {
using namespace zefa;
using namespace zefa::designer;

void BM_AfterPropertiesModified(benchmark::State& State) {
  TOwned<TZefaProjectManager> project(Create<TZefaProjectManager>(nullptr));
  // The global points at a project this function owns, so it is cleared again at the end, before
  // the project is freed.
  ProjectManager = project.get();
  auto* page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
  TColorToolbarForm colors;
  TFillEditorForm fills;
  TFontEditorForm fonts;
  TLineEditorForm lines;
  // The model is initialized before the list is filled, in the same order as in BM_FontListFill.
  fonts.Model.Initialize();
  fonts.FillFontList();
  lines.FillWidthList();
  // Up to 500 Select calls are bracketed as one update of the panel; EndUpdate must follow before
  // the editors are timed.
  PropertyPanel().BeginUpdate();
  for (int i = 0; i < State.range(0); ++i) {
    auto* t = Create<TZefaText>(page);
    t->SetParent(page);
    t->SetName("Text" + std::to_string(i + 1));
    PropertyPanel().Select(t);
  }
  PropertyPanel().EndUpdate();
  TOwned<TColorProjectEditor> e1(Create<TColorProjectEditor>());
  TOwned<TFillEditorProjectEditor> e2(Create<TFillEditorProjectEditor>());
  TOwned<TFontEditorProjectEditor> e3(Create<TFontEditorProjectEditor>());
  TOwned<TLineEditorProjectEditor> e4(Create<TLineEditorProjectEditor>());
  // One pass is one call on each of the four editors, with the selection unchanged between passes.
  for (auto _ : State) {
    e1->AfterPropertiesModified();
    e2->AfterPropertiesModified();
    e3->AfterPropertiesModified();
    e4->AfterPropertiesModified();
  }
  // The panel lets go of the texts while they still exist; the project that owns their page is
  // destroyed last, being the first local declared.
  PropertyPanel().ClearSelection();
  ProjectManager = nullptr;
}
BENCHMARK(BM_AfterPropertiesModified)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_FontListFill(benchmark::State& State) {
  TFontEditorForm fonts;
  for (auto _ : State) {
    fonts.Model.Initialize();
    fonts.FillFontList();
  }
  // The family count from the last pass puts the time in proportion, as it differs between
  // systems.
  State.counters["fonts"] = static_cast<double>(fonts.Model.Fonts.size());
}
BENCHMARK(BM_FontListFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication, which picks its platform when constructed; the 0 keeps a value
  // already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] { zefa::CallRegisters("ZFCL"); });
}
