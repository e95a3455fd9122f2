// The report run: the page walk by PageList, FirstPage and GotoMode within
// MaxPages, Execute, which prints a private copy and leaves the edited
// project, the engine's handlers and its units as they were, also when the
// job fails, and a host's run of a project file into a rendered file.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/report_run.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_report.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/tests/printer_fixture.h"

#include <cstdio>
#include <fstream>

using namespace zefa;

namespace {

// Answers IsFinished from a script per page (true once the script is used
// up) and logs each print of its page.
struct Script {
  // Keyed by page name. Each call of IsFinished takes the front answer, so {false, true} keeps a
  // page unfinished for one call and finishes it on the next.
  std::map<std::string, std::deque<bool>> answers;
  std::vector<std::string> log;
};

// Sits on a page as a child and finds its page through Owner, whose name keys the script and fills
// the log. The pages must therefore have their names before the run starts.
struct TZefaTestFinisher : TZefaComponent {
  ZF_CLASS(TZefaTestFinisher)
 public:
  using TZefaComponent::TZefaComponent;
  // Borrowed from the test and read without a null check, so it has to be set before the page
  // prints.
  Script* script = nullptr;
  void Print(TBaseReport*) override { script->log.push_back(Owner()->Name()); }
  bool IsFinished() override {
    // The [] adds an empty queue for a page the script does not mention, which makes that page
    // count as finished at once.
    auto& q = script->answers[Owner()->Name()];
    if (q.empty()) return true;
    const bool v = q.front();
    q.pop_front();
    return v;
  }
};
ZF_DEFINE_CLASS(TZefaTestFinisher, TZefaComponent, "model_fakes")

TOwned<TZefaProjectManager> NewRunProject() {
  // A static local is initialised once per process, so the registration runs on the first call and
  // later projects skip it. The comma expression supplies the value, and the cast below quiets the
  // unused-variable warning.
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  return pm;
}

// Saves the project into memory for comparing before and after. Both flags are put back
// afterwards, so taking a copy does not itself disturb the state that the tests watch.
std::vector<uint8_t> Bytes(TZefaProjectManager& pm) {
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  const bool changed = pm.DataChanged, saved = pm.Saved;
  pm.SaveToStream(*s);
  pm.DataChanged = changed;
  pm.Saved = saved;
  return s->Bytes();
}

// A snapshot writer into memory: a complete engine without any device.
struct MemoryFiler {
  // Declared before the filer and so destroyed after it, because the filer is handed a plain
  // pointer to this stream.
  TOwned<TMemoryStream> stream{Create<TMemoryStream>()};
  TOwned<TReportFiler> filer{Create<TReportFiler>(nullptr)};
  MemoryFiler() {
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
  }
};

}  // namespace

