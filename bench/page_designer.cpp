// The page designer: painting a crowded page, band selection and dragging
// of many controls, deselecting them, paste and undo of many components,
// and one ruler paint.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "designer/pages/component_clipboard.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace {
using namespace zefa;

// A 20 x 30 inch page with Count texts in a grid.
struct Page {
  // Publishes its project and canvas through the globals ProjectManager and CurrentDesigner, so
  // only one Page can be in use at a time.
  explicit Page(int Count) {
    project.reset(Create<TZefaProjectManager>(nullptr));
    ProjectManager = project.get();
    page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
    page->SetPageWidth(20);
    page->SetPageHeight(30);
    page->SetGridSpacing(0.1);
    page->SetGridLines(10);
    canvas = std::make_unique<TZIDEDesigner>(page, nullptr, 96);
    canvas->resize(1200, 900);
    canvas->SetZoomFactor(100);
    CurrentDesigner = canvas.get();
    for (int i = 0; i < Count; ++i) {
      auto* t = Create<TZefaText>(page);
      t->SetParent(page);
      // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
      t->SetName(std::string("T").append(std::to_string(i)));
      t->SetText("Text " + std::to_string(i));
      // 40 texts to a row, 0.45 inches apart and 0.4 wide. Text 39 starts at 17.75 and ends at
      // 18.15, inside the 20 inch page; text 40 opens the second row at top 0.5. With 2000 texts
      // the 50th row starts at 14.9.
      t->SetLeft(0.2 + (i % 40) * 0.45);
      t->SetTop(0.2 + (i / 40) * 0.3);
      t->SetWidth(0.4);
      texts.push_back(t);
    }
  }
  // The order matters: the selection goes first, while the selected controls still exist, then the
  // canvas, which was built on the page. The project is released last, as a member, after this
  // body has run.
  ~Page() {
    PropertyPanel().ClearSelection();
    canvas.reset();
    CurrentDesigner = nullptr;
    ProjectManager = nullptr;
  }
  TOwned<TZefaProjectManager> project;
  // page and texts are plain pointers that are not freed here; the project must outlive their use.
  TZefaPage* page;
  std::unique_ptr<TZIDEDesigner> canvas;
  std::vector<TZefaText*> texts;
};

// The argument is the zoom factor, replacing the 100 set by the constructor.
void BM_PaintPage(benchmark::State& state) {
  Page p(2000);
  p.canvas->SetZoomFactor(static_cast<double>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(p.canvas->PaintImage());
}
BENCHMARK(BM_PaintPage)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_BandSelect500(benchmark::State& state) {
  Page p(500);
  for (auto _ : state) {
    p.canvas->SelectInRect(p.page, QRect(p.canvas->XU2I(0), p.canvas->YU2I(0), 2000, 2000));
    // Clearing is left out of the timing, but it has to happen so that each pass selects from an
    // empty selection.
    state.PauseTiming();
    PropertyPanel().ClearSelection();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BandSelect500)->Unit(benchmark::kMillisecond);

// Selecting and BeginDrag come before the loop and EndDrag after it, so an iteration times one
// move of a drag in progress plus the repaint.
void BM_DragStep500(benchmark::State& state) {
  Page p(500);
  p.canvas->SelectInRect(p.page, QRect(p.canvas->XU2I(0), p.canvas->YU2I(0), 2000, 2000));
  p.canvas->BeginDrag();
  double dx = 0;
  for (auto _ : state) {
    // The offset climbs in steps of 0.1 to about 1.1 and then drops back to 0, so it differs from
    // the previous step every time and the controls stay near their places.
    dx = dx > 1 ? 0 : dx + 0.1;
    p.canvas->MoveSelection(dx, dx);
    benchmark::DoNotOptimize(p.canvas->PaintImage());
  }
  p.canvas->EndDrag();
}
BENCHMARK(BM_DragStep500)->Unit(benchmark::kMillisecond);

void BM_Deselect(benchmark::State& state) {
  Page p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Rebuilding the selection is not timed; only the ClearSelection call after the timer resumes
    // is.
    state.PauseTiming();
    PropertyPanel().BeginUpdate();
    for (TZefaText* t : p.texts) PropertyPanel().Select(t);
    PropertyPanel().EndUpdate();
    state.ResumeTiming();
    PropertyPanel().ClearSelection();
  }
}
BENCHMARK(BM_Deselect)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PasteAndUndo1000(benchmark::State& state) {
  Page p(1000);
  std::vector<uint8_t> block;
  // The block is written once, so the loop times pasting but not copying. The texts are copied
  // into a vector of base pointers because a vector of TZefaText* does not convert to one.
  WriteComponentBlock(std::vector<TZefaComponent*>(p.texts.begin(), p.texts.end()), block);
  for (auto _ : state) {
    std::vector<std::string> unknown;
    std::vector<TZefaComponent*> pasted;
    ReadComponentBlock(block, p.page, p.page, [&](TZefaComponent* c) { pasted.push_back(c); }, unknown);
    PropertyPanel().BeginUpdate();
    for (TZefaComponent* c : pasted) PropertyPanel().Select(c);
    PropertyPanel().EndUpdate();
    PropertyPanel().DeleteSelection();
    PropertyPanel().UndoDelete();
    state.PauseTiming();
    // Untimed cleanup, without which the page would gain 1000 components per pass. It takes the
    // components from the selection as it stands after the undo, not from pasted, whose pointers
    // date from before the delete. They are collected before ClearSelection empties the list, and
    // deselected before they are freed.
    std::vector<TZefaComponent*> again;
    for (int i = 0; i < PropertyPanel().SelectionCount(); ++i) again.push_back(PropertyPanel().Selection(i));
    PropertyPanel().ClearSelection();
    for (TZefaComponent* c : again) c->free();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteAndUndo1000)->Unit(benchmark::kMillisecond);

void BM_RulerPaint(benchmark::State& state) {
  Page p(0);
  for (auto _ : state) benchmark::DoNotOptimize(p.canvas->PaintRulerImage(true, 1200, 25));
}
BENCHMARK(BM_RulerPaint)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. The final 0
  // keeps a value already set in the environment, so the benchmark can still be run on a real
  // display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] { zefa::CallRegisters("ZFCL"); });
}
