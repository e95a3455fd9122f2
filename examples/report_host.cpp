// A host application's report run: loads a project file, executes one of its
// reports into a snapshot in memory and converts that to a PDF.
//
//   report_host PROJECT.zef OUTPUT.pdf [--report NAME] [--max-pages N]
//               [--serve CONN=FILE.sqlite:SELECT ...] [--prefix P]
//   report_host PROJECT.zef --print QUEUE [options as above]
//
// NAME is a report's name or full name (default: the project's active
// report). --max-pages sets the report's MaxPages: without a status form
// there is no Cancel, so this bounds a report whose pages never finish.
// --print sends the report to the printer QUEUE instead; what the printer
// warns of (a paused queue holds the job) is written to the error output,
// as message boxes are not shown here.
// --serve publishes a query of an SQLite file in this process as the data
// connection CONN (repeatable), which direct data views of that name read;
// other connections are looked for in host processes. --prefix puts P in
// front of the names of the shared data objects, to meet a host started
// with the same prefix. The shared data objects are made only by a run that
// serves a connection or whose project has direct data views; at its end the
// program removes the shared objects it created that no other process holds. Message boxes are printed to the
// error output ("message: ...") and answered with their default button. Data-link drivers are loaded from the folder
// WexoLinks beside this program when a database first needs one (a driver
// that cannot be loaded is warned of then). Built against an installed runtime library
// (without the data headers and the host library) the host has none of this.
//
// SIGINT and SIGTERM stop the run as a status form's Cancel would: a running
// script stops at its next check, the report at its next output, and
// OUTPUT.pdf is not written (it is written into a temporary file of its own
// beside it and only renamed once whole). The exit code is then 128 + the signal's number; a
// second signal ends the program at once. Message boxes of the run go to
// stderr.
#include <QtGui/QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#ifdef ZF_HOST_DATA
#include "platform/named_objects.h"
#include "platform/services.h"
#include "runtime/data/data_system.h"
#include "runtime/data/database.h"
#include "runtime/data/host/sqlite_connection.h"
#include "runtime/model/data_objects.h"
#endif
#include "runtime/model/project_manager.h"
#include "runtime/model/report_run.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/render/pdf_render.h"

using namespace zefa;

namespace {

int Usage(const char* prog) {
  std::fprintf(stderr,
               "usage: %s PROJECT.zef OUTPUT.pdf [--report NAME] [--max-pages N]\n"
               "       [--serve CONN=FILE.sqlite:SELECT ...] [--prefix P]\n"
               "       %s PROJECT.zef --print QUEUE [options as above]\n",
               prog, prog);
  return 2;
}

struct TServed {
  std::string Name, File, Sql;
};

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int Signal) {
  stopSignal = Signal;
  RequestJobAbort();
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// No screen: a message of the run (a script's SHOWMESSAGE, a data error)
// is written to stderr and answered with its default button.
class TConsoleServices : public platform::UiServices {
 public:
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int DefaultButton) override {
    std::fprintf(stderr, "message: %s\n", Text.c_str());
    std::fflush(stderr);
    return DefaultButton;
  }
};

#ifdef ZF_HOST_DATA
void ReportDriver(const std::string& Message, const std::string& Error) {
  std::fprintf(stderr, "warning: %s %s\n", Message.c_str(), Error.c_str());
}

// Whether the project has direct data views, the only data objects that
// need the data-communication object.
bool HasDirectDataViews(const TZefaProjectManager& Project) {
  for (const TZefaProjectItem* item : Project.DataObjects)
    if (dynamic_cast<const TZefaDataView*>(item)) return true;
  return false;
}

