// Project items compiled from their events' bodies with the dialect
// compiler, against small stand-in library modules written in the dialect.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "script/project_compile.h"
#include "script/runner.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

// Stand-ins for the library modules: Hide counts its calls.
const char* const kLibraries[][2] = {
    {"SYSFUNC", "module SYSFUNC;\ndefinition\nimplementation\nend SYSFUNC;\n"},
    {"ZFDATA", "module ZFDATA;\ndefinition\nimplementation\nend ZFDATA;\n"},
    {"ZFCLASS",
     "module ZFCLASS;\ndefinition\ntype\n  TZefaComponent = class\n    function Hide;\n  end TZefaComponent;\n"
     "var HideCalls: integer;\nimplementation\nfunction TZefaComponent.Hide;\nbegin\n"
     "  HideCalls := HideCalls + 1;\nend TZefaComponent.Hide;\nend ZFCLASS;\n"},
    {"ZFCSSTD",
     "module ZFCSSTD;\ndefinition\nimport ZFCLASS;\ntype\n  TZefaText = class(TZefaComponent)\n"
     "  end TZefaText;\nimplementation\nend ZFCSSTD;\n"},
};

struct ProjectScriptTest : ::testing::Test {
  std::string savedFolder = TZefaModuleManager::ModuleFolder;
  decltype(FindZefaClassModuleProc) savedFind = FindZefaClassModuleProc;
  fs::path dir = fs::temp_directory_path() / ("zf-script-" + std::to_string(::getpid()));
  TOwned<TZefaProjectManager> pm;
  TZefaReport* report = nullptr;
  TZefaPage* page = nullptr;
  TZefaText* text = nullptr;
  TZefaSimpleEvent* event = nullptr;

