// A host application's report run: loads a project file, executes one of its
// reports into a snapshot in memory and converts that to a PDF.
//
//   report_host PROJECT.zef OUTPUT.pdf [--report NAME] [--max-pages N]
//
// NAME is a report's name or full name (default: the project's active
// report). --max-pages sets the report's MaxPages: without a status form
// there is no Cancel, so this bounds a report whose pages never finish.
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/report_run.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/render/pdf_render.h"

using namespace zefa;

namespace {

int Usage(const char* prog) {
  std::fprintf(stderr, "usage: %s PROJECT.zef OUTPUT.pdf [--report NAME] [--max-pages N]\n", prog);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(argv[0]);
  std::string reportName;
  long maxPages = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--report" && i + 1 < argc) {
      reportName = argv[++i];
    } else if (a == "--max-pages" && i + 1 < argc) {
      char* end = nullptr;
      maxPages = std::strtol(argv[++i], &end, 10);
      if (*end || maxPages < 0 || maxPages > 1000000) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  // The component classes become known to the project reader through their
  // register procedures; only the designer runs them otherwise.
  CallRegisters("ZFCL");
  int rc = 0;
  {
    auto pm = MakeOwned<TZefaProjectManager>(nullptr);
    auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
    try {
      pm->SetName("ZefaProject");
      pm->FileName = argv[1];
      pm->Load();
      if (maxPages >= 0) ReportToRun(*pm, reportName).SetMaxPages(static_cast<int32_t>(maxPages));
      const TReportRunResult run = RunReportToFile(*pm, reportName, *pdf, argv[2]);
      std::printf("%s: %d page(s) written to %s\n", run.Title.c_str(), run.Pages, argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      rc = 1;
    }
  }
  FinalizeUnits();
  return rc;
}
