// The report system: which steps a job runs for each destination and option
// (the decision table), repeated copies with their status codes, what the
// renderer is handed, that the override events always end with omFree, and
// the clean-up that removes only the job's own temporary file.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fake_print_service.h"
#include "platform/forms_library.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/job/report_form_hooks.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/testing/recording_render.h"
#include "runtime/output/tests/printer_fixture.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;
using testing::CapturedMessages;
using testing::FakePrinters;

platform::FakePrinter Printer(int32_t maxCopies) {
  platform::FakePrinter p = platform::FakePrintService::StandardPrinter("P", 300);
  p.Caps.MaxCopies = maxCopies;
  return p;
}

// A status label that keeps every caption it was given.
class LogLabel : public TPKStatusLabel {
 public:
  explicit LogLabel(TComponent* owner) : TPKStatusLabel(owner) {}
  std::string Caption() const override { return Captions.empty() ? std::string() : Captions.back(); }
  void SetCaption(const std::string& v) override { Captions.push_back(v); }
  std::vector<std::string> Captions;
};

// A private temporary folder for the job's temporary snapshots; the test
// checks it is empty afterwards.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/zf-rs-XXXXXX";
    path = mkdtemp(tmpl);
    const char* old = std::getenv("TMPDIR");
    if (old) saved_ = old, hadOld_ = true;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TempDir() {
    if (hadOld_) setenv("TMPDIR", saved_.c_str(), 1);
    else unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    return out;
  }
  std::string path;

 private:
  std::string saved_;
  bool hadOld_ = false;
};

// A report system with a three-page report, and a log of what ran: the
// class of every report that printed the report itself, the override calls.
struct SystemJob {
  TReportSystem* rs = Create<TReportSystem>(nullptr);
  LogLabel* label = Create<LogLabel>(nullptr);
  std::vector<std::string> printedBy;  // "filer" or "direct", once per run of the report
  std::vector<std::string> calls;      // "status:0", "preview:3", ...
  int pages = 3;

  SystemJob() {
    rs->SystemSetups = 0;
    rs->OnPrint = [this](TObject* sender) {
      auto* r = static_cast<TBaseReport*>(sender);
      printedBy.push_back(dynamic_cast<TReportFiler*>(r) ? "filer" : "direct");
      for (int i = 1; i <= pages; ++i) {
        r->PrintLeft("Page " + std::to_string(i), 1);
        if (i < pages) r->NewPage();
      }
    };
    rs->OverrideStatus = [this](TReportSystem* s, TOverrideMode m, TComponent*& form) {
      calls.push_back("status:" + std::to_string(m));
      if (m == omCreate) form = label;
      if (m == omShow && s->BaseReport()) s->BaseReport()->SetStatusLabel(label);
      if (m == omFree) form = nullptr;
    };
    rs->OverridePreview = [this](TReportSystem* s, TOverrideMode m, TComponent*&) {
      calls.push_back("preview:" + std::to_string(m));
      if (m == omShow) {
        previewPages = PreviewPageCount(*s);
        previewFile = s->SystemFiler()->FileName;
      }
    };
  }
  ~SystemJob() {
    rs->free();
    label->free();
  }

