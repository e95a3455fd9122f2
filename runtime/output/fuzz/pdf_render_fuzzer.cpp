// The PDF renderer over snapshot files from anywhere, under each of its
// settings (chosen by the input's length, so the corpus stays the
// decoder's): any input ends in a finished document or one of the system's
// errors, within bounded time and memory, and a finished one is a PDF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render_converter.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  zefa::TMemoryStream* in = zefa::Create<zefa::TMemoryStream>();
  in->Write(data, static_cast<int64_t>(size));
  in->SetPosition(0);
  zefa::TPKRenderPDF* pdf = zefa::Create<zefa::TPKRenderPDF>(nullptr);
  pdf->SetUseCompression(size % 2 == 0);
  pdf->SetFontEncoding(static_cast<zefa::TPDFFontEncoding>(size / 2 % 5));
  pdf->SetImageQuality(static_cast<int32_t>(size % 101));
  zefa::TMemoryStream* out = zefa::Create<zefa::TMemoryStream>();
  pdf->SetStream(out);
  zefa::TPKConverter* c = zefa::Create<zefa::TPKConverter>(*in, *pdf);
  bool finished = false;
  try {
    c->Generate(0, 0);
    finished = true;
  } catch (const zefa::Exception&) {
  }
  c->free();
  if (finished && out->Size() > 0) {
    const auto* b = reinterpret_cast<const char*>(out->Memory());
    const int64_t n = out->Size();
    if (n < 12 || std::memcmp(b, "%PDF-", 5) != 0 || !std::strstr(std::string(b + n - 12, 12).c_str(), "%%EOF")) {
      std::fprintf(stderr, "a finished document that is no PDF\n");
      std::abort();
    }
  }
  pdf->free();
  out->free();
  in->free();
  return 0;
}
