// The translation table: a lookup in a 20,000-entry base (aim: under 1 us)
// and loading both files of that size (aim: under 50 ms together).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "designer/core/translation_table.h"

namespace {

using namespace zefa::designer;

// Times the designer's translation table on generated files. One list of entries feeds both a base
// file and a language file, which are compressed and written to a temporary folder the first time
// a benchmark asks for it. The benchmarks then load the files by path, and the lookup loads both
// itself, so neither benchmark needs the other to have run.
constexpr int kEntries = 20000;

const std::vector<TLanguageEntry>& Entries() {
  static const std::vector<TLanguageEntry> entries = [] {
    std::vector<TLanguageEntry> e;
    // The fixed seed gives the same list on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < kEntries; ++i) {
      // The running number at the end keeps sources distinct even where two random numbers match.
      std::string source = "Message " + std::to_string(rng() % 1000000) + " of the designer number " + std::to_string(i);
      e.push_back({source, "Nachricht " + std::to_string(i)});
    }
    return e;
  }();
  return entries;
}

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto dir = std::filesystem::temp_directory_path() / "zefa_bench_language";
    std::filesystem::create_directories(dir);
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
      // The stream is a temporary closed at the end of the statement, so the file is complete
      // before a loader opens it.
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    TTransHeader header;
    header.LanguageName = "Deutsch";
    put("BASE.ZLF", CompressLanguageImage(WriteBaseFile(Entries(), true)));
    put("bench.zlf", CompressLanguageImage(WriteLanguageFile(Entries(), header, true)));
    return dir;
  }();
  return folder;
}

void BM_LoadBothFiles(benchmark::State& state) {
  const std::string base = (Folder() / "BASE.ZLF").string(), language = (Folder() / "bench.zlf").string();
  for (auto _ : state) {
    LoadBaseFile(base);
    LoadLanguageFile(language);
  }
}
BENCHMARK(BM_LoadBothFiles)->Unit(benchmark::kMillisecond);

void BM_TransLookup(benchmark::State& state) {
  LoadBaseFile((Folder() / "BASE.ZLF").string());
  LoadLanguageFile((Folder() / "bench.zlf").string());
  std::mt19937 rng(3);
  size_t i = 0;
  std::vector<std::string> keys;
  for (int k = 0; k < 1024; ++k) keys.push_back(Entries()[rng() % kEntries].Source);
  // 1024 is a power of two, so the mask wraps the index: after 1023 comes 0.
  for (auto _ : state) benchmark::DoNotOptimize(TransLookup(keys[i++ & 1023]));
}
BENCHMARK(BM_TransLookup);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