// Every case gets a fresh project with pages A, B and C, each carrying a finisher. The order in
// which the pages print is then read from the log and compared with the expected names.
TEST(ReportRun, PageWalk) {
  struct Case {
    const char* what;
    std::vector<std::string> pageList;  // else FirstPage A
    // Page name to its mode and target; an empty target becomes a null GotoPage. Pages left out
    // keep the mode that a new page has.
    std::map<std::string, std::pair<TGotoMode, std::string>> gotos;
    std::map<std::string, std::deque<bool>> answers;
    // The cases that pass 0 run without a limit. With 3, five unfinished answers, which would
    // otherwise give six prints of A, stop after three.
    int maxPages;
    std::vector<std::string> printed;
  };
  // The gmCallEach case traced: A is unfinished, so it is pushed and B prints. B is unfinished
  // once and repeats, then finishes, and A resumes. A is now finished but still goes on to B,
  // which prints a last time, giving A, B, B, A, B.
  const Case cases[] = {
      {"PageList wins over FirstPage", {"B", "C"}, {}, {}, 0, {"B", "C"}},
      {"gmGotoDone repeats until finished", {}, {}, {{"A", {false, false}}}, 0, {"A", "A", "A"}},
      {"gmGotoDone goes on when finished", {}, {{"A", {gmGotoDone, "B"}}}, {}, 0, {"A", "B"}},
      {"gmGotoNotDone goes on while unfinished",
       {},
       {{"A", {gmGotoNotDone, "B"}}, {"B", {gmGotoDone, "A"}}},
       {{"A", {false, true}}},
       0,
       {"A", "B", "A"}},
      {"gmCallEach pushes an unfinished page and resumes it",
       {},
       {{"A", {gmCallEach, "B"}}},
       {{"A", {false, true}}, {"B", {false, true, true}}},
       0,
       {"A", "B", "B", "A", "B"}},
      {"gmCallEach without GotoPage repeats", {}, {{"A", {gmCallEach, ""}}}, {{"A", {false}}}, 0, {"A", "A"}},
      {"MaxPages counts repeats", {}, {}, {{"A", {false, false, false, false, false}}}, 3, {"A", "A", "A"}},
      {"returns to the list after a chain", {"A", "C"}, {{"A", {gmGotoDone, "B"}}}, {}, 0, {"A", "B", "C"}},
  };
  fakes::DefineTestClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pm = NewRunProject();
    TZefaReport* report = pm->NewReport();
    Script script;
    script.answers = c.answers;
    std::map<std::string, TZefaPage*> pages;
    // A new report already has one page, which serves as A; the other two are added to it.
    pages["A"] = dynamic_cast<TZefaPage*>(report->Child(0));
    pages["B"] = report->NewPage();
    pages["C"] = report->NewPage();
    for (auto& [name, page] : pages) {
      page->SetName(name);
      auto* f = Create<TZefaTestFinisher>(page);
      f->SetParent(page);
      f->script = &script;
    }
    for (auto& [name, g] : c.gotos) {
      pages[name]->SetGotoMode(g.first);
      pages[name]->SetGotoPage(g.second.empty() ? nullptr : pages[g.second]);
    }
    // Set even when a PageList follows, so that the first case can show the list B, C winning over
    // A.
    report->SetFirstPage(pages["A"]);
    if (!c.pageList.empty()) {
      TOwned<TZefaComponentList> list(Create<TZefaComponentList>());
      for (auto& n : c.pageList) list->Items.push_back(pages[n]);
      report->SetPageList(list.get());
    }
    report->SetMaxPages(c.maxPages);
    MemoryFiler engine;
    report->Run(engine.filer.get());
    EXPECT_EQ(script.log, c.printed);
    // Repeats count as pages of their own, so the engine's page number has to equal the length of
    // the whole log.
    EXPECT_EQ(engine.filer->CurrentPage(), static_cast<int32_t>(c.printed.size()));
  }
}