  void SetUp() override {
    fs::create_directories(dir);
    fs::copy_file(fs::path(ZF_SCRIPT_MODULES) / "SYSTEM.ZFC", dir / "SYSTEM.ZFC",
                  fs::copy_options::overwrite_existing);
    TZefaModuleManager::ModuleFolder = dir.string() + "/";
    {
      // Each library is compiled against the ones written before it.
      TOwned<TZefaProjectManager> builder = MakeOwned<TZefaProjectManager>(nullptr);
      for (const auto& lib : kLibraries) {
        TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
        m->Project = builder.get();
        TZefaDelphiCompiler c;
        c.CompileText(lib[1], true, m.get());
        c.CompileText("", false, m.get());
        const std::vector<uint8_t> bytes = m->SaveToBytes();
        std::ofstream(dir / (std::string(lib[0]) + ".ZFC"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
    }
    RegisterDelphiCompiler();
    FindZefaClassModuleProc = [](const std::string& ClassName, std::string& ModuleName) {
      ModuleName = ClassName == "TZefaText" ? "ZFCSSTD" : "";
    };
    pm = MakeOwned<TZefaProjectManager>(nullptr);
    pm->SetName("ZefaProject");
    report = pm->NewReport();
    report->SetName("Report1");
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetName("Page1");
    text = Create<TZefaText>(page);
    text->SetParent(page);
    text->SetName("Text1");
    event = Create<TZefaSimpleEvent>();  // the text frees it
    event->Body = "Text1.Hide;";
    text->SetOnBeforePrint(event);
  }
  void TearDown() override {
    pm.reset();
    UnregisterCompiler(CompilerClassOf<TZefaDelphiCompiler>());
    FindZefaClassModuleProc = savedFind;
    TZefaModuleManager::ModuleFolder = savedFolder;
    CompileModule = nullptr;
    ShowErrorPosition = false;
    fs::remove_all(dir);
  }

  static std::vector<uint8_t> Image(TZefaProjectManager& Project) {
    TOwned<TMemoryStream> s = MakeOwned<TMemoryStream>();
    Project.SaveToStream(*s);
    return s->Bytes();
  }
  // The project read back from its image by a new project manager.
  void Reload(const std::vector<uint8_t>& Bytes) {
    pm.reset();  // nothing read may lean on the project that was saved
    report = nullptr;
    page = nullptr;
    text = nullptr;
    event = nullptr;
    pm = MakeOwned<TZefaProjectManager>(nullptr);
    TOwned<TMemoryStream> s = MakeOwned<TMemoryStream>();
    s->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    s->SetPosition(0);
    pm->LoadFromStream(*s);
  }
  // Prints into a snapshot in memory: a whole engine without a device.
  struct MemoryEngine {
    TOwned<TMemoryStream> stream = MakeOwned<TMemoryStream>();
    TOwned<TReportFiler> filer{Create<TReportFiler>(nullptr)};
    MemoryEngine() {
      filer->StreamMode = smUser;
      filer->SetStream(stream.get());
    }
  };

  int32_t HideCalls() {
    auto* lib = dynamic_cast<TZCPUModule*>(pm->ModuleManager()->GetModule("ZFCLASS"));
    auto* v = lib ? dynamic_cast<TVarID*>(lib->ModuleScope()->IDs.Find("HideCalls")) : nullptr;
    if (!v) return -1;
    int32_t n;
    std::memcpy(&n, lib->DataArea().data() + v->Address.Offset, 4);
    return n;
  }
};

TEST_F(ProjectScriptTest, ItemCompileBindsTheEventAndRunsTheInheritedMethod) {
  // The other items' modules exist first: the page imports them.
  CompileScriptProject(pm.get());
  ASSERT_TRUE(CompileProjectItemProc);
  CompileProjectItemProc(page);
  auto* m = dynamic_cast<TZCPUModule*>(page->Module());
  ASSERT_NE(m, nullptr);
  auto* f = dynamic_cast<TFuncID*>(m->ModuleScope()->IDs.Find("Text1_OnBeforePrint"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(event->Position, f->Label.Position);
  EXPECT_EQ(event->ModuleOwner, page);
  EXPECT_EQ(event->FirstLine, 27);
  EXPECT_EQ(HideCalls(), 0);
  event->Execute();
  event->Execute();
  EXPECT_EQ(HideCalls(), 2);
}

TEST_F(ProjectScriptTest, LoadedProjectKeepsItsModulesAndRunsItsEvents) {
  // The compiled items use the library modules and the project's own
  // module; all of them must outlive the read that made them.
  CallRegisters("ZFCL");  // the reader makes only registered classes
  CompileScriptProject(pm.get());
  const std::vector<uint8_t> saved = Image(*pm);
  Reload(saved);
  ASSERT_EQ(pm->Reports.size(), 1u);
  TZefaReport* loaded = pm->Reports[0];
  pm->ActivateReport(loaded);
  const std::vector<uint8_t> loadedImage = Image(*pm);
  {
    MemoryEngine engine;  // prints a copy exported from the loaded project
    loaded->Execute(engine.filer.get());
  }
  EXPECT_EQ(HideCalls(), 0);
  EXPECT_EQ(Image(*pm), loadedImage);
  {
    MemoryEngine engine;  // prints the loaded project itself: Hide counts here
    loaded->Run(engine.filer.get());
  }
  EXPECT_EQ(HideCalls(), 1);
  // Loading again over the loaded project frees the modules the first load
  // handed over; what is read runs and saves as before.
  TOwned<TMemoryStream> again = MakeOwned<TMemoryStream>();
  again->WriteBuffer(loadedImage.data(), static_cast<int64_t>(loadedImage.size()));
  again->SetPosition(0);
  pm->LoadFromStream(*again);
  pm->ActivateReport(pm->Reports.at(0));
  {
    MemoryEngine engine;
    pm->Reports.at(0)->Run(engine.filer.get());
  }
  EXPECT_EQ(HideCalls(), 1);  // the library module read afresh counted once
}

TEST_F(ProjectScriptTest, ImportKeepsTheLibraryModulesTheItemsUse) {
  // The imported file carries the same library modules; replacing them
  // would free the types this project's compiled items use.
  CallRegisters("ZFCL");  // the reader makes only registered classes
  CompileScriptProject(pm.get());
  TZefaModule* library = pm->ModuleManager()->GetModule("ZFCLASS");
  const std::vector<uint8_t> saved = Image(*pm);
  TOwned<TMemoryStream> s = MakeOwned<TMemoryStream>();
  s->WriteBuffer(saved.data(), static_cast<int64_t>(saved.size()));
  s->SetPosition(0);
  pm->ImportMode = true;
  pm->LoadFromStream(*s);
  pm->ImportMode = false;
  ASSERT_EQ(pm->Reports.size(), 2u);
  EXPECT_EQ(pm->ModuleManager()->GetModule("ZFCLASS"), library);
  EXPECT_GT(Image(*pm).size(), saved.size());
  event->Execute();
  EXPECT_EQ(HideCalls(), 1);
}

// A snapshot writer that keeps the post-initialize variables it is given.
struct TPIVarFiler : TReportFiler {
  using TReportFiler::TReportFiler;
  std::map<std::string, std::string> Vars;
  void SetPIVar(const std::string& Name, const std::string& Value) override { Vars[Name] = Value; }
};

TEST_F(ProjectScriptTest, DataComponentEventsRunTheirScripts) {
  auto* view = Create<TZefaMemoryDataView>(pm.get());
  view->SetName("Rows");
  view->SetTable({{"N", dtFloat}, {"Kind", dtString}}, {{"1", "a"}, {"2", "a"}, {"3", "a"}});
  CreateMemoryFields(view);
  auto* controller = Create<TZefaCalcController>(page);
  auto* sum = Create<TZefaCalcText>(page);
  sum->SetParent(page);
  sum->SetName("Sum");
  sum->SetDataView(view);
  sum->SetDataField("N");
  sum->SetController(controller);
  auto* calcValue = Create<TZefaFloatEvent>();  // each component frees its events
  calcValue->Body = "Value := Value * 10;";
  sum->SetOnCalcValue(calcValue);

  auto* op = Create<TZefaCalcOp>(page);
  op->SetName("Op");
  op->SetSrc1Value(3);
  op->SetSrc2Value(4);
  op->SetOperator(coAdd);
  op->SetDestPIVar("Total");
  op->SetDisplayFormat("0.0");
  auto* getValue = Create<TZefaFloatEvent>();
  getValue->Body = "Value := Value + 0.5;";
  op->SetOnGetValue(getValue);

  // The row says "a"; the event makes it "ab", which selects SectionAB.
  auto section = [&](const std::string& Name) {
    auto* s = Create<TZefaSection>(page);
    s->SetParent(page);
    s->SetName(Name);
    return s;
  };
  TZefaSection* a = section("SectionA");
  TZefaSection* ab = section("SectionAB");
  auto* chooser = Create<TZefaDataMirrorSection>(page);
  chooser->SetParent(page);
  chooser->SetName("Chooser");
  chooser->SetDataView(view);
  chooser->SetDataField("Kind");
  for (auto [value, target] : {std::pair<const char*, TZefaSection*>{"a", a}, {"ab", ab}}) {
    auto* m = Create<TZefaDataMirror>();
    m->SetDataValue(value);
    m->SetSectionMirror(target);
    chooser->GetDataMirrors()->Add(m);
  }
  auto* mirrorValue = Create<TZefaStringEvent>();
  mirrorValue->Body = "Value := Value + 'b';";
  chooser->SetOnMirrorValue(mirrorValue);

  CompileScriptProject(pm.get());
  pm->Printing = true;
  sum->BeforeReport();
  for (view->First(); !view->Eof(); view->Next()) controller->Print(nullptr);
  EXPECT_EQ(sum->GetText(), "60");  // each row counted ten times over

  EXPECT_EQ(op->GetValue(), 7.5L);
  TOwned<TPIVarFiler> filer{Create<TPIVarFiler>(nullptr)};
  op->Print(filer.get());
  EXPECT_EQ(filer->Vars, (std::map<std::string, std::string>{{"Total", "7.5"}}));

  // One print of the chooser, as a run makes it.
  for (TZefaControl* c : {static_cast<TZefaControl*>(chooser), static_cast<TZefaControl*>(a),
                          static_cast<TZefaControl*>(ab)})
    c->SaveDesigned();
  view->First();
  chooser->SaveState();
  EXPECT_EQ(chooser->GetMirror(), ab);
  chooser->RestoreState();
  for (TZefaControl* c : {static_cast<TZefaControl*>(chooser), static_cast<TZefaControl*>(a),
                          static_cast<TZefaControl*>(ab)})
    c->RestoreDesigned();
  pm->Printing = false;
}

TEST_F(ProjectScriptTest, StringEventPassesItsValue) {
  auto* getText = Create<TZefaStringEvent>();  // the text frees it
  getText->Body = "Value := Value + '!';";
  text->SetOnGetText(getText);
  CompileScriptProject(pm.get());
  getText->ParamValue = "Hello";
  getText->Execute();
  EXPECT_EQ(getText->ParamValue, "Hello!");
}

TEST_F(ProjectScriptTest, FailedProjectCompileKeepsEveryModuleAndPosition) {
  CompileScriptProject(pm.get());
  TZefaModule* before[] = {pm->Module(), report->Module(), page->Module()};
  const int32_t position = event->Position;
  event->Body = "Text1.Hide;\nBogus;";
  ShowErrorPosition = true;
  try {
    CompileScriptProject(pm.get());
    ADD_FAILURE() << "compiled";
  } catch (const EZefaCompiler& e) {
    EXPECT_EQ(e.Message(), "Error #22 - Unknown identifier [Bogus]. (line 28 col 3)");
  }
  EXPECT_EQ(ErrorEvent, event);
  EXPECT_EQ(pm->Module(), before[0]);
  EXPECT_EQ(report->Module(), before[1]);
  EXPECT_EQ(page->Module(), before[2]);
  EXPECT_EQ(event->Position, position);
  EXPECT_EQ(event->ModuleOwner, page);
  // The old code still runs.
  event->Execute();
  EXPECT_EQ(HideCalls(), 1);
}

TEST_F(ProjectScriptTest, ErrorInTheSecondEventNamesThatEvent) {
  auto* after = Create<TZefaSimpleEvent>();  // the text frees it
  after->Body = "Text1.Hide;\nText1.Show;";
  text->SetOnAfterPrint(after);
  EXPECT_THROW(CompileScriptProject(pm.get()), EZefaCompiler);
  // OnAfterPrint comes first in name order; OnBeforePrint compiles fine.
  EXPECT_EQ(ErrorEvent, after);
  after->Body = "Text1.Hide;";
  event->Body = "Text1.Hide;\nText1.Show;";
  EXPECT_THROW(CompileScriptProject(pm.get()), EZefaCompiler);
  EXPECT_EQ(ErrorEvent, event);
}

TEST_F(ProjectScriptTest, ErrorInTheGeneratedHeaderNamesNoEvent) {
  // A component named like a generated variable is declared twice, in
  // lines before any event's.
  text->SetName("ParamString");
  EXPECT_THROW(CompileScriptProject(pm.get()), EZefaCompiler);
  EXPECT_EQ(ErrorEvent, nullptr);
}

// ---- A runaway event stopped ----

// The message pump of a job whose text event loops without end. While the
// page's module runs, each pump tells Running; the first one also calls
// OnLoop (what the user or the host does then).
struct TLoopPump : platform::UiServices {
  TZCPUModule* Module = nullptr;
  std::function<void()> OnLoop;
  std::atomic<int> Running{0};
  std::mutex Lock;
  std::condition_variable Changed;
  void ProcessMessages() override {
    if (!Module || Module->ActiveRuns == 0) return;
    bool first;
    {
      std::lock_guard<std::mutex> guard(Lock);
      first = Running++ == 0;
    }
    Changed.notify_all();
    if (first && OnLoop) OnLoop();
  }
};

struct RunawayEventTest : ProjectScriptTest {
  TOwned<TReportSystem> system{Create<TReportSystem>(nullptr)};
  TLoopPump* pump = nullptr;
  std::unique_ptr<platform::UiServices> saved;
  TRestoreOnExit<int64_t> keepSteps{ScriptLimits().MaxSteps};

  void SetUp() override {
    ProjectScriptTest::SetUp();
    // Two nested loops of 2^31 - 1 passes each: no end in any test's time.
    event->Body = "LOOP 2147483647 TIMES\n  LOOP 2147483647 TIMES\n  END LOOP;\nEND LOOP;";
    CompileScriptProject(pm.get());
    auto p = std::make_unique<TLoopPump>();
    pump = p.get();
    pump->Module = dynamic_cast<TZCPUModule*>(page->Module());
    saved = platform::InstallServices(std::move(p));
    // Should the stop fail, the run ends here instead of never.
    ScriptLimits().MaxSteps = int64_t{1} << 31;
    // Generated for a preview that shows nothing: no printer is needed.
    system->SystemSetups = 0;
    system->DefaultDest = rdPreview;
    system->OverridePreview = [](TReportSystem*, TOverrideMode, TComponent*& Form) { Form = nullptr; };
  }
  void TearDown() override {
    platform::InstallServices(std::move(saved));
    ClearJobAbortRequest();
    system.reset();
    ProjectScriptTest::TearDown();
  }
};

TEST_F(RunawayEventTest, TheStatusFormsCancelStopsTheScriptAndAbortsTheJob) {
  // The status form's Cancel: the running report object aborts.
  bool statusShown = false;
  system->OverrideStatus = [&](TReportSystem*, TOverrideMode Mode, TComponent*& Form) {
    if (Mode == omShow) statusShown = true;
    Form = nullptr;
  };
  pump->OnLoop = [&] {
    ASSERT_NE(system->BaseReport(), nullptr);
    system->BaseReport()->Abort();
  };
  EXPECT_THROW(report->Run(system.get()), EAbort);
  EXPECT_TRUE(statusShown);
  EXPECT_EQ(pump->Running.load(), 1) << "the script ran on after the Cancel";
  EXPECT_TRUE(system->Aborted);
  EXPECT_EQ(pump->Module->ActiveRuns, 0);
  EXPECT_EQ(HideCalls(), 0);

  // The module stays usable: the next run loops again until cancelled, now
  // through the report system's own abort.
  pump->Running = 0;
  pump->OnLoop = [&] { system->Abort(); };
  EXPECT_THROW(report->Run(system.get()), EAbort);
  EXPECT_EQ(pump->Running.load(), 1);
}

TEST_F(RunawayEventTest, AnAbortRequestFromAnotherThreadStopsItAsASignalWould) {
  // What a host's signal handler calls, from outside the GUI thread: the
  // script stops by itself, with no further help from the pump.
  std::thread host([this] {
    std::unique_lock<std::mutex> lock(pump->Lock);
    if (pump->Changed.wait_for(lock, std::chrono::minutes(2), [this] { return pump->Running > 0; }))
      RequestJobAbort();
  });
  pump->OnLoop = [this] {
    // From here on the pump does nothing the script could rely on.
    pump->Module = nullptr;
  };
  EXPECT_THROW(report->Run(system.get()), EAbort);
  host.join();
  EXPECT_TRUE(JobAbortRequested());
  EXPECT_TRUE(system->Aborted);

  // While the request stands, a new run stops before its script loops;
  // cleared, scripts run again.
  pump->Running = 0;
  pump->Module = dynamic_cast<TZCPUModule*>(page->Module());
  pump->OnLoop = nullptr;
  EXPECT_THROW(report->Run(system.get()), EAbort);
  ClearJobAbortRequest();
  event->Body = "Text1.Hide;";
  CompileScriptProject(pm.get());
  pump->Module = nullptr;
  EXPECT_NO_THROW(report->Run(system.get()));
  EXPECT_EQ(HideCalls(), 1);
}

}  // namespace
}  // namespace zefa
