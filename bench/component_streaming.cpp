// Saving and loading a page of N controls as component records: the writer
// walks every published property of every control, the reader finds each
// class and property by name and names each component among its siblings.
// Time per component must stay flat as N grows.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/streams.h"
#include "runtime/units.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_page.h"

namespace {

using namespace zefa;

// The page is both owner and parent of its controls, so freeing the page frees them and its
// ChildCount is N. The caller frees the page.
TZefaPage* MakePage(int N) {
  auto* page = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(nullptr));
  page->SetName("Page1");
  for (int i = 0; i < N; ++i) {
    auto* c = static_cast<TZefaContainerControl*>(TZefaContainerControl::StaticClass().Create(page));
    c->SetParent(page);
    c->SetName("Panel" + std::to_string(i + 1));
    c->Tag = i;
    // The mask leaves 0, 1, 16 or 17, so the anchors differ between controls: 3 gives 1, 16 gives
    // 16 and 17 gives 17.
    c->SetAnchor(static_cast<TZefaAnchor>(i & 0x11));
    c->SetLocked(i % 3 == 0);
  }
  return page;
}

// Clearing first means the stream holds exactly one page image however often it is reused.
// SaveComponents relies on this when it takes the stream's size as the bytes written per
// iteration.
void Save(TZefaPage* Page, TMemoryStream* Out) {
  Out->Clear();
  TStreamHelper helper(Out);
  TZefaWriter writer(&helper);
  writer.WriteComponent(Page, true);
}

void SaveComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TZefaPage* page = MakePage(n);
  TMemoryStream* out = Create<TMemoryStream>();
  for (auto _ : state) Save(page, out);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * out->Size());
  out->free();
  page->free();
}

// The source page is needed only to make the image and is freed before timing starts. Each
// iteration reads into a new, empty page, so names can't clash with those of an earlier load and
// the child count must come out as exactly n.
void LoadComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TZefaPage* page = MakePage(n);
  TMemoryStream* image = Create<TMemoryStream>();
  Save(page, image);
  page->free();
  for (auto _ : state) {
    auto* target = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(nullptr));
    // The stream is left at its end by the save and moved on by each load, so it is rewound every
    // time.
    image->SetPosition(0);
    TStreamHelper helper(image);
    TZefaReader reader(&helper);
    reader.ReadIntoComponent(target);
    if (target->ChildCount() != n) state.SkipWithError("not every component was read");
    target->free();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * image->Size());
  image->free();
}

BENCHMARK(SaveComponents)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadComponents)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The reader looks classes up by name, so the control class has to be registered before the
  // first load.
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] {
    zefa::RegisterClass(zefa::TZefaContainerControl::StaticClass());
  });
}
