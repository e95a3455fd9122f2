// Throughput of the block codec (MB/s of uncompressed data) on 10 MB of
// report-like text and of random bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/model/lzw_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 10 << 20 is 10,485,760 bytes. Both sources deliver exactly this many, which the byte rate in
// Decompress relies on.
constexpr size_t kSize = 10 << 20;

// Built on the first call and kept for the whole run. The fixed seed gives the same text each
// time, so results can be compared between runs.
const Bytes& Text() {
  static const Bytes data = [] {
    static const char* const kWords[] = {"report", "page", "band", "total", "customer", "invoice", "amount",
                                         "the", "of", "and", "data", "field", "group", "header", "footer",
                                         "value", "order", "date", "number", "sales", "product", "price"};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kSize) {
      s += kWords[rng() % std::size(kWords)];
      // The second draw happens only when the first one fails: about 8% of words end a line, 18%
      // are followed by a number and the rest by one space.
      if (rng() % 12 == 0) {
        s += '\n';
      } else if (rng() % 5 == 0) {
        s += ' ';
        s += std::to_string(rng() % 100000);
        s += ' ';
      } else {
        s += ' ';
      }
    }
    // The loop can overshoot by part of the last word and its separator, so the text is cut to the
    // exact size.
    s.resize(kSize);
    return Bytes(s.begin(), s.end());
  }();
  return data;
}

const Bytes& Random() {
  static const Bytes data = [] {
    std::mt19937 rng(2);
    Bytes b(kSize);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return data;
}

// The codec pulls its input through the first callback and pushes its output through the second.
// The reserve leaves room for data that grows when packed, as random bytes can under LZW.
Bytes Pack(const Bytes& in) {
  Bytes out;
  out.reserve(in.size() + in.size() / 2);
  size_t pos = 0;
  zefa::Compress(
      8, 13,
      [&](uint8_t* buf, int32_t count) {
        // pos never passes in.size(), so the unsigned subtraction cannot wrap. The last block is
        // short, and a read after it returns 0.
        const size_t n = std::min(static_cast<size_t>(count), in.size() - pos);
        std::memcpy(buf, in.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
      },
      [&](const uint8_t* buf, int32_t count) { out.insert(out.end(), buf, buf + count); });
  return out;
}

// Appends to out without clearing it, so a caller that reuses the buffer must empty it first. The
// 8, 13 pair is the one Pack passes.
void Unpack(const Bytes& in, Bytes& out) {
  size_t pos = 0;
  zefa::Decompress(
      8, 13,
      [&](uint8_t* buf, int32_t count) {
        const size_t n = std::min(static_cast<size_t>(count), in.size() - pos);
        std::memcpy(buf, in.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
      },
      [&](const uint8_t* buf, int32_t count) { out.insert(out.end(), buf, buf + count); });
}

void Compress(benchmark::State& state, const Bytes& (*source)()) {
  const Bytes& in = source();
  size_t packed = 0;
  for (auto _ : state) {
    Bytes out = Pack(in);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // Packed size over original size: below 1 the data shrank, above 1 it grew.
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in.size());
}

// Packing happens before the loop, so only unpacking is timed. clear() keeps the reserved
// capacity, which spares the loop from reallocating.
void Decompress(benchmark::State& state, const Bytes& (*source)()) {
  const Bytes packed = Pack(source());
  Bytes out;
  out.reserve(kSize);
  for (auto _ : state) {
    out.clear();
    Unpack(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts unpacked bytes, not packed ones, so the rate compares directly with that of Compress.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK_CAPTURE(Compress, text, Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress, random, Random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, text, Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, random, Random)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
