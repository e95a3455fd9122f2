// A text report end to end: pages of a title, "Page N", a rule and 60 lines
// of four 9 pt strings, run by the report system into its snapshot in memory
// (StreamMode smMemory) and converted to a PDF file, plain at 500, 2,000 and
// 8,000 pages and with the page contents deflated at 250 to 8,000 pages:
// by a hook that keeps one zlib stream (as a host should write it) and, for
// comparison, by one that calls compress2 for every page; then a snapshot file of 1,000 and 10,000 pages
// converted from the file and from the same bytes in memory. Each case runs
// in a child process of its own, so that its peak resident size is its own;
// the figures are medians of the runs (first argument, default 3).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QtGui/QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/page_deflater.h"
#include "bench/process_memory.h"
#include "bench/text_report_pages.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/units.h"

namespace {

using namespace zefa;

// Sets up and frees a zlib stream for every page: the bytes of PageDeflater,
// the heap taken up and down with each page.
void DeflateEachPage(TStream* in, TStream* out, std::string&) {
  std::vector<uint8_t> src(static_cast<size_t>(in->Size() - in->Position()));
  in->ReadBuffer(src.data(), static_cast<int64_t>(src.size()));
  uLongf len = compressBound(static_cast<uLong>(src.size()));
  std::vector<uint8_t> dst(len);
  compress2(dst.data(), &len, src.data(), static_cast<uLong>(src.size()), 6);
  out->WriteBuffer(dst.data(), static_cast<int64_t>(len));
}

using zefa::bench::PrintStatementPages;

// The report into Stream (smUser).
void Record(TStream& Stream, int Pages) {
  auto r = MakeOwned<TReportFiler>(nullptr);
  r->StreamMode = smUser;
  r->SetStream(&Stream);
  r->OnPrint = [f = r.get(), Pages](TObject*) { PrintStatementPages(*f, Pages); };
  r->Execute();
}

void Convert(TStream& Snapshot, TStream& Out, bool Compress) {
  auto r = MakeOwned<TPKRenderPDF>(nullptr);
  if (Compress) {
    r->SetUseCompression(true);
    r->OnCompress = zefa::bench::DeflateHook();
  }
  r->SetStream(&Out);
  Snapshot.SetPosition(0);
  MakeOwned<TPKConverter>(Snapshot, *r)->Generate(0, 0);
}

// A temporary output file of the child's own.
std::string OutFile() { return "/tmp/zf_bench_pdf_" + std::to_string(getpid()) + ".pdf"; }

// Converts into a new file and gives its size in MiB; the file goes.
template <class F>
double ToFile(F Work) {
  const std::string name = OutFile();
  double size = 0;
  {
    TFileStream out(name, fmCreate);
    Work(out);
    size = static_cast<double>(out.Size()) / (1 << 20);
  }
  std::remove(name.c_str());
  return size;
}

struct Figures {
  double seconds = 0, cpu = 0, peakMiB = 0, outMiB = 0;
};

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs Work in a child that starts Qt and the units, and reports its figures
// through a pipe.
template <class F>
Figures InChild(int argc, char** argv, F Work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    QGuiApplication app(argc, argv);
    InitializeUnits();
    FormatSettings() = TFormatSettings::EnglishUS();
    Figures f;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    f.outMiB = Work();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu = CpuSeconds() - cpu0;
    f.peakMiB = static_cast<double>(zefa::bench::PeakKiB()) / 1024;
    if (write(fds[1], &f, sizeof f) != sizeof f) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  const bool ok = read(fds[0], &f, sizeof f) == sizeof f;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("the measuring process failed\n");
    std::exit(1);
  }
  return f;
}

template <class F>
Figures Median(int Runs, int argc, char** argv, F Work) {
  std::vector<Figures> all;
  for (int i = 0; i < Runs; ++i) all.push_back(InChild(argc, argv, Work));
  auto median = [&](double Figures::*m) {
    std::vector<double> v;
    for (const Figures& f : all) v.push_back(f.*m);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(&Figures::seconds), median(&Figures::cpu), median(&Figures::peakMiB), median(&Figures::outMiB)};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // An optional second argument picks the cases whose name contains it and
  // the page count, e.g. "plain:2000", for profiling one case.
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* Name, int Pages) {
    return only.empty() || (std::string(Name) + ":" + std::to_string(Pages)).find(only) != std::string::npos;
  };
  std::printf("Text report to PDF, whole process, median of %d runs\n", runs);
  std::printf("%-34s %8s %8s %10s %10s %10s\n", "case", "pages", "seconds", "cpu s", "peak MiB", "PDF MiB");
  enum Mode { kPlain, kDeflated, kCompress2 };
  static const char* const kCase[] = {"report -> PDF, plain", "report -> PDF, deflated",
                                      "report -> PDF, compress2 per page"};
  static const char* const kKey[] = {"plain", "deflated", "compress2"};
  for (const Mode mode : {kPlain, kDeflated, kCompress2}) {
    for (const int pages : {250, 500, 2000, 8000}) {
      if (mode == kPlain && pages == 250) continue;
      if (!wanted(kKey[mode], pages)) continue;
      const Figures f = Median(runs, argc, argv, [pages, mode] {
        auto rs = MakeOwned<TReportSystem>(nullptr);
        auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
        if (mode != kPlain) {
          pdf->SetUseCompression(true);
          if (mode == kDeflated) pdf->OnCompress = zefa::bench::DeflateHook();
          else pdf->OnCompress = DeflateEachPage;
        }
        rs->SystemSetups = 0;
        rs->DefaultDest = rdFile;
        rs->NativeOutput = false;
        rs->SetRenderer(pdf.get());
        rs->SystemFiler()->StreamMode = smMemory;
        rs->OutputFileName = OutFile();
        rs->OnPrint = [pages](TObject* sender) { PrintStatementPages(*static_cast<TBaseReport*>(sender), pages); };
        rs->Execute();
        double size = 0;
        {
          TBufferedFileStream out(rs->OutputFileName);
          size = static_cast<double>(out.Size()) / (1 << 20);
        }
        std::remove(rs->OutputFileName.c_str());
        return size;
      });
      std::printf("%-34s %8d %8.3f %10.3f %10.1f %10.1f\n", kCase[mode], pages, f.seconds, f.cpu, f.peakMiB,
                  f.outMiB);
    }
  }
  for (const int pages : {1000, 10000}) {
    if (!wanted("snapshot file", pages)) continue;
    const std::string file = "/tmp/zf_bench_snapshot_" + std::to_string(getpid()) + ".zfs";
    InChild(argc, argv, [&file, pages] {
      TFileStream f(file, fmCreate);
      Record(f, pages);
      return 0.0;
    });
    for (const bool fromFile : {false, true}) {
      const Figures f = Median(runs, argc, argv, [&file, fromFile] {
        return ToFile([&](TStream& out) {
          if (fromFile) {
            TBufferedFileStream in(file);
            Convert(in, out, false);
          } else {
            auto in = MakeOwned<TMemoryStream>();
            in->LoadFromFile(file);
            Convert(*in, out, false);
          }
        });
      });
      std::printf("%-34s %8d %8.3f %10.3f %10.1f %10.1f\n",
                  fromFile ? "snapshot file -> PDF" : "same bytes from memory -> PDF", pages, f.seconds, f.cpu,
                  f.peakMiB, f.outMiB);
    }
    std::remove(file.c_str());
  }
  return 0;
}