// Runs the same project twice, first normally and then with an exception out of the hook, and
// checks after each run that the project bytes, the engine's handlers, its units and the global
// flag are back.
TEST(ReportRun, ExecuteLeavesTheProjectEngineAndFlagsAsTheyWere) {
  auto pm = NewRunProject();
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Title");
  text->SetText("Designed");
  report->SetFullName("");  // an empty FullName is not written: the copy still runs
  // Taken once, after the design is complete. Both passes compare with it, so a change left behind
  // by either run shows up.
  const auto before = Bytes(*pm);

  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the job raises a silent abort" : "the job runs");
    MemoryFiler engine;
    // A value other than the 1 that the hook sees during the run, so a factor that was not put
    // back would be noticed.
    engine.filer->SetUnitsFactor(2.54);
    int ownPrint = 0, ownBefore = 0, ownAfter = 0;
    engine.filer->OnPrint = [&](TObject*) { ++ownPrint; };
    engine.filer->OnAfterPrint = [&](TObject*) { ++ownAfter; };
    TZefaText* copyText = nullptr;
    // An ASSERT in here leaves just this lambda and not the test, which is why the counters and
    // the state are checked again after Execute.
    engine.filer->OnBeforePrint = [&](TObject*) {
      ++ownBefore;
      // The hook runs inside the run: change the copy, as a script would.
      ASSERT_TRUE(report->RunProject);
      EXPECT_TRUE(ExecutingReport);
      EXPECT_TRUE(report->RunProject->Printing);
      EXPECT_DOUBLE_EQ(engine.filer->UnitsFactor(), 1);
      // Found by name because the copy has its own objects. The pointer must differ from the
      // designed text, or the edits below would land in the user's project.
      copyText = dynamic_cast<TZefaText*>(report->RunProject->Reports.at(0)->Child(0)->FindComponent("Title"));
      ASSERT_TRUE(copyText);
      EXPECT_NE(copyText, text);
      copyText->SetText("Changed by the run");
      copyText->SetLeft(3);
      // Thrown after the copy has been changed, so the failing pass also has edits that must not
      // reach the project.
      if (fail) throw EAbort();
    };
    // Starting from true tells restoring the earlier value apart from simply clearing the flag at
    // the end of the run.
    ExecutingReport = true;  // an outer run is under way
    if (fail)
      EXPECT_THROW(report->Execute(engine.filer.get()), EAbort);
    else
      report->Execute(engine.filer.get());
    EXPECT_TRUE(ExecutingReport);
    ExecutingReport = false;
    EXPECT_EQ(ownBefore, 1);                 // the saved handler was chained
    EXPECT_EQ(ownPrint, 0);                  // OnPrint is replaced, never chained
    EXPECT_EQ(ownAfter, 1);                  // the engine finishes its job either way
    EXPECT_EQ(report->RunProject, nullptr);
    EXPECT_DOUBLE_EQ(engine.filer->UnitsFactor(), 2.54);
    // The engine's own handlers are back.
    engine.filer->OnPrint(nullptr);
    // Cleared instead of called: the hook asserts that RunProject is set, and that pointer is null
    // again once the run is over.
    engine.filer->OnBeforePrint = nullptr;
    engine.filer->OnAfterPrint(nullptr);
    EXPECT_EQ(ownPrint, 1);
    EXPECT_EQ(ownAfter, 2);
    EXPECT_EQ(text->GetText(), "Designed");
    EXPECT_EQ(Bytes(*pm), before);
    EXPECT_FALSE(pm->Printing);
    // Output is demanded of the successful pass; what the aborted job leaves in the stream is not
    // checked.
    if (!fail) {
      EXPECT_GT(engine.stream->Size(), 0);
    }
  }
}

