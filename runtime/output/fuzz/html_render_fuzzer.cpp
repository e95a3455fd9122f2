// Snapshot files from anywhere, rendered as web pages: every page into memory
// (server mode, so colour boxes write no files), then through the page loop
// into a scratch folder. Any input ends in pages or in an error, within
// bounded time, memory and number of files. The corpus is the decoder's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/render_converter.h"

namespace {

// Never destroyed, so that the exit handler still finds it.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path* dir = [] {
    auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("zf_html_fuzz_" + std::to_string(std::random_device{}())));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return d;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  zefa::TMemoryStream* m = zefa::Create<zefa::TMemoryStream>();
  m->Write(data, static_cast<int64_t>(size));
  zefa::TMemoryStream* out = zefa::Create<zefa::TMemoryStream>();
  zefa::TPKRenderHTML* html = zefa::Create<zefa::TPKRenderHTML>(nullptr);
  html->SetServerMode(true);
  html->SetCacheDir(Scratch().string());
  html->SetStream(out);
  m->SetPosition(0);
  zefa::TPKConverter* c = zefa::Create<zefa::TPKConverter>(*m, *html);
  try {
    c->Generate(0, 0);
  } catch (const zefa::Exception&) {
  }
  c->free();
  html->SetStream(nullptr);
  try {
    html->PrintRender(*m, (Scratch() / "page.html").string());
  } catch (const zefa::Exception&) {
  }
  html->free();
  out->free();
  m->free();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Scratch(), ec)) std::filesystem::remove(e.path(), ec);
  return 0;
}
