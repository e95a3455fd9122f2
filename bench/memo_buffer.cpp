// A 200 KB RTF memo as a word processor writes it: importing it into the memo
// buffer alone, and importing and breaking it into lines 6.5 inches wide
// with the real fonts of the render device (measured as a report run does,
// at 600 dpi).
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/format_settings.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/output/devices.h"
#include "runtime/output/text/memo_buffer.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace {

using namespace zefa;

constexpr size_t kSize = 200 << 10;

const char* const kWords[] = {"report", "page",  "band",   "total", "customer", "invoice", "amount",
                              "the",    "of",    "and",    "data",  "field",    "group",   "header",
                              "footer", "value", "order",  "date",  "number",   "sales",   "product"};

// Paragraphs of 40 words with a formatted run now and then: bold, colour,
// another font, typographic quotes and accents.
std::string MemoRtf() {
  std::mt19937 rng(1);
  std::string s =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}{\\f2\\fmodern Courier "
      "New;}}{\\colortbl;\\red0\\green0\\blue0;\\red200\\green0\\blue0;}"
      "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Bench}}\\f0\\fs20\n";
  static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  // The size is tested only between paragraphs, so the memo runs past 204,800 bytes by part of the
  // last paragraph and the closing brace.
  while (s.size() < kSize) {
    // \pard resets the paragraph format; without it an indent would carry over into the paragraphs
    // that follow.
    s += "\\pard";
    s += kAlign[rng() % 4];
    // The trailing space ends the control word; without it "\ql" and "report" would run together
    // as "\qlreport". One paragraph in three is indented by 360 twips (a quarter inch), its first
    // line hanging back by 180.
    s += rng() % 3 == 0 ? "\\li360\\fi-180 " : " ";
    for (int w = 0; w < 40; ++w) {
      // Four of the 16 outcomes put an extra run before the plain word, so a paragraph has 40
      // plain words and about ten runs. The braces confine bold, colour or font to a single word.
      switch (rng() % 16) {
        case 0: s += "{\\b "; s += kWords[rng() % std::size(kWords)]; s += "} "; break;
        case 1: s += "{\\cf2 "; s += kWords[rng() % std::size(kWords)]; s += "} "; break;
        case 2: s += "{\\f1\\fs24 "; s += kWords[rng() % std::size(kWords)]; s += "} "; break;
        // Of the two spaces at the end, the first only terminates \rdblquote and the second is
        // text.
        case 3: s += "\\ldblquote caf\\'e9\\rdblquote  "; break;
        default: break;
      }
      s += kWords[rng() % std::size(kWords)];
      s += ' ';
    }
    s += "\\par\n";
  }
  // Closes the group opened by "{\rtf1" at the start.
  s += "}";
  return s;
}

const std::string& Rtf() {
  static const std::string rtf = MemoRtf();
  return rtf;
}

void BM_ImportRtfMemo(benchmark::State& state) {
  // One memo serves all iterations, so creating and freeing it stays out of the timing.
  TMemoBuf* memo = Create<TMemoBuf>();
  for (auto _ : state) {
    memo->SetRTF(Rtf());
    benchmark::DoNotOptimize(memo->TextLength());
  }
  state.counters["items"] = static_cast<double>(memo->CodeList.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Rtf().size()));
  memo->free();
}
BENCHMARK(BM_ImportRtfMemo)->Unit(benchmark::kMillisecond);

// The timing loop runs inside OnPrint, so the memo is broken into lines while the report is
// executing. The lambda may capture locals by reference because Execute() is called before this
// function returns.
void BM_ImportAndBreakRtfMemo(benchmark::State& state) {
  // Declared before the report is created and destroyed after it is freed, so the report's device
  // pointer stays valid throughout.
  TPKRenderDevice device;
  SimpleCanvasReport* report = Create<SimpleCanvasReport>(nullptr);
  report->SetLocalDevice(&device);
  TMemoBuf* memo = Create<TMemoBuf>();
  memo->BaseReport = report;
  memo->PrintStart = 1;
  // 7.5 - 1 gives the 6.5 inch line width.
  memo->PrintEnd = 7.5;
  int32_t lines = 0;
  report->OnPrint = [&](TObject*) {
    report->LineHeightMethod = lhmFont;
    for (auto _ : state) {
      memo->SetRTF(Rtf());
      // Kept outside the handler so that the count from the last iteration can be reported after
      // Execute().
      lines = memo->LinesLeft();
      benchmark::DoNotOptimize(lines);
    }
  };
  report->Execute();
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Rtf().size()));
  memo->free();
  report->free();
}
BENCHMARK(BM_ImportAndBreakRtfMemo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zefa::bench::Main(argc, argv, zefa::bench::App::Gui, [] {
    FormatSettings() = TFormatSettings::EnglishUS();
  });
}
