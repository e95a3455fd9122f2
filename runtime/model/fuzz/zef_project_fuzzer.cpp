// The project file reader on arbitrary bytes: the image is loaded over an
// open project, as the designer loads a file. A damaged image must end in a
// clear error and leave the open project as it was; an image that loads is
// written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

namespace {

using namespace zefa;

std::vector<uint8_t> Image(TZefaProjectManager& pm) {
  TMemoryStream* s = Create<TMemoryStream>();
  pm.SaveToStream(*s);
  std::vector<uint8_t> bytes = s->Bytes();
  s->free();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  auto* pm = Create<TZefaProjectManager>(nullptr);
  pm->SetName("ZefaProject");
  pm->NewReport()->SetFullName("Open before the load");
  const std::vector<uint8_t> before = Image(*pm);
  TMemoryStream* stream = Create<TMemoryStream>();
  if (size) stream->WriteBuffer(data, static_cast<int64_t>(size));
  stream->SetPosition(0);
  bool loaded = false;
  try {
    pm->LoadFromStream(*stream);
    loaded = true;
  } catch (const Exception&) {
  }
  if (!loaded && Image(*pm) != before) std::abort();  // a failed load changed the open project
  if (loaded) {
    try {
      Image(*pm);
    } catch (const Exception&) {
    }
  }
  stream->free();
  pm->free();
  return 0;
}