// Goes through the kinds of engine Execute may be given: a report system, null, and an object that
// is no engine at all.
TEST(ReportRun, ReportSystemEnginesRenderAndAreLeftAsTheyWere) {
  auto pm = NewRunProject();
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Title");
  text->SetText("Through the report system");
  text->SetLeft(1);
  text->SetTop(1);
  const auto before = Bytes(*pm);

  const std::string out = ::testing::TempDir() + "report_system_run.pdf";
  // Clears a leftover of an earlier run, so the checks on the file below can be met by this run
  // alone.
  std::remove(out.c_str());
  TOwned<TReportSystem> system(Create<TReportSystem>(nullptr));
  TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
  system->DefaultDest = rdFile;
  system->NativeOutput = false;
  system->SetRenderer(pdf.get());
  system->OutputFileName = out;
  // Set on the printer inside the system, since that is where the run changes the units and has to
  // put them back.
  system->SystemPrinter()->SetUnitsFactor(25.4);
  int ownAfter = 0;
  system->OnAfterPrint = [&](TObject*) { ++ownAfter; };
  report->SetAlwaysGenerate(true);
  report->Execute(system.get());
  EXPECT_EQ(ownAfter, 1);  // chained
  EXPECT_DOUBLE_EQ(system->SystemPrinter()->UnitsFactor(), 25.4);
  // These two had no handler before the run, so they must be empty again and not keep the ones the
  // run installed.
  EXPECT_FALSE(system->OnPrint);
  EXPECT_FALSE(system->OnBeforePrint);
  system->OnAfterPrint(nullptr);
  EXPECT_EQ(ownAfter, 2);
  EXPECT_TRUE(system->HasOption(soUseFiler));  // AlwaysGenerate asks for a snapshot
  std::ifstream in(out, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // starts-with test.
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  // Looks for the text in the raw file, which works as long as the renderer writes page text
  // uncompressed.
  EXPECT_NE(bytes.find("Through the report system"), std::string::npos);
  std::remove(out.c_str());
  report->SetAlwaysGenerate(false);

  // Without an engine the run makes its own report system from the project
  // settings; headless, its preview shows nothing.
  const TReportDest dest = PrintDestination;
  // A global setting, saved above and put back right after the run so that later tests find it
  // unchanged.
  PrintDestination = rdPreview;
  report->Execute(nullptr);
  PrintDestination = dest;
  EXPECT_FALSE(ExecutingReport);
  EXPECT_EQ(Bytes(*pm), before);

  // Anything else is no engine.
  TOwned<TStringList> notAnEngine(Create<TStringList>());
  // A string list is a TObject like the engines, so it compiles as an argument and is refused at
  // run time. The refusal must not leave the project marked as printing.
  EXPECT_THROW(report->Execute(notAnEngine.get()), EInvalidCast);
  EXPECT_FALSE(pm->Printing);
}

// Compares the engine's settings, as seen by its own OnBeforePrint handler, with those of the
// report and of the page that prints first.
TEST(ReportRun, BeforePrintAppliesTheReportsSettingsAndTheFirstPagesPaper) {
  auto pm = NewRunProject();
  TZefaReport* report = pm->NewReport();
  auto* first = dynamic_cast<TZefaPage*>(report->Child(0));
  TZefaPage* second = report->NewPage();
  second->SetPageWidth(5);
  second->SetPageHeight(7);  // custom paper (256)
  second->SetOrientation(poLandScape);
  TOwned<TZefaComponentList> list(Create<TZefaComponentList>());
  // The later page comes first in the list, so the expected paper proves that the list decides and
  // not the order of the report's children.
  list->Items = {second, first};
  report->SetPageList(list.get());
  report->SetCopies(3);
  struct Seen {
    int32_t copies;
    double width, height;
    TOrientation orientation;
  };
  std::vector<Seen> seen;
  MemoryFiler engine;
  // Copies the values while the event runs, because the engine may hold others once Execute has
  // returned.
  auto record = [&](TObject*) {
    seen.push_back({engine.filer->Copies(), engine.filer->GetPageWidth(), engine.filer->GetPageHeight(),
                    engine.filer->Orientation()});
  };
  engine.filer->OnBeforePrint = record;
  report->Execute(engine.filer.get());
  // An ASSERT, since the checks below read seen[0].
  ASSERT_EQ(seen.size(), 1u);  // the saved handler runs after the settings are applied
  EXPECT_EQ(seen[0].copies, 3);
  EXPECT_EQ(seen[0].orientation, poLandScape);
  // The page's own 5 x 7 inch paper (the orientation is requested; the
  // engine turns the sheet when the page starts).
  EXPECT_NEAR(seen[0].width, 5, 0.01);
  EXPECT_NEAR(seen[0].height, 7, 0.01);
}

// The report's print quality reaches the printer's device mode, printed
// straight away or replayed from the snapshot the job generated.
TEST(ReportRun, ResolutionSetsThePrintersQuality) {
  // Each resolution is paired with the value expected in the device mode; prDefault is expected to
  // leave 0 there.
  const std::pair<TZefaPrinterResolution, int16_t> cases[] = {{prDefault, 0},
                                                             {prDraft, platform::DMRES_DRAFT},
                                                             {prLow, platform::DMRES_LOW},
                                                             {prMedium, platform::DMRES_MEDIUM},
                                                             {prHigh, platform::DMRES_HIGH}};
  for (const auto& [resolution, quality] : cases) {
    for (bool generate : {false, true}) {
      // Made anew for each of the ten combinations, so Documents holds the current job and nothing
      // from the one before.
      zefa::testing::FakePrinters printers({platform::FakePrintService::StandardPrinter("Alpha")}, "Alpha");
      auto pm = NewRunProject();
      TZefaReport* report = pm->NewReport();
      auto* text = Create<TZefaText>(report->Child(0));
      text->SetParent(dynamic_cast<TZefaPage*>(report->Child(0)));
      text->SetText("quality");
      report->SetResolution(resolution);
      report->SetAlwaysGenerate(generate);
      TOwned<TReportSystem> system(Create<TReportSystem>(nullptr));
      system->DefaultDest = rdPrinter;
      report->Execute(system.get());
      ASSERT_EQ(printers.service->Documents.size(), 1u) << int(resolution) << generate;
      const platform::FakeDocument& d = printers.service->Documents[0];
      EXPECT_TRUE(d.Ended);
      EXPECT_EQ(d.Mode.PrintQuality, quality) << int(resolution) << generate;
      ASSERT_FALSE(d.Pages.empty());
      // The mode is checked on the page as well as on the document, because the fake records one
      // for each.
      EXPECT_EQ(d.Pages[0].Mode.PrintQuality, quality) << int(resolution) << generate;
    }
  }
}

// A host's run: the project file is read through twice (its load and the run
// copy), the PDF holds the report, and a report that is not there is an
// error that writes nothing.
TEST(ReportRun, HostRunReadsTheProjectTwiceAndRendersTheReport) {
  const std::string project = ::testing::TempDir() + "host_run.zef";
  const std::string out = ::testing::TempDir() + "host_run.pdf";
  {
    auto source = NewRunProject();
    // The first report stays without text. It is the one that the title "Report1" belongs to, and
    // it lets the test tell which report was rendered.
    source->NewReport();
    TZefaReport* report = source->NewReport();
    report->SetFullName("Sales Summary");
    auto* text = Create<TZefaText>(report->Child(0));
    text->SetParent(dynamic_cast<TZefaPage*>(report->Child(0)));
    text->SetName("Title");
    text->SetText("Host run");
    source->FileName = project;
    source->Save();
  }
  // "sales summary" finds the report by its full name in spite of the different case, while
  // "Report1" picks the report that has no full name set here.
  for (const std::string name : {"", "sales summary", "Report1"}) {
    SCOPED_TRACE("report \"" + name + "\"");
    std::remove(out.c_str());
    auto pm = NewRunProject();
    pm->FileName = project;
    TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
    // The counter keeps running across the tests, so the difference is what counts.
    const int64_t reads = ProjectFileReads();
    pm->Load();
    const TReportRunResult run = RunReportToFile(*pm, name, *pdf, out);
    EXPECT_EQ(ProjectFileReads() - reads, 2);
    EXPECT_EQ(run.Title, name == "Report1" ? "Report1" : "Sales Summary");
    EXPECT_EQ(run.Pages, 1);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // The text is on the second report alone, so finding it, or not finding it for "Report1",
    // shows that the right one was printed.
    EXPECT_EQ(bytes.find("Host run") != std::string::npos, name != "Report1");
  }
  // The last pass left a PDF behind; without this the check that nothing was written would fail.
  std::remove(out.c_str());
  auto pm = NewRunProject();
  pm->FileName = project;
  pm->Load();
  TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
  // Caught by hand instead of with EXPECT_THROW, because the message must name both the report
  // asked for and the project file.
  try {
    RunReportToFile(*pm, "Missing", *pdf, out);
    ADD_FAILURE() << "ran a report that is not there";
  } catch (const EZefaException& e) {
    EXPECT_EQ(e.Message(), "no report \"Missing\" in " + project);
  }
  EXPECT_FALSE(std::ifstream(out).good());
  std::remove(project.c_str());
}