  // What a preview form would show: the snapshot of the system filer.
  static int PreviewPageCount(TReportSystem& s) {
    auto p = MakeOwned<TFilePrinter>(nullptr);
    int n = -1;
    try {
      s.SystemFiler()->ApplyTo(*p);
      n = p->SnapshotTotalPages();
    } catch (...) {
    }
    return n;
  }
  int previewPages = -1;
  std::string previewFile;

  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

std::string FileHead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

// ---- The decision table --------------------------------------------------------------

TEST(ReportSystem, DecisionTable) {
  struct Case {
    const char* name;
    TReportDest dest;
    bool useFiler;
    int copies;  // above 1 on a printer without copies: repeated copies
    bool native;
    bool renderer;
    TStreamMode mode;
    // Expected: report runs ("filer"/"direct"), documents on the printer, preview shown, render called,
    // the output file written as a snapshot.
    std::vector<std::string> printedBy;
    int documents;
    bool preview, render, snapshotFile;
  };
  const std::vector<Case> cases = {
      {"preview/memory", rdPreview, false, 1, true, false, smMemory, {"filer"}, 0, true, false, false},
      {"preview/temp", rdPreview, false, 1, true, false, smTempFile, {"filer"}, 0, true, false, false},
      {"printer direct", rdPrinter, false, 1, true, false, smMemory, {"direct"}, 1, false, false, false},
      {"printer filer", rdPrinter, true, 1, true, false, smTempFile, {"filer"}, 1, false, false, false},
      {"printer repeat", rdPrinter, false, 2, true, false, smMemory, {"filer"}, 2, false, false, false},
      {"file native direct", rdFile, false, 1, true, false, smMemory, {"direct"}, 1, false, false, false},
      {"file native filer", rdFile, true, 1, true, false, smTempFile, {"filer"}, 1, false, false, false},
      {"file renderer/memory", rdFile, false, 1, false, true, smMemory, {"filer"}, 0, false, true, false},
      {"file renderer/temp", rdFile, false, 1, false, true, smTempFile, {"filer"}, 0, false, true, false},
      {"file snapshot/temp", rdFile, false, 1, false, false, smTempFile, {"filer"}, 0, false, false, true},
      {"file snapshot/memory", rdFile, false, 1, false, false, smMemory, {"filer"}, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    FakePrinters printers({Printer(1)}, "P");
    SystemJob job;
    RecordingRender* render = Create<RecordingRender>(nullptr);
    const std::string out = tmp.path + "/out.file";
    job.rs->DefaultDest = c.dest;
    if (c.useFiler) job.rs->SystemOptions |= SystemOptionBit(soUseFiler);
    job.rs->SystemPrinter()->Copies = c.copies;
    job.rs->NativeOutput = c.native;
    if (c.renderer) job.rs->SetRenderer(render);
    job.rs->SystemFiler()->StreamMode = c.mode;
    job.rs->OutputFileName = out;
    job.rs->Execute();

    EXPECT_FALSE(job.rs->Aborted);
    EXPECT_EQ(job.printedBy, c.printedBy);
    ASSERT_EQ(static_cast<int>(printers.service->Documents.size()), c.documents);
    for (const auto& d : printers.service->Documents) {
      EXPECT_EQ(d.Pages.size(), 3u);
      EXPECT_EQ(d.OutputFile, c.dest == rdFile ? out : std::string());
    }
    EXPECT_EQ(job.Count("preview:0"), c.preview ? 1 : 0);
    if (c.preview) { EXPECT_EQ(job.previewPages, 3); }
    // The temporary snapshot was made where the clean-up is checked below.
    if (c.preview && c.mode == smTempFile) { EXPECT_EQ(fs::path(job.previewFile).parent_path(), tmp.path); }
    EXPECT_EQ(render->RenderStream != nullptr, c.render);
    if (c.render) { EXPECT_EQ(render->Of("PageBegin").size(), 3u); }
    EXPECT_EQ(fs::exists(out), c.snapshotFile);
    if (c.snapshotFile) { EXPECT_EQ(static_cast<uint8_t>(FileHead(out, 1)[0]), 90); }
    // Every status form made was freed; none is left up.
    EXPECT_EQ(job.Count("status:0"), job.Count("status:3"));
    // No temporary snapshot outlives the job; the memory stream is gone.
    std::vector<std::string> left = tmp.Files();
    left.erase(std::remove(left.begin(), left.end(), "out.file"), left.end());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(job.rs->SystemFiler()->Stream, nullptr);
    EXPECT_EQ(job.rs->BaseReport(), nullptr);
    // A file job leaves the shared printer printing to the printer again.
    EXPECT_EQ(GlobalDevice().OutputFile(), "");
    render->free();
  }
}

// soNoGenerate plays the user's snapshot as it is and never deletes it, in
// smTempFile mode too.
TEST(ReportSystem, NoGenerateKeepsTheUsersSnapshot) {
  TempDir tmp;
  const std::string mine = tmp.path + "/mine.qdr";
  {
    SystemJob make;
    make.rs->DefaultDest = rdFile;
    make.rs->NativeOutput = false;
    make.rs->OutputFileName = mine;
    make.rs->Execute();
  }
  ASSERT_TRUE(fs::exists(mine));
  const auto size = fs::file_size(mine);
  for (TStreamMode mode : {smFile, smTempFile}) {
    SCOPED_TRACE(static_cast<int>(mode));
    SystemJob job;
    job.rs->DefaultDest = rdPreview;
    job.rs->SystemOptions |= SystemOptionBit(soNoGenerate);
    job.rs->SystemFiler()->StreamMode = mode;
    job.rs->SystemFiler()->FileName = mine;
    job.rs->Execute();
    EXPECT_TRUE(job.printedBy.empty());
    EXPECT_EQ(job.previewPages, 3);
    ASSERT_TRUE(fs::exists(mine));
    EXPECT_EQ(fs::file_size(mine), size);
  }
  // Printed from the snapshot: the printer's own settings stay.
  FakePrinters printers({Printer(9)}, "P");
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soNoGenerate) | SystemOptionBit(soUseFiler);
  job.rs->SystemFiler()->StreamMode = smTempFile;
  job.rs->SystemFiler()->FileName = mine;
  job.rs->Execute();
  EXPECT_TRUE(job.printedBy.empty());
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  EXPECT_EQ(printers.service->Documents[0].Pages.size(), 3u);
  EXPECT_EQ(job.Count("status:0"), 1);
  EXPECT_EQ(job.Count("status:3"), 1);
  EXPECT_TRUE(fs::exists(mine));
}

// A snapshot named for printing that cannot be opened: the player's message,
// no output, and the job ends aborted rather than reporting success.
TEST(ReportSystem, MissingSnapshotToPrintEndsAborted) {
  FakePrinters printers({Printer(9)}, "P");
  CapturedMessages messages;
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soNoGenerate) | SystemOptionBit(soUseFiler);
  job.rs->SystemFiler()->StreamMode = smFile;
  job.rs->SystemFiler()->FileName = "/nonexistent/zf-missing.qdr";
  job.rs->Execute();
  EXPECT_TRUE(job.rs->Aborted);
  EXPECT_TRUE(printers.service->Documents.empty());
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], "Error initializing input stream \"/nonexistent/zf-missing.qdr\". No such file or directory");
  EXPECT_EQ(job.Count("status:2"), 0);
  EXPECT_EQ(job.Count("status:3"), 1);
}

