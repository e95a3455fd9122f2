// A PDF document of N pages with one 300 x 100 logo and a little text and
// line work on every page, assembled in memory and written out: pages per
// second, and the file size, which must grow in step with the page count
// (compare bytes_per_page of 1000 and 2000 pages).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/pdf_document.h"

namespace {

using namespace zefa;

// A 24-bit BMP file image with a colour gradient (rows bottom-up, padded).
std::vector<uint8_t> LogoBmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(row * h), fileSize = 54 + dataSize;
  std::vector<uint8_t> bmp(fileSize, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bmp[54 + y * row + x * 3];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>(((x / 20 + y / 20) % 2) * 200);
    }
  return bmp;
}

void BM_PagesWithLogo(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  TBitmap logo;
  if (!logo.LoadFromBytes(LogoBmp(300, 100))) {
    state.SkipWithError("logo did not load");
    return;
  }
  int64_t size = 0;
  for (auto _ : state) {
    auto doc = MakeOwned<TPKPDFDocument>();
    std::string name;
    for (int p = 0; p < pages; ++p) {
      if (p > 0) doc->AddPage();
      TStream& out = doc->CurrentPage()->Content->Content;
      doc->AddImage(logo, name);
      PDFPrintLn(out, "q");
      PDFPrintLn(out, "216.0000 0 0 72.0000 36.0000 720.0000 cm");
      PDFPrintLn(out, "/" + name + " Do");
      PDFPrintLn(out, "Q");
      for (int line = 0; line < 40; ++line) {
        PDFPrintLn(out, "BT");
        PDFPrintLn(out, "/F5 0010 Tf");
        PDFPrintLn(out, PDFFloat(69.25) + " " + PDFFloat(700 - line * 14.4) + " Td");
        PDFPrintLn(out, "( Customer " + std::to_string(p * 40 + line) + " invoice total 1,234.56 ) Tj");
        PDFPrintLn(out, "ET");
        PDFPrintLn(out, "72.0000 " + PDFFloat(697 - line * 14.4) + " 468.0000 -0.5000 re f");
      }
    }
    TMemoryStream file;
    doc->WriteTo(file);
    size = file.Size();
    benchmark::DoNotOptimize(file.Memory());
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["bytes_per_page"] = static_cast<double>(size) / pages;
}
BENCHMARK(BM_PagesWithLogo)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
