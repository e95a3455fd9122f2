// Creating, naming and freeing N report components under one owner. Names
// are unique among the owner's components (case ignored), so each rename
// looks the name up; the owner frees the last-made component first. Time per
// component must stay flat from 1k to 20k (the names are set here: new-name
// numbering stops at 9999).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "runtime/units.h"
#include "runtime/model/zefa_control.h"

namespace {

void CreateNameFree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("Text" + std::to_string(i + 1));
  for (auto _ : state) {
    auto* owner = zefa::Create<zefa::TZefaComponent>(nullptr);
    for (int i = 0; i < n; ++i) {
      auto* c = zefa::Create<zefa::TZefaControl>(owner);
      c->SetName(names[static_cast<size_t>(i)]);
    }
    // A lookup and a rename in the middle of the full list.
    auto* mid = owner->FindComponent("TEXT" + std::to_string(n / 2));
    if (mid) mid->SetName("Middle");
    owner->free();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(CreateNameFree)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