// A snapshot from elsewhere that names an output file prints to the printer:
// only a snapshot the job generated itself may choose the file.
TEST(ReportSystem, ForeignSnapshotCannotChooseTheOutputFile) {
  TempDir tmp;
  FakePrinters printers({Printer(9)}, "P");
  const std::string snapshot = tmp.path + "/foreign.qdr";
  TReportFiler* f = Create<TReportFiler>(nullptr);
  f->StreamMode = smFile;
  f->FileName = snapshot;
  f->SetOutputFile(tmp.path + "/chosen-by-the-file.pdf");
  f->OnPrint = [f](TObject*) { f->PrintLeft("foreign", 1); };
  f->Execute();
  f->SetOutputFile("");
  f->free();

  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soNoGenerate) | SystemOptionBit(soUseFiler);
  job.rs->SystemFiler()->StreamMode = smFile;
  job.rs->SystemFiler()->FileName = snapshot;
  job.rs->Execute();
  EXPECT_FALSE(job.rs->Aborted);
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  EXPECT_EQ(printers.service->Documents[0].OutputFile, "");

  // The same kind of snapshot generated by the job itself goes into its file.
  SystemJob own;
  own.rs->DefaultDest = rdFile;
  own.rs->SystemOptions |= SystemOptionBit(soUseFiler);
  own.rs->OutputFileName = tmp.path + "/own.pdf";
  own.rs->Execute();
  ASSERT_EQ(printers.service->Documents.size(), 2u);
  EXPECT_EQ(printers.service->Documents[1].OutputFile, tmp.path + "/own.pdf");
}

TEST(ReportSystem, NoGenerateWithMemoryStreamIsAnError) {
  SystemJob job;
  job.rs->DefaultDest = rdPreview;
  job.rs->SystemOptions |= SystemOptionBit(soNoGenerate);
  EXPECT_THROW(job.rs->Execute(), EPrintwick);
  EXPECT_TRUE(job.calls.empty());
}

// ---- Copies ----------------------------------------------------------------------------

