// The property inspector: rebuilding the rows for 1, 100 and 500 selected
// texts, one paint of the panel with change highlighting on, and shortcut
// matching over 200 entries.
#include <QApplication>
#include <QImage>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "designer/inspector/property_inspector.h"
#include "designer/inspector/property_rows.h"
#include "designer/inspector/shortcuts.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace {
using namespace zefa;

// Count texts on a page, all selected in the shared PropertyPanel, and the rows built on that
// panel. Panel, UserLevel and ProjectManager are global, so two of these must not live at the same
// time.
struct Selection {
  explicit Selection(int Count) {
    UserLevel = 2;
    project.reset(Create<TZefaProjectManager>(nullptr));
    ProjectManager = project.get();
    page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
    rows = std::make_unique<TZefaPropertyRows>(PropertyPanel());
    // The update bracket encloses the whole loop, so the panel gets the Count selections as one
    // update.
    PropertyPanel().BeginUpdate();
    for (int i = 0; i < Count; ++i) {
      auto* t = Create<TZefaText>(page);
      t->SetParent(page);
      t->SetName("Text" + std::to_string(i + 1));
      PropertyPanel().Select(t);
    }
    PropertyPanel().EndUpdate();
  }
  ~Selection() {
    // The order matters: the selection goes while the texts still exist, then the rows that work
    // on the panel. The project, and the texts with it, is destroyed after this body as a member.
    PropertyPanel().ClearSelection();
    rows.reset();
    ProjectManager = nullptr;
  }
  TOwned<TZefaProjectManager> project;
  TZefaPage* page = nullptr;
  std::unique_ptr<TZefaPropertyRows> rows;
};

// Project and selection are made before the loop, so the time is that of the rebuild alone.
void BM_RebuildEditors(benchmark::State& State) {
  Selection s(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    s.rows->RebuildEditors();
    benchmark::DoNotOptimize(s.rows->RowCount());
  }
}
BENCHMARK(BM_RebuildEditors)->Arg(1)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PaintHighlighted(benchmark::State& State) {
  Selection s(1);
  // Declared after s and therefore destroyed before the rows it refers to.
  TZefaPropertyInspector view(*s.rows);
  view.HighlightChanges = true;
  view.resize(240, 16 * 60);
  // As large as the view, 240 by 960, so that render has room for the whole panel.
  QImage image(240, 16 * 60, QImage::Format_RGB32);
  State.counters["rows"] = s.rows->RowCount();
  for (auto _ : State) view.render(&image);
}
BENCHMARK(BM_PaintHighlighted)->Unit(benchmark::kMicrosecond);

// A key that matches nothing walks all 200 entries.
void BM_MatchShortCut200(benchmark::State& State) {
  TZefaShortCutTable table;
  int runs = 0;
  for (int i = 0; i < 200; ++i) {
    TZefaShortCut& e = table.Add(std::make_unique<TZefaShortCut>("", "Bench" + std::to_string(i), [&] { ++runs; }, 0));
    // Keys run from 112 to 135, with shift added for odd i: entry 25 gets Ctrl, Shift and 113.
    // None has scAlt, which the key looked for below does have.
    e.First = static_cast<TShortCut>(scCtrl | (i % 2 ? scShift : 0) | (112 + i % 24));
    // Every third entry, 67 of the 200, also has a second key: entry 27 gets 'B', entry 28 gets 0.
    e.Second = i % 3 ? 0 : static_cast<TShortCut>('A' + i % 26);
  }
  for (auto _ : State) benchmark::DoNotOptimize(table.MatchShortCut(scAlt | 'Q'));
}
BENCHMARK(BM_MatchShortCut200)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform when constructed. The last argument 0
  // keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The inspector view is a widget and needs a QApplication, so it is made here and Main is told
  // App::None.
  QApplication app(argc, argv);
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] { zefa::CallRegisters("ZFCL"); });
}
