// A scripted report run: 1,000 pages of 50 texts, each text with an OnGetText
// script event (50,000 events), compiled against the library modules of the
// build, printed into a snapshot in memory. The same report without events
// gives the share of the run time that the scripts take ("script_share").
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "script/project_compile.h"

namespace {

using namespace zefa;

constexpr int kPages = 1000;
constexpr int kTexts = 50;

struct TScriptedReport {
  TOwned<TZefaProjectManager> Project = MakeOwned<TZefaProjectManager>(nullptr);
  TZefaReport* Report = nullptr;

  explicit TScriptedReport(bool Events) {
    Project->SetName("ZefaProject");
    Report = Project->NewReport();
    Report->SetName("Report1");
    auto* page = dynamic_cast<TZefaPage*>(Report->Child(0));
    page->SetName("Page1");
    for (int i = 0; i < kTexts; ++i) {
      auto* t = Create<TZefaText>(page);
      t->SetParent(page);
      t->SetName("Text" + std::to_string(i + 1));
      t->SetLeft(0.5 + (i % 2) * 3.5);
      t->SetTop(0.5 + (i / 2) * 0.4);
      t->SetWidth(3);
      t->SetText("Item " + std::to_string(i + 1));
      if (!Events) continue;
      auto* e = Create<TZefaStringEvent>();  // the text frees it
      e->Body = "Value := Value + '!';";
      t->SetOnGetText(e);
    }
    // The one page printed once for each entry of the page list.
    TOwned<TZefaComponentList> list(Create<TZefaComponentList>());
    list->Items.assign(kPages, page);
    Report->SetPageList(list.get());
    if (Events) CompileScriptProject(Project.get());
  }

  // Answers the pages printed; Snapshot, when given, receives the snapshot.
  int32_t Run(std::vector<uint8_t>* Snapshot = nullptr) {
    auto stream = MakeOwned<TMemoryStream>();
    TOwned<TReportFiler> filer(Create<TReportFiler>(nullptr));
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
    Report->Execute(filer.get());
    if (Snapshot) *Snapshot = stream->Bytes();
    return filer->CurrentPage();
  }
};

double Seconds(TScriptedReport& R, benchmark::State& State) {
  const auto start = std::chrono::steady_clock::now();
  if (R.Run() != kPages) State.SkipWithError("the report did not print every page");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportWithScriptEvents(benchmark::State& state) {
  TScriptedReport scripted(true), plain(false);
  double plainSeconds = 0, scriptedSeconds = 0;
  {
    // The events ran: their texts are in the snapshot.
    std::vector<uint8_t> snapshot;
    scripted.Run(&snapshot);
    const std::string mark = "Item 50!";
    if (std::search(snapshot.begin(), snapshot.end(), mark.begin(), mark.end()) == snapshot.end())
      state.SkipWithError("the events did not change the texts");
  }
  for (auto _ : state) {
    scriptedSeconds += Seconds(scripted, state);
    state.PauseTiming();
    plainSeconds += Seconds(plain, state);
    state.ResumeTiming();
  }
  state.counters["pages"] = kPages;
  state.counters["events"] = kPages * kTexts;
  state.counters["plain_ms"] = 1000 * plainSeconds / static_cast<double>(state.iterations());
  state.counters["script_share"] = scriptedSeconds > 0 ? 1 - plainSeconds / scriptedSeconds : 0;
  state.counters["us_per_event"] =
      1e6 * (scriptedSeconds - plainSeconds) / static_cast<double>(state.iterations()) / (kPages * kTexts);
}
BENCHMARK(BM_ReportWithScriptEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] {
    CallRegisters("ZFCL");
    // The library modules the build compiled, and the script modules of the
    // classes used, as the designer registers them.
    TZefaModuleManager::ModuleFolder = ZF_SCRIPT_MODULES "/";
    FindZefaClassModuleProc = [](const std::string& ClassName, std::string& Module) {
      Module = ClassName == "TZefaText" ? "ZFCSSTD" : ClassName == "TZefaPage" ? "ZFCLASS" : "";
    };
  });
}
