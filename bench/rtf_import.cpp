// Import of a 200 KB RTF text into coded text (MB/s of RTF): a document laid
// out as a word processor writes it (style table, document info, a group per
// formatted run, escapes for quotes and accents), and one that is mostly
// plain paragraphs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "runtime/classes/streams.h"
#include "runtime/output/text/rtf_import.h"

namespace {

// 204,800 bytes, a minimum rather than an exact size: the builders test it before each paragraph,
// so the last paragraph and the closing brace run past it.
constexpr size_t kSize = 200 << 10;

const char* const kWords[] = {"report", "page",  "band",   "total", "customer", "invoice", "amount",
                              "the",    "of",    "and",    "data",  "field",    "group",   "header",
                              "footer", "value", "order",  "date",  "number",   "sales",   "product"};

// Leaves the outermost group open, so each builder must append the final brace. The empty first
// entry of the colour table is index 0, which makes \cf3 red; \deff3 selects Liberation Serif.
std::string Header() {
  return "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
         "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
         "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New "
         "Roman};}{\\f5\\fnil\\fprq0\\fcharset0 Courier New;}}\n"
         "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\n"
         "{\\stylesheet{\\s0\\snext0\\rtlch\\af6\\afs24\\alang1081 \\ltrch\\lang1033\\langfe2052\\hich\\af3\\loch"
         "\\nowidctlpar\\hyphpar0\\ltrpar\\cf0\\f3\\fs24\\lang1033\\dbch\\af6\\langfe2052 Normal;}}"
         "{\\*\\generator Bench}{\\info{\\title Sample}{\\creatim\\yr0\\mo0\\dy0\\hr0\\min0}}\\deftab709\n";
}

std::string WordProcessorRtf() {
  // The fixed seed gives the same text on every run, which keeps results comparable. Adding,
  // removing or reordering rng calls changes the text.
  std::mt19937 rng(1);
  std::string s = Header();
  static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  while (s.size() < kSize) {
    s += "\\pard\\plain \\s16\\loch\\sl276\\slmult1\\sb0\\sa140";
    s += kAlign[rng() % 4];
    s += "\\ltrpar{\\loch\n";
    for (int w = 0; w < 40; ++w) {
      // Values 0 to 3 start a new run, 4 inserts the quoted word, and the other 11 of 16 add
      // nothing before the word.
      const unsigned r = rng() % 16;
      if (r == 0) {
        // Closing the current run before opening the next keeps exactly one run group open inside
        // the paragraph, so the single brace after the loop balances it.
        s += "}{\\loch\\b\\loch\n";
      } else if (r == 1) {
        s += "}{\\loch\\cf3\\loch\n";
      } else if (r == 2) {
        s += "}{\\hich\\af5\\loch\\f5\\loch\n";
      } else if (r == 3) {
        s += "}{\\loch\n";
      } else if (r == 4) {
        s += "\\u8220\\'93caf\\u233\\'e9\\u8221\\'94 ";
      }
      s += kWords[rng() % std::size(kWords)];
      s += ' ';
    }
    s += "}\n\\par ";
  }
  s += "}";
  return s;
}

std::string PlainRtf() {
  std::mt19937 rng(2);
  std::string s = Header();
  while (s.size() < kSize) {
    for (int w = 0; w < 60; ++w) {
      s += kWords[rng() % std::size(kWords)];
      s += ' ';
    }
    s += "\\par\n";
  }
  s += "}";
  return s;
}

void Run(benchmark::State& state, const std::string& rtf) {
  for (auto _ : state) {
    // A fresh stream for each pass keeps output from piling up across iterations.
    zefa::TMemoryStream out;
    zefa::RTFToPKTF(rtf.data(), rtf.size(), out);
    benchmark::DoNotOptimize(out.Memory());
  }
  // Counts the RTF read, not the coded text written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtf.size()));
}

void BM_ImportWordProcessorRtf(benchmark::State& state) {
  // Static, so the text is built once, before the timed loop, even when the library calls this
  // function again with a larger iteration count.
  static const std::string rtf = WordProcessorRtf();
  Run(state, rtf);
}
BENCHMARK(BM_ImportWordProcessorRtf)->Unit(benchmark::kMillisecond);

void BM_ImportPlainRtf(benchmark::State& state) {
  static const std::string rtf = PlainRtf();
  Run(state, rtf);
}
BENCHMARK(BM_ImportPlainRtf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
