// Snapshot files from anywhere, converted into a renderer that draws nothing
// (every page, then single pages near both ends and beyond them) and into a
// PDF document in memory. Any input ends in events or in one of the
// converter's errors, within bounded time and memory. The corpus is the
// decoder's.
#include <cstdint>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render.h"
#include "runtime/output/render/render_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  zefa::TMemoryStream* m = zefa::Create<zefa::TMemoryStream>();
  m->Write(data, static_cast<int64_t>(size));
  zefa::TPKRender* render = zefa::Create<zefa::TPKRender>(nullptr);
  for (int32_t page : {0, 1, 2, 65535}) {
    zefa::TPKConverter* c = zefa::Create<zefa::TPKConverter>(*m, *render);
    try {
      c->Generate(page, page == 2 ? 7 : 0);
    } catch (const zefa::Exception&) {
    }
    c->free();
  }
  render->free();

  zefa::TPKRenderPDF* pdf = zefa::Create<zefa::TPKRenderPDF>(nullptr);
  zefa::TMemoryStream* out = zefa::Create<zefa::TMemoryStream>();
  pdf->SetStream(out);
  zefa::TPKConverter* c = zefa::Create<zefa::TPKConverter>(*m, *pdf);
  try {
    c->Generate(0, 0);
  } catch (const zefa::Exception&) {
  }
  c->free();
  pdf->free();
  out->free();
  m->free();
  return 0;
}