TEST(ReportSystem, RepeatedCopiesGenerateOncePlayThreeTimes) {
  FakePrinters printers({Printer(1)}, "P");
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemPrinter()->Copies = 3;
  job.rs->SystemPrinter()->StatusFormat = "%C/%S p%p";
  job.rs->Execute();
  EXPECT_TRUE(job.rs->RepeatCopies);
  EXPECT_FALSE(job.rs->Aborted);
  EXPECT_EQ(job.printedBy, std::vector<std::string>{"filer"});
  ASSERT_EQ(printers.service->Documents.size(), 3u);
  for (const auto& d : printers.service->Documents) {
    EXPECT_EQ(d.Pages.size(), 3u);
    EXPECT_EQ(d.Mode.Copies, 1);
  }
  // The generation's label went on to the player, which counted the copies.
  std::vector<std::string> copies;
  for (const std::string& c : job.label->Captions)
    if (c.find('/') != std::string::npos && (copies.empty() || copies.back().substr(0, 3) != c.substr(0, 3)))
      copies.push_back(c.substr(0, 3));
  EXPECT_EQ(copies, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
  // One status form for generation and printing together.
  EXPECT_EQ(job.Count("status:0"), 1);
  EXPECT_EQ(job.Count("status:3"), 1);
}

TEST(ReportSystem, PrinterThatMakesCopiesPrintsDirectlyOnce) {
  FakePrinters printers({Printer(99)}, "P");
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemPrinter()->Copies = 3;
  job.rs->Execute();
  EXPECT_FALSE(job.rs->RepeatCopies);
  EXPECT_EQ(job.printedBy, std::vector<std::string>{"direct"});
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  EXPECT_EQ(printers.service->Documents[0].Mode.Copies, 3);
}

// ---- Ranges, macro strings -------------------------------------------------------------

TEST(ReportSystem, PageRangeThroughSnapshotPrintsTheRangeOnce) {
  FakePrinters printers({Printer(9)}, "P");
  SystemJob job;
  job.pages = 6;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soUseFiler);
  job.rs->SystemPrinter()->FirstPage = 3;
  job.rs->SystemPrinter()->LastPage = 5;
  job.rs->Execute();
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  const auto& pages = printers.service->Documents[0].Pages;
  ASSERT_EQ(pages.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& p : pages) {
    texts.emplace_back();
    for (const auto& c : p.Calls)
      if (c.Op == TCanvasOp::TextOut) texts.back() += c.Text;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Page 3", "Page 4", "Page 5"}));
}

// Macro strings set while generating reach the player, which expands the
// tokens the snapshot kept.
TEST(ReportSystem, MacroStringsCarryToPlayback) {
  FakePrinters printers({Printer(9)}, "P");
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soUseFiler);
  job.rs->OnPrint = [](TObject* sender) {
    auto* r = static_cast<TBaseReport*>(sender);
    r->MacroStrings()->Add("Customer");
    r->PrintLeft("to:" + MacroToken(16), 1);
  };
  job.rs->Execute();
  ASSERT_EQ(job.rs->MacroStrings()->Count(), 1);
  EXPECT_EQ(job.rs->MacroStrings()->Get(0), "Customer");
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  std::string text;
  for (const auto& c : printers.service->Documents[0].Pages.at(0).Calls)
    if (c.Op == TCanvasOp::TextOut) text += c.Text;
  EXPECT_EQ(text, "to:Customer");
}

// ---- Renderer --------------------------------------------------------------------------

