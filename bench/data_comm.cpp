// The data communication system's per-row cost: Next round trips to a host
// in another process and in this one, and 100,000 rows of 10 columns read
// through a direct data view both ways (from the other process in blocks of
// rows). The other process is a fork of this program serving the same
// synthetic table. Last, what a process's exit cleanup of its named objects
// costs with the machine's processes as they are.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/bench_main.h"
#include "platform/named_objects.h"
#include "runtime/classes/owned.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "runtime/data/host/data_host.h"
#include "runtime/data/host/host_connection.h"

namespace {

using namespace zefa;

// Rows of five integer and five string columns; Wrap starts again after the
// last row, so that round trips never reach the end.
class SyntheticHost : public TZefaTableConnection {
 public:
  SyntheticHost(const std::string& Name, int32_t Rows, bool Wrap)
      : TZefaTableConnection(nullptr), rows_(Rows), wrap_(Wrap) {
    SetName(Name);
  }
  void DoOpen() override { at_ = 0; }
  void DoFirst() override { at_ = 0; }
  void DoNext() override {
    if (++at_ >= rows_ && wrap_) at_ = 0;
  }
  bool DoEOF() override { return at_ >= rows_; }
  void DoGetCols() override {
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    for (int c = 0; c < 5; ++c) AddColumn(std::string("i").append(std::to_string(c)), dtInteger);
    for (int c = 0; c < 5; ++c) AddColumn(std::string("s").append(std::to_string(c)), dtString);
  }
  void DoGetRow() override {
    for (int c = 0; c < 5; ++c) AddInteger(at_ * 10 + c);
    for (int c = 0; c < 5; ++c) AddString("value " + std::to_string(at_ + c));
  }

 private:
  int32_t rows_, at_ = 0;
  bool wrap_;
};

pid_t gHost = 0;

// The other process: serves "Wrap" (endless) and "Rows" (100,000 rows).
void StartHostProcess() {
  gHost = fork();
  if (gHost != 0) return;
  TOwned<SyntheticHost> wrap(Create<SyntheticHost>("Wrap", 1000, true));
  TOwned<SyntheticHost> rows(Create<SyntheticHost>("Rows", 100000, false));
  TZefaDataHost host;
  host.Add(wrap.get(), true);
  host.Add(rows.get(), true);
  if (!host.Start()) _exit(1);
  for (;;) host.ServeOnce(1000);
}

void NextRoundTrips(benchmark::State& State, const std::string& Name) {
  auto rec = MakeOwned<TZefaDataConnection>();
  if (!ZefaDataSystem->Connect(Name, rec.get()) || !ZefaDataSystem->CallCommand(dcOpen, rec.get()) ||
      !ZefaDataSystem->CallCommand(dcGetCols, rec.get())) {
    State.SkipWithError("no host");
    return;
  }
  for (auto _ : State)
    if (!ZefaDataSystem->CallCommand(dcNext, rec.get())) State.SkipWithError("Next failed");
  State.SetItemsProcessed(State.iterations());
  ZefaDataSystem->Disconnect(rec.get());
}

void ViewRows(benchmark::State& State, const std::string& Name) {
  for (auto _ : State) {
    auto v = MakeOwned<TZefaDataView>(nullptr);
    v->SetName("V");
    v->SetConnectionName(Name);
    CreateFields(v.get(), nullptr, nullptr, true);
    int64_t rows = 0, sum = 0;
    TZefaDataField* i0 = v->FieldByName("i0");
    TZefaDataField* s4 = v->FieldByName("s4");
    for (v->First(); !v->Eof(); v->Next()) {
      sum += i0->AsInteger() + static_cast<int64_t>(s4->AsString().size());
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    if (rows != 100000) State.SkipWithError("rows missing");
    v->AfterReport();
    State.SetItemsProcessed(rows);
  }
}

TOwned<SyntheticHost>* gLocalWrap = nullptr;
TOwned<SyntheticHost>* gLocalRows = nullptr;

void BM_NextOtherProcess(benchmark::State& State) { NextRoundTrips(State, "Wrap"); }
void BM_NextInProcess(benchmark::State& State) { NextRoundTrips(State, "LocalWrap"); }
void BM_View100kRowsOtherProcess(benchmark::State& State) { ViewRows(State, "Rows"); }
void BM_View100kRowsInProcess(benchmark::State& State) { ViewRows(State, "LocalRows"); }

// Three objects made and let go, then the cleanup a process runs at its exit.
// Run last: it also removes what this process made for the benchmarks above.
void BM_ExitCleanup(benchmark::State& State) {
  const std::string saved = platform::NamedObjectPrefix();
  int round = 0;
  for (auto _ : State) {
    State.PauseTiming();
    platform::SetNamedObjectPrefix(saved + "c" + std::to_string(round++) + "_");
    platform::CloseNamedObject(platform::CreateNamedEvent("ZEFACOMPLETED"));
    platform::CloseNamedObject(platform::CreateNamedMutex("ZEFACONTROLER"));
    platform::CloseNamedObject(platform::CreateNamedMapping("ZEFABUFFER", kDataBlockSize));
    State.ResumeTiming();
    platform::RemoveCreatedNamedObjects();
    State.PauseTiming();
    platform::RemoveNamedObjects();
    State.ResumeTiming();
  }
  platform::SetNamedObjectPrefix(saved);
}

// Wall-clock time: the other process's share of a round trip counts too.
BENCHMARK(BM_NextOtherProcess)->MinTime(2)->UseRealTime();
BENCHMARK(BM_NextInProcess)->MinTime(1)->UseRealTime();
BENCHMARK(BM_View100kRowsOtherProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_View100kRowsInProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExitCleanup)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  platform::SetNamedObjectPrefix("zb" + std::to_string(getpid()) + "_");
  const int rc = zefa::bench::Main(argc, argv, zefa::bench::App::None, [] {
    StartHostProcess();
    ZefaDataSystem = Create<TZefaDataSystem>();
    gLocalWrap = new TOwned<SyntheticHost>(Create<SyntheticHost>("LocalWrap", 1000, true));
    gLocalRows = new TOwned<SyntheticHost>(Create<SyntheticHost>("LocalRows", 100000, false));
    usleep(200000);  // the host's objects exist by now
  });
  kill(gHost, SIGTERM);
  waitpid(gHost, nullptr, 0);
  platform::RemoveNamedObjects();
  return rc;
}
