// 10,000 bar codes drawn through the bar hook (symbols per second): Code 128
// with the set optimiser on mixed texts, EAN-13, full-ASCII Code 39 with a
// check character, and one long Code 128 text to show the encoder stays linear.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/output/barcode/barcode.h"
#include "runtime/output/barcode/barcode_upc.h"

namespace {

constexpr int kSymbols = 10000;

// The seed is fixed, so each run draws the same texts and timings can be compared. Lengths include
// both ends: 8 and 24 give 8 + (0 to 16), while 12 and 12 give 12 every time. The alphabet must
// not be empty and maxLen must not be below minLen, or a remainder would be taken by zero.
std::vector<std::string> Texts(const char* alphabet, int minLen, int maxLen) {
  std::mt19937 rng(3);
  const std::string a(alphabet);
  std::vector<std::string> out;
  for (int i = 0; i < kSymbols; ++i) {
    const int n = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
    std::string s;
    for (int k = 0; k < n; ++k) s += a[rng() % a.size()];
    out.push_back(s);
  }
  return out;
}

// One bar code object draws all the texts, and setup runs once before the first. Summing the bar
// widths in the hook gives the drawing a result that the compiler can't discard.
template <class T>
void Draw(benchmark::State& state, const std::vector<std::string>& texts, void (*setup)(T&)) {
  T* bars = zefa::Create<T>(nullptr);
  setup(*bars);
  double sink = 0;
  bars->OnDrawBar = [&sink](double x1, double, double x2, double) { sink += x2 - x1; };
  for (auto _ : state) {
    for (const std::string& t : texts) {
      bars->SetText(t);
      bars->DrawBars();
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  bars->free();
}

void Code128(benchmark::State& state) {
  // Static, because the library may call this function several times while it looks for an
  // iteration count. The repeated digits make digit runs common, which Code 128 can pack in pairs.
  static const auto texts = Texts("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789012345678901234567890123456789 -/", 8, 24);
  Draw<zefa::TPKBarsCode128>(state, texts, [](zefa::TPKBarsCode128&) {});
}

void EAN13(benchmark::State& state) {
  // EAN-13 has 12 data digits and a check digit; these texts hold only the 12.
  static const auto texts = Texts("0123456789", 12, 12);
  Draw<zefa::TPKBarsEAN>(state, texts, [](zefa::TPKBarsEAN&) {});
}

void Code39Extended(benchmark::State& state) {
  // In full-ASCII Code 39 a lower-case letter takes two symbols, as do +, $ and %, so the bars
  // outnumber what the text length suggests.
  static const auto texts = Texts("abcdefghijklmnopqrstuvwxyzABCDEF0123456789+-$%", 6, 16);
  Draw<zefa::TPKBarsCode39>(state, texts, [](zefa::TPKBarsCode39& b) {
    b.Extended = true;
    b.SetUseChecksum(true);
  });
}

// One 100,000-character text: the three trial encodings are linear in it.
void Code128Long(benchmark::State& state) {
  std::string text;
  // An x at every 13th position cuts the digits into runs of 12, so the text is never one long
  // digit run.
  for (int i = 0; i < 100000; ++i) text += (i % 13 == 0) ? 'x' : static_cast<char>('0' + i % 10);
  zefa::TPKBarsCode128* bars = zefa::Create<zefa::TPKBarsCode128>(nullptr);
  bars->SetText(text);
  int64_t count = 0;
  bars->OnDrawBar = [&count](double, double, double, double) { ++count; };
  for (auto _ : state) bars->DrawBars();
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  bars->free();
}

}  // namespace

BENCHMARK(Code128)->Unit(benchmark::kMillisecond);
BENCHMARK(EAN13)->Unit(benchmark::kMillisecond);
BENCHMARK(Code39Extended)->Unit(benchmark::kMillisecond);
BENCHMARK(Code128Long)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
