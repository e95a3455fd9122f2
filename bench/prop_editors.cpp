// The report components' property editors: the band style dialog's band
// display over 100 bands in 5 nested iterate levels (measured and drawn),
// and GetValue plus GetValues of the registered editor of every published
// property of a text, over 500 selected texts.
#include <QImage>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "designer/core/editor_registries.h"
#include "designer/core/runtime_hooks.h"
#include "designer/tools/prop_editors/prop_editor_band_display.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/bands.h"
#include "runtime/model/data_band.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace {
using namespace zefa;

// Base of both benchmarks here: a new project with one report, also published through the global
// ProjectManager. The project owns the report and its page, so whatever a benchmark puts on the
// page must not be used once this object is gone.
struct Project {
  Project() {
    project.reset(Create<TZefaProjectManager>(nullptr));
    ProjectManager = project.get();
    // The new report's first child is expected to be its page; the cast would leave page null if
    // it were of another class.
    page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
  }
  TOwned<TZefaProjectManager> project;
  // Borrowed from project, not freed here.
  TZefaPage* page = nullptr;
};

// Five data bands each controlling the next, and 95 plain bands spread
// over the levels' locations.
void BM_BandDisplay(benchmark::State& State) {
  Project p;
  auto* region = Create<TZefaRegion>(p.page);
  region->SetParent(p.page);
  // Null for Level0, which makes it the outermost. Each pass then hands its band on as the next
  // one's controller, so Level4 hangs under Level3 and so on up to Level0.
  TZefaIterateBand* controller = nullptr;
  std::vector<TZefaIterateBand*> levels;
  for (int i = 0; i < 5; ++i) {
    auto* b = Create<TZefaDataBand>(p.page);
    b->SetParent(region);
    b->SetName("Level" + std::to_string(i));
    b->SetControllerBand(controller);
    // SetPrintLoc takes a set of bits, one per location, hence the shift; this set holds plDetail
    // alone.
    b->GetBandStyle()->SetPrintLoc(1 << plDetail);
    levels.push_back(b);
    controller = b;
  }
  TZefaBand* edited = nullptr;
  for (int i = 0; i < 95; ++i) {
    auto* b = Create<TZefaBand>(p.page);
    b->SetParent(region);
    b->SetName("Band" + std::to_string(i));
    // i % 5 deals out 19 bands to each level, while i % 8 below walks through the eight bits of
    // the location set. Band9 thus goes under Level4 with the set 2. As 5 and 8 share no factor, a
    // pairing of level and location comes back only after 40 bands.
    b->SetControllerBand(levels[static_cast<size_t>(i % 5)]);
    b->GetBandStyle()->SetPrintLoc(static_cast<uint8_t>(1 << (i % 8)));
    // Band0 becomes the edited band; its style is copied into work, and the display gets that copy
    // beside the band itself.
    if (!edited) edited = b;
  }
  TOwned<TZefaBandStyle> work(Create<TZefaBandStyle>());
  work->Assign(edited->GetBandStyle());
  int lines = 0;
  for (auto _ : State) {
    TBandDisplay display(*region, *edited, *work);
    // Measuring has to come before the image is made, because the number of lines decides its
    // height. Building the display and allocating the image are inside the loop and so part of the
    // time.
    lines = static_cast<int>(display.Measure().size());
    QImage image(kBandDisplayWidth, TBandDisplay::ImageHeight(lines), QImage::Format_RGB32);
    image.fill(Qt::white);
    PaintingCanvas canvas(&image, 96, 96);
    display.Draw(canvas);
  }
  State.counters["lines"] = lines;
}
BENCHMARK(BM_BandDisplay)->Unit(benchmark::kMillisecond);

// One iteration goes through the published properties of TZefaText, making a fresh editor for each
// and handing it the same 500 texts. Lookup, creation and the 500 AddInst calls are timed together
// with the two reads.
void BM_EditorsOver500Texts(benchmark::State& State) {
  Project p;
  std::vector<TZefaText*> texts;
  for (int i = 0; i < 500; ++i) {
    auto* t = Create<TZefaText>(p.page);
    t->SetParent(p.page);
    t->SetName("Text" + std::to_string(i + 1));
    texts.push_back(t);
  }
  TOwned<TStringList> values(Create<TStringList>());
  int editors = 0;
  for (auto _ : State) {
    // Started again in each iteration, so the counter shows the editors of one pass and not a sum
    // that depends on the iteration count.
    editors = 0;
    for (const TPropInfo* prop : TZefaText::StaticClass().Props()) {
      const TClassInfo* cls = designer::FindPropertyEditor(prop->PropType, &TZefaText::StaticClass(), prop->Name);
      // A class without CreateBare gives an empty holder; the cast below then yields null and the
      // property is skipped, as it is when the object made is no property editor.
      TOwned<TObject> made(cls->CreateBare ? cls->CreateBare() : nullptr);
      auto* e = dynamic_cast<TZefaPropertyEditor*>(made.get());
      if (!e) continue;
      for (TZefaText* t : texts) e->AddInst(t, prop);
      benchmark::DoNotOptimize(e->GetValue());
      e->GetValues(values.get());
      ++editors;
    }
  }
  State.counters["editors"] = editors;
}
BENCHMARK(BM_EditorsOver500Texts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The editor benchmark finds its editors by looking them up, so its result depends on the
  // registrations made here.
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] {
    zefa::designer::InstallEditorRegistryHooks();
    zefa::designer::InstallRuntimeHooks();
    zefa::InitPropEditorUnits();
    zefa::CallRegisters("ZFCL");
  });
}
