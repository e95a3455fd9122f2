// The text report of bench/text_report_pdf.cpp as a whole process of its
// own, as a host program runs it: Qt and the units started, the report run
// by the report system into its snapshot in memory and converted to a PDF
// file, everything freed, exit.
//   text_report_run OUT.pdf PAGES
// It prints to stdout the moments (CLOCK_MONOTONIC, nanoseconds) at which
// main began, the application was made, the units were started, the PDF was
// written and main returns, so that bench/text_report_process.sh can tell
// the time before main and after it from the run's own.
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/text_report_pages.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/units.h"

namespace {

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  const long long atMain = MonotonicNs();
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.pdf PAGES\n", argv[0]);
    return 2;
  }
  const int pages = std::atoi(argv[2]);
  if (pages < 1) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  long long atApp = 0, atUnits = 0, atWritten = 0;
  {
    QGuiApplication app(argc, argv);
    atApp = MonotonicNs();
    using namespace zefa;
    InitializeUnits();
    FormatSettings() = TFormatSettings::EnglishUS();
    atUnits = MonotonicNs();
    {
      auto rs = MakeOwned<TReportSystem>(nullptr);
      auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
      rs->SystemSetups = 0;
      rs->DefaultDest = rdFile;
      rs->NativeOutput = false;
      rs->SetRenderer(pdf.get());
      rs->SystemFiler()->StreamMode = smMemory;
      rs->OutputFileName = argv[1];
      rs->OnPrint = [pages](TObject* sender) {
        bench::PrintStatementPages(*static_cast<TBaseReport*>(sender), pages);
      };
      rs->Execute();
      atWritten = MonotonicNs();
    }
    FinalizeUnits();
  }
  std::printf("moments %lld %lld %lld %lld %lld\n", atMain, atApp, atUnits, atWritten, MonotonicNs());
  return 0;
}