TEST(ReportSystem, RendererGetsTheSnapshotAtPositionZero) {
  for (TStreamMode mode : {smMemory, smTempFile, smUser}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TempDir tmp;
    SystemJob job;
    job.pages = 4;
    TMemoryStream* user = Create<TMemoryStream>();
    user->WriteBuffer("junk that the writer must replace", 30);
    RecordingRender* render = Create<RecordingRender>(nullptr);
    job.rs->DefaultDest = rdFile;
    job.rs->NativeOutput = false;
    job.rs->SetRenderer(render);
    job.rs->OutputFileName = tmp.path + "/report.out";
    job.rs->SystemFiler()->StreamMode = mode;
    if (mode == smUser) job.rs->SystemFiler()->Stream = user;
    job.rs->Execute();
    EXPECT_EQ(render->RenderStreamPosition, 0);
    EXPECT_EQ(render->RenderFileName, tmp.path + "/report.out");
    if (mode == smUser) { EXPECT_EQ(render->RenderStream, user); }
    std::vector<std::string> texts;
    int pageBegins = 0, pageEnds = 0;
    for (const auto& e : render->Events) {
      if (e.Name == "PageBegin") ++pageBegins, texts.emplace_back();
      if (e.Name == "PageEnd") ++pageEnds;
      if (e.Name != "PrintRender" && !texts.empty()) texts.back() += e.Text;
    }
    EXPECT_EQ(pageBegins, 4);
    EXPECT_EQ(pageEnds, 4);
    EXPECT_EQ(texts, (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
    EXPECT_TRUE(tmp.Files().empty() || tmp.Files() == std::vector<std::string>{"report.out"});
    render->free();
    user->free();
  }
}

// A memory snapshot past its budget goes on in a temporary file: the job's
// pages all reach the renderer and the preview, and the file is gone when
// the job ends, whether it ends well, in an error or aborted.
TEST(ReportSystem, MemorySnapshotSpillsPastItsBudgetAndLeavesNoFile) {
  enum End { Done, Failed, Aborted };
  for (const End end : {Done, Failed, Aborted}) {
    SCOPED_TRACE(static_cast<int>(end));
    TempDir tmp;
    SystemJob job;
    job.pages = 300;
    std::vector<std::string> duringRun;
    auto print = job.rs->OnPrint;
    job.rs->OnPrint = [&](TObject* sender) {
      print(sender);
      duringRun = tmp.Files();
      if (end == Aborted) static_cast<TBaseReport*>(sender)->Abort();
    };
    RecordingRender* render = Create<RecordingRender>(nullptr);
    job.rs->DefaultDest = end == Failed ? rdPreview : rdFile;
    job.rs->NativeOutput = false;
    job.rs->SetRenderer(render);
    job.rs->OutputFileName = tmp.path + "/report.out";
    job.rs->SystemFiler()->MemoryBudget = 4096;
    job.rs->OverridePreview = [&](TReportSystem* s, TOverrideMode m, TComponent*&) {
      if (m != omShow) return;
      job.previewPages = SystemJob::PreviewPageCount(*s);
      throw EPrintwick("broken preview");
    };
    if (end == Failed) {
      EXPECT_THROW(job.rs->Execute(), EPrintwick);
    } else {
      job.rs->Execute();
    }
    ASSERT_EQ(duringRun.size(), 1u);
    EXPECT_EQ(duringRun[0].substr(0, 2), "PK");
    if (end == Done) {
      int pageBegins = 0;
      std::string last;
      for (const auto& e : render->Events) {
        if (e.Name == "PageBegin") ++pageBegins, last.clear();
        else last += e.Text;
      }
      EXPECT_EQ(pageBegins, 300);
      EXPECT_EQ(last, "Page 300");
    }
    if (end == Failed) {
      EXPECT_EQ(job.previewPages, 300);
    }
    EXPECT_TRUE(tmp.Files().empty() || tmp.Files() == std::vector<std::string>{"report.out"});
    render->free();
  }
}

TEST(ReportSystem, FreedRendererIsLetGo) {
  SystemJob job;
  RecordingRender* render = Create<RecordingRender>(nullptr);
  job.rs->SetRenderer(render);
  render->free();
  EXPECT_EQ(job.rs->Renderer(), nullptr);
}

// ---- Abort, errors, no printers --------------------------------------------------------

TEST(ReportSystem, AbortDuringGenerationRunsNoOutputAndCleansUp) {
  TempDir tmp;
  FakePrinters printers({Printer(9)}, "P");
  SystemJob job;
  job.rs->DefaultDest = rdPrinter;
  job.rs->SystemOptions |= SystemOptionBit(soUseFiler);
  job.rs->SystemFiler()->StreamMode = smTempFile;
  auto print = job.rs->OnPrint;
  job.rs->OnPrint = [&](TObject* sender) {
    print(sender);
    static_cast<TBaseReport*>(sender)->Abort();
  };
  job.rs->Execute();
  EXPECT_TRUE(job.rs->Aborted);
  EXPECT_TRUE(printers.service->Documents.empty());
  EXPECT_TRUE(tmp.Files().empty());
  // The status form made for generation still got its omFree.
  EXPECT_EQ(job.Count("status:0"), 1);
  EXPECT_EQ(job.Count("status:3"), 1);
}

TEST(ReportSystem, ErrorPassesOnAfterCleanUp) {
  TempDir tmp;
  SystemJob job;
  job.rs->DefaultDest = rdPreview;
  job.rs->SystemFiler()->StreamMode = smTempFile;
  job.rs->OverridePreview = [&](TReportSystem*, TOverrideMode m, TComponent*&) {
    job.calls.push_back("preview:" + std::to_string(m));
    if (m == omShow) throw EPrintwick("broken preview");
  };
  EXPECT_THROW(job.rs->Execute(), EPrintwick);
  EXPECT_EQ(job.calls.back(), "preview:3");
  EXPECT_TRUE(tmp.Files().empty());
  EXPECT_EQ(job.rs->SystemFiler()->Stream, nullptr);

  // A failing report: the status form is freed and the error reaches the caller.
  SystemJob failing;
  failing.rs->DefaultDest = rdPreview;
  failing.rs->OnPrint = [](TObject*) { throw EPrintwick("report failed"); };
  EXPECT_THROW(failing.rs->Execute(), EPrintwick);
  EXPECT_EQ(failing.Count("status:0"), 1);
  EXPECT_EQ(failing.Count("status:3"), 1);
  EXPECT_EQ(failing.Count("preview:0"), 0);
}

// Unit start-up registers the default forms, but this program has only a
// QGuiApplication: setup, status and preview show nothing (making a widget
// here would end the process) and the job runs headless.
void RunHeadlessJobWithDefaultForms() {
  ASSERT_NE(ReportFormHandlers.Setup, nullptr);
  ASSERT_NE(ReportFormHandlers.Preview, nullptr);
  TempDir tmp;
  TReportSystem* rs = Create<TReportSystem>(nullptr);
  rs->DefaultDest = rdPreview;
  rs->SystemSetups = SystemSetupBit(ssAllowSetup) | SystemSetupBit(ssAllowDestPreview);
  rs->SystemOptions |= SystemOptionBit(soShowStatus);
  rs->SystemFiler()->StreamMode = smTempFile;
  int pages = 0;
  rs->OnPrint = [&](TObject* s) {
    static_cast<TBaseReport*>(s)->PrintLeft("one", 1);
    ++pages;
  };
  rs->Execute();
  EXPECT_EQ(pages, 1);
  EXPECT_FALSE(rs->Aborted);
  rs->free();
  EXPECT_TRUE(tmp.Files().empty());
}

TEST(ReportSystem, DefaultFormsStayHeadlessWithoutAWidgetApplication) { RunHeadlessJobWithDefaultForms(); }

// Such a job loads neither the forms library nor Qt Widgets or PrintSupport
// (this program links none of them: the runtime library must not pull them
// in). Checked in a fresh process, as tests that print load them.
TEST(ReportSystem, AHeadlessJobLoadsNoWidgets) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunHeadlessJobWithDefaultForms();
        int loaded = 0;
        for (const char* library : {platform::FormsLibraryName(), "libQt6Widgets.so.6", "libQt6PrintSupport.so.6"})
          if (dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
            std::fprintf(stderr, "%s is loaded\n", library);
            ++loaded;
          }
        std::_Exit(loaded == 0 && !::testing::Test::HasFailure() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReportSystem, SetupCancelStopsTheJob) {
  SystemJob job;
  job.rs->SystemSetups = SystemSetupBit(ssAllowSetup);
  job.rs->DefaultDest = rdPrinter;
  std::vector<int> modes;
  job.rs->OverrideSetup = [&](TReportSystem* s, TOverrideMode m, TComponent*&) {
    modes.push_back(m);
    if (m == omShow) {
      s->Destination = rdFile;  // what a setup form writes back
      s->Aborted = true;
    }
  };
  job.rs->Execute();
  EXPECT_EQ(modes, (std::vector<int>{omCreate, omShow, omWait, omFree}));
  EXPECT_TRUE(job.rs->Aborted);
  EXPECT_TRUE(job.printedBy.empty());
  EXPECT_TRUE(job.calls.empty());
}

TEST(ReportSystem, NoPrintersAbortsPrintingButFileOutputWorks) {
  FakePrinters none({});
  CapturedMessages messages;
  TempDir tmp;
  {
    SystemJob job;
    job.rs->DefaultDest = rdPrinter;
    // The message shows, and the job ends in the silent abort carrying it.
    try {
      job.rs->Execute();
      ADD_FAILURE() << "no abort";
    } catch (const EAbort& e) {
      EXPECT_EQ(e.Reason(), "No printers are defined, aborting print job.");
    }
    EXPECT_TRUE(job.rs->Aborted);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No printers are defined, aborting print job."});
  }
  {
    SystemJob job;
    job.rs->DefaultDest = rdFile;
    job.rs->NativeOutput = false;
    job.rs->OutputFileName = tmp.path + "/x.qdr";
    job.rs->Execute();
    EXPECT_FALSE(job.rs->Aborted);
    EXPECT_TRUE(fs::exists(tmp.path + "/x.qdr"));
  }
}

// ---- Settings objects ------------------------------------------------------------------

TEST(ReportSystem, SettingsAccessorsAndDefaults) {
  SystemJob job;
  EXPECT_EQ(job.rs->TitleSetup, "");
  EXPECT_EQ(job.rs->SystemPrinter()->StatusFormat, "Printing page %p");
  EXPECT_EQ(job.rs->SystemFiler()->StatusFormat, "Generating page %p");
  TSystemPrinter& p = *job.rs->SystemPrinter();
  p.SetTabShade(150);
  EXPECT_EQ(p.TabShade(), 100);
  p.SetTabShade(-3);
  EXPECT_EQ(p.TabShade(), 0);
  p.SetUnits(unMM);
  EXPECT_DOUBLE_EQ(p.UnitsFactor(), 25.4);
  p.SetUnitsFactor(72);
  EXPECT_EQ(p.Units(), unPoint);
  p.SetUnitsFactor(3);
  EXPECT_EQ(p.Units(), unUser);
  p.SetUnitsFactor(0);
  EXPECT_DOUBLE_EQ(p.UnitsFactor(), 3);

  CapturedMessages messages;
  TSystemPreview& v = *job.rs->SystemPreview();
  v.SetZoomFactor(5);
  EXPECT_DOUBLE_EQ(v.ZoomFactor(), 10);
  v.SetZoomFactor(500);
  EXPECT_DOUBLE_EQ(v.ZoomFactor(), 200);
  v.SetMonochrome(true);
  v.SetShadowDepth(3);
  EXPECT_EQ(v.ShadowDepth(), 0);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first");

  TComponent* designer = Create<TComponent>(nullptr);
  designer->SetState(csDesigning, true);
  TReportSystem* designed = Create<TReportSystem>(designer);
  EXPECT_EQ(designed->TitleSetup, "Output Options");
  EXPECT_EQ(designed->TitleStatus, "Report Status");
  EXPECT_EQ(designed->TitlePreview, "Report Preview");
  designed->free();
  designer->free();
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

// A snapshot file cut short says which file is at fault and that it is
// damaged, whoever reads it: printing from it and converting it alike.
TEST(ReportSystem, CutShortSnapshotFileIsNamedAsDamaged) {
  TempDir tmp;
  const std::string whole = tmp.path + "/whole.qdr";
  {
    SystemJob make;
    make.rs->DefaultDest = rdFile;
    make.rs->NativeOutput = false;
    make.rs->OutputFileName = whole;
    make.rs->Execute();
  }
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 40u);
  const std::string cut = tmp.path + "/cut 100%s.qdr";
  const std::string named = "The file \"" + cut + "\" is damaged or incomplete: ";
  auto expectNamed = [&](const std::function<void()>& read, const char* who) {
    try {
      read();
      ADD_FAILURE() << who << ": no error";
    } catch (const Exception& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.compare(0, named.size(), named), 0) << who << ": " << text;
      EXPECT_GT(text.size(), named.size() + 1) << who << ": the reader's words are kept";
      EXPECT_EQ(text.back(), '.') << who;
    }
  };
  FakePrinters printers({Printer(9)}, "P");
  for (size_t keep : {bytes.size() - 3, bytes.size() / 2}) {
    SCOPED_TRACE(keep);
    {
      std::ofstream out(cut, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(keep));
    }
    expectNamed(
        [&] {
          auto p = MakeOwned<TFilePrinter>(nullptr);
          p->SetStreamMode(smFile);
          p->FileName = cut;
          p->Execute();
        },
        "player");
    expectNamed(
        [&] {
          SystemJob job;
          RecordingRender* render = Create<RecordingRender>(nullptr);
          TScopeGuard freeRender([render] { render->free(); });
          job.rs->DefaultDest = rdFile;
          job.rs->NativeOutput = false;
          job.rs->SetRenderer(render);
          job.rs->OutputFileName = tmp.path + "/report.out";
          job.rs->SystemOptions |= SystemOptionBit(soNoGenerate);
          job.rs->SystemFiler()->StreamMode = smFile;
          job.rs->SystemFiler()->FileName = cut;
          job.rs->Execute();
        },
        "converter");
  }
}

}  // namespace
}  // namespace zefa