// Nobody answers a message box here: its text goes to the error output and
// its default button is the answer.
struct PrintingServices : platform::UiServices {
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int DefaultButton) override {
    std::fprintf(stderr, "message: %s\n", Text.c_str());
    return DefaultButton;
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(argv[0]);
  std::string reportName, printQueue;
  int firstOption = 3;
  if (std::string(argv[2]) == "--print") {
    if (argc < 4) return Usage(argv[0]);
    printQueue = argv[3];
    firstOption = 4;
  }
  long maxPages = -1;
  std::vector<TServed> served;
  std::string prefix;
  for (int i = firstOption; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--report" && i + 1 < argc) {
      reportName = argv[++i];
    } else if (a == "--print" && i + 1 < argc) {
      printQueue = argv[++i];
    } else if (a == "--max-pages" && i + 1 < argc) {
      char* end = nullptr;
      maxPages = std::strtol(argv[++i], &end, 10);
      if (*end || maxPages < 0 || maxPages > 1000000) return Usage(argv[0]);
#ifdef ZF_HOST_DATA
    } else if (a == "--serve" && i + 1 < argc) {
      const std::string v = argv[++i];
      const size_t eq = v.find('=');
      const size_t colon = eq == std::string::npos ? eq : v.find(':', eq);
      if (colon == std::string::npos || eq == 0) return Usage(argv[0]);
      served.push_back({v.substr(0, eq), v.substr(eq + 1, colon - eq - 1), v.substr(colon + 1)});
    } else if (a == "--prefix" && i + 1 < argc) {
      prefix = argv[++i];
#endif
    } else {
      return Usage(argv[0]);
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  CatchStopSignals();
  platform::InstallServices(std::make_unique<TConsoleServices>());
#ifdef ZF_HOST_DATA
  if (!prefix.empty()) platform::SetNamedObjectPrefix(prefix);
  InitializeUnits();
  platform::InstallServices(std::make_unique<PrintingServices>());
  DeferWexoLinks(ReportDriver);
#else
  InitializeUnits();
#endif
  // The component classes become known to the project reader through their
  // register procedures; only the designer runs them otherwise.
  CallRegisters("ZFCL");
  int rc = 0;
  {
#ifdef ZF_HOST_DATA
    std::vector<TOwned<TZefaSqliteConnection>> connections;
#endif
    auto pm = MakeOwned<TZefaProjectManager>(nullptr);
    auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
    try {
#ifdef ZF_HOST_DATA
      // Direct data views reach their hosts, in this process or another,
      // through the data-communication object. Its shared objects are set up
      // only for a run that serves connections or reads direct views: a
      // project that reads its data through databases alone does without
      // them.
      if (!served.empty() && !ZefaDataSystem) ZefaDataSystem = Create<TZefaDataSystem>();
      for (const TServed& s : served) {
        // A file that cannot be read would serve no rows, silently.
        if (!std::ifstream(s.File)) throw std::runtime_error("cannot read " + s.File);
        connections.push_back(MakeOwned<TZefaSqliteConnection>(s.Name, s.File, s.Sql));
      }
#endif
      pm->SetName("ZefaProject");
      pm->FileName = argv[1];
      pm->Load();
#ifdef ZF_HOST_DATA
      if (!ZefaDataSystem && HasDirectDataViews(*pm)) ZefaDataSystem = Create<TZefaDataSystem>();
#endif
      if (maxPages >= 0) ReportToRun(*pm, reportName).SetMaxPages(static_cast<int32_t>(maxPages));
      if (!printQueue.empty()) {
        TZefaReport& report = ReportToRun(*pm, reportName);
        auto printer = MakeOwned<TPrintwick>(nullptr);
        if (!printer->SelectPrinter(printQueue)) throw std::runtime_error("no printer " + printQueue);
        report.Execute(printer.get());
        if (stopSignal) throw EAbort();
        std::printf("%s: %d page(s) printed on %s\n", report.Name().c_str(), printer->CurrentPage(),
                    printQueue.c_str());
        for (const std::string& warning : printer->GetLocalDevice()->Warnings())
          std::fprintf(stderr, "warning: %s\n", warning.c_str());
      } else {
        // The PDF grows in a temporary file of its own beside the target and
        // takes the target's name only when whole: another run writing the
        // same file, or a link planted under any name, cannot mix into it.
        platform::FileReplacement output(argv[2]);
        if (!output.Error().empty()) throw std::runtime_error(std::string("cannot write ") + argv[2] + ": " + output.Error());
        TReportRunResult run;
        {
          const int fd = output.DuplicateFd();
          if (fd < 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
          auto file = MakeOwned<TFileStream>(fd, output.TemporaryName());
          pdf->GivenFile = file.get();
          TScopeGuard ungive([&] { pdf->GivenFile = nullptr; });
          run = RunReportToFile(*pm, reportName, *pdf, argv[2]);
        }
        if (stopSignal) throw EAbort();
        const std::string failed = output.Commit();
        if (!failed.empty()) throw std::runtime_error(std::string("cannot write ") + argv[2] + ": " + failed);
        std::printf("%s: %d page(s) written to %s\n", run.Title.c_str(), run.Pages, argv[2]);
      }
    } catch (const EAbort& e) {
      if (stopSignal)
        std::fprintf(stderr, "stopped by signal %d: nothing written\n", static_cast<int>(stopSignal));
      else
        std::fprintf(stderr, "error: the report was aborted (%s)\n", e.what());
      rc = stopSignal ? 128 + stopSignal : 1;
    } catch (const std::exception& e) {
      // A wait that a stop signal cut short fails with its own error: the
      // signal is what ended the run.
      if (stopSignal) {
        std::fprintf(stderr, "stopped by signal %d: nothing written (%s)\n", static_cast<int>(stopSignal), e.what());
        rc = 128 + stopSignal;
      } else {
        std::fprintf(stderr, "error: %s\n", e.what());
        rc = 1;
      }
    }
  }
  FinalizeUnits();
#ifdef ZF_HOST_DATA
  // What this run created and nobody else holds is not left behind; the
  // objects of hosts and of other runs stay.
  platform::RemoveCreatedNamedObjects();
#endif
  return rc;
}
