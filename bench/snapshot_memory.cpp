// Memory, not time: a snapshot file of 2,000 and of 20,000 pages previewed
// (a few pages), printed (to an in-memory printer that keeps no page) and
// converted (by a renderer that keeps nothing), and a project file of 2,000
// and of 20,000 components loaded. Each run is a process of its own, so that
// its peak resident size (VmHWM) is its own; the figures are that peak less
// the resident size just before the work began. Under AddressSanitizer run
// it with ASAN_OPTIONS=quarantine_size_mb=0, or the freed memory it keeps
// back shows as growth. Reading a snapshot must cost
// the same at 20,000 pages as at 2,000; loading a project may cost what the
// loaded project holds plus a small multiple of the file's size.
//
//   bench_snapshot_memory            all runs, one line of figures each
//   bench_snapshot_memory KIND N F   one run (what the above starts)
#include <sys/wait.h>
#include <unistd.h>

#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "bench/text_fixtures.h"
#include "platform/fake_print_service.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/job/snapshot_render.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/render/render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_preview.h"
#include "runtime/output/testing/fixed_scroll_box.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/units.h"

namespace {

using namespace zefa;
namespace fs = std::filesystem;

using bench::ResetPeak;
using bench::StatusKiB;

void WriteSnapshot(const std::string& Path, int Pages) {
  TOwned<TReportFiler> r(Create<TReportFiler>(nullptr));
  r->StreamMode = smFile;
  r->FileName = Path;
  // Past the 9,999 pages a job runs to unless told otherwise.
  r->LastPage = Pages;
  TReportFiler* raw = r.get();
  r->OnPrint = [raw, Pages](TObject*) { bench::PrintTextPages(*raw, Pages, 12); };
  r->Execute();
}

void WriteProject(const std::string& Path, int Components) {
  TOwned<TZefaProjectManager> pm(bench::MakeTextProject(Components, false));
  pm->FileName = Path;
  pm->Save();
}

// Prints as the fake service does but forgets each page once it is done.
class ForgetfulPrinters : public platform::FakePrintService {
 public:
  std::unique_ptr<platform::PrintDocument> BeginDocument(const std::string& Printer, const platform::DevMode& Mode,
                                                         const std::string& Title, const std::string& OutputFile,
                                                         std::string& Error) override {
    auto inner = FakePrintService::BeginDocument(Printer, Mode, Title, OutputFile, Error);
    if (!inner) return inner;
    return std::make_unique<Document>(*this, std::move(inner));
  }
  long PagesPrinted = 0;

 private:
  class Document : public platform::PrintDocument {
   public:
    Document(ForgetfulPrinters& S, std::unique_ptr<platform::PrintDocument> Inner) : s_(S), inner_(std::move(Inner)) {}
    TCanvas& Canvas() override { return inner_->Canvas(); }
    void StartPage(const platform::DevMode& Mode) override {
      s_.Documents.back().Pages.clear();
      inner_->StartPage(Mode);
    }
    void EndPage() override {
      inner_->EndPage();
      ++s_.PagesPrinted;
    }
    std::string End() override { return inner_->End(); }
    void Abort() override { inner_->Abort(); }
    bool PassThrough(const void* Data, std::size_t Length) override { return inner_->PassThrough(Data, Length); }

   private:
    ForgetfulPrinters& s_;
    std::unique_ptr<platform::PrintDocument> inner_;
  };
};


// Converts every page and keeps nothing of them.
class DiscardingRender : public TPKRender {
 public:
  explicit DiscardingRender(TComponent* AOwner) : TPKRender(AOwner) {}
  void PrintRender(TStream& Stream, const std::string&) override {
    MakeOwned<TPKConverter>(Stream, *this)->Generate(0, 0);
  }
  void PageEnd() override { ++Pages; }
  long Pages = 0;
};

// The work of one run; answers what it did, for the figures line.
std::string Run(const std::string& Kind, const std::string& File) {
  if (Kind == "preview") {
    FixedScrollBox box(1000, 800);
    TOwned<TFilePreview> v(Create<TFilePreview>(nullptr));
    v->FileName = File;
    v->ScrollBox = &box;
    v->Start();
    v->ShowNextPage();
    v->ShowNextPage();
    v->PlayPage(v->SnapshotTotalPages());
    v->Finish();
    return std::to_string(box.Shown) + " pages shown";
  }
  if (Kind == "print") {
    auto owned = std::make_unique<ForgetfulPrinters>();
    ForgetfulPrinters* printers = owned.get();
    printers->PrinterList = {platform::FakePrintService::StandardPrinter("Bench", 600)};
    printers->Default = "Bench";
    platform::InstallPrintService(std::move(owned));
    GlobalDevice().Reset();
    TOwned<TFilePrinter> p(Create<TFilePrinter>(nullptr));
    p->FileName = File;
    p->LastPage = 1 << 30;
    p->Execute();
    return std::to_string(printers->PagesPrinted) + " pages printed";
  }
  if (Kind == "convert") {
    // As the report system converts a snapshot file.
    TOwned<DiscardingRender> render(Create<DiscardingRender>(nullptr));
    TOwned<TBufferedFileStream> in(Create<TBufferedFileStream>(File));
    RenderSnapshot(*in, *render, "");
    return std::to_string(render->Pages) + " pages converted";
  }
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->FileName = File;
  pm->Load();
  return "loaded, " + std::to_string(StatusKiB("VmRSS")) + " KiB resident after";
}

int Child(const std::string& Kind, const std::string& Count, const std::string& File) {
  ResetPeak();
  const long before = StatusKiB("VmRSS");
  const std::string what = Run(Kind, File);
  const long peak = StatusKiB("VmHWM");
  const double fileMiB = static_cast<double>(fs::file_size(File)) / (1 << 20);
  std::printf("%-8s %6s  file %8.1f MiB  resident before %7ld KiB  peak %7ld KiB  growth %7ld KiB  (%s)\n",
              Kind.c_str(), Count.c_str(), fileMiB, before, peak, peak - before, what.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  CallRegisters("ZFCL");
  int rc = 0;
  if (argc == 4) {
    rc = Child(argv[1], argv[2], argv[3]);
  } else {
    const fs::path dir = fs::temp_directory_path() / ("zf_snapshot_memory_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* kind : {"preview", "print", "convert", "project"}) {
      for (int n : {2000, 20000}) {
        const bool project = std::string(kind) == "project";
        const fs::path file = dir / (std::to_string(n) + (project ? ".zef" : ".qdr"));
        if (!fs::exists(file)) project ? WriteProject(file, n) : WriteSnapshot(file, n);
        const pid_t pid = fork();
        if (pid == 0) {
          execl(argv[0], argv[0], kind, std::to_string(n).c_str(), file.c_str(), static_cast<char*>(nullptr));
          _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
      }
    }
    fs::remove_all(dir);
  }
  FinalizeUnits();
  return rc;
}
