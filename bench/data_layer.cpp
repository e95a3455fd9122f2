// The per-row work of the data layer: evaluating a data-text expression,
// finding a field among 50, a picture format, building a 20-column row,
// looking one row ahead, and decoding an extended float.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/data/data_field.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/project_manager.h"

namespace {

using namespace zefa;

// One project and one view of 1,000 equal rows and 50 columns, strings at even numbers and
// integers at odd ones. Column i holds i * 7, so Column37 is 259. The view is created with pm as
// its owner, so pm must stay declared before it.
struct Fixture {
  TZefaProjectManager* pm = Create<TZefaProjectManager>(nullptr);
  TZefaMemoryDataView* view = Create<TZefaMemoryDataView>(pm);
  Fixture() {
    view->SetName("Orders");
    std::vector<TZefaMemoryDataView::TColumn> cols;
    std::vector<std::string> row;
    for (int i = 0; i < 50; ++i) {
      cols.push_back({"Column" + std::to_string(i), i % 2 ? dtInteger : dtString});
      row.push_back(std::to_string(i * 7));
    }
    std::vector<std::vector<std::string>> rows(1000, row);
    view->SetTable(cols, rows);
    CreateMemoryFields(view);
    // Puts the view on a row, so that expressions have current values to read.
    view->First();
    pm->SetParam("Title", "Sales");
  }
};

// Built at the first call, from inside a benchmark, when Main has already started the units and
// set the format settings. A global object would be built before either. The benchmarks share it,
// including the view's current row.
Fixture& F() {
  static Fixture f;
  return f;
}

// The expression mixes a field qualified by its view, a bare field name looked up in the view
// passed in, and a project parameter with a fallback text.
void ProcessDataStrThreeItems(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state)
    benchmark::DoNotOptimize(ProcessDataStr(f.pm, f.view, "Orders.Column1 & Column2 + Param.Title('none')"));
}
BENCHMARK(ProcessDataStrThreeItems);

void FieldByNameAmong50(benchmark::State& state) {
  Fixture& f = F();
  const std::string name = "Column37";
  for (auto _ : state) benchmark::DoNotOptimize(f.view->FieldByName(name));
}
BENCHMARK(FieldByNameAmong50);

void FormatFloatThousands(benchmark::State& state) {
  double v = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFloat("#,##0.00", v));
    // Changes the value each time, so that the same number isn't formatted over and over.
    v += 0.37;
  }
}
BENCHMARK(FormatFloatThousands);

void BuildRowOf20Columns(benchmark::State& state) {
  TZefaDataBuffer b;
  const std::string name = "Customer name", memo = "A few words of memo text";
  for (auto _ : state) {
    // The count must match what follows: 4 rounds of 5 values make 20 columns.
    b.BeginRow(20);
    for (int c = 0; c < 4; ++c) {
      b.AddString("", name);
      b.AddInteger("", 42 + c);
      b.AddFloat("", 3.25L * c);
      b.AddCurrency("", Currency{125000});
      b.AddDateTime("", 44270.5);
    }
    benchmark::DoNotOptimize(b.RowData());
    benchmark::DoNotOptimize(b.RowSize());
  }
}
BENCHMARK(BuildRowOf20Columns);

// Starts from the first row whatever ran before. Each Peek is undone before Next moves on, and at
// the end the view goes back to the first row, so any number of iterations can run over the 1,000
// rows.
void PeekOneRow(benchmark::State& state) {
  Fixture& f = F();
  f.view->First();
  for (auto _ : state) {
    f.view->Peek(1);
    f.view->Unpeek();
    f.view->Next();
    if (f.view->Eof()) f.view->First();
  }
}
BENCHMARK(PeekOneRow);

void DecodeExtended(benchmark::State& state) {
  uint8_t bytes[kExtendedSize];
  LongDoubleToExtended(1234.5678L, bytes);
  long double v = 0;
  for (auto _ : state) {
    ExtendedToLongDouble(bytes, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(DecodeExtended);

}  // namespace

int main(int argc, char** argv) {
  // Fixes the separators, so that the picture format does the same work whatever the machine's
  // locale.
  return zefa::bench::Main(argc, argv, zefa::bench::App::None, [] { zefa::FormatSettings() = zefa::TFormatSettings::EnglishUS(); });
}
