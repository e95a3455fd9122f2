// One property set through an editor on a selection of N text components
// (every instance set, one Modified at the end: time per instance must stay
// flat from 1k to 10k), and one broadcast of a question to 50 editors.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"

namespace {

using namespace zefa;

void SetThroughEditor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto owner = MakeOwned<TZefaComponent>(nullptr);
  auto editor = MakeOwned<TZefaIntegerPropertyEditor>();
  const TPropInfo* rotation = TZefaText::StaticClass().FindProp("Rotation");
  for (int i = 0; i < n; ++i) editor->AddInst(Create<TZefaText>(owner.get()), rotation);
  int modified = 0;
  ModifiedProc = [&](bool) { ++modified; };
  int value = 0;
  for (auto _ : state) editor->SetValue(std::to_string(++value % 360));
  ModifiedProc = nullptr;
  if (modified != value) state.SkipWithError("Modified not called once per change");
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(SetThroughEditor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Voter : TZefaMasterProjectEditor {
  int calls = 0;
  bool BeforeReportPrint() override { return ++calls > 0; }
};

void BroadcastToEditors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto handler = MakeOwned<TZefaReportActionEventHandler>();
  std::vector<TOwned<Voter>> editors;
  for (int i = 0; i < n; ++i) {
    editors.push_back(MakeOwned<Voter>());
    handler->AddEditor(editors.back().get());
  }
  bool all = true;
  for (auto _ : state) all = handler->BeforeReportPrint() && all;
  if (!all) state.SkipWithError("an editor said no");
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BroadcastToEditors)->Arg(50);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
