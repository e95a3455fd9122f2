// Stored query layouts (an SQL view's QueryStruct, from project files): any
// text reads into a layout, or fails with the conversion error, in bounded
// time; what it reads writes a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "designer/tools/query_builder/query_builder_model.h"
#include "designer/tools/query_builder/tests/query_builder_fake_engine.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  using namespace zefa::designer;
  testing::FuzzInit();
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto engine = MakeOwned<qbtest::TFakeEngine>(nullptr);
  TOQBLayoutModel model(engine.get());
  try {
    model.LoadLayout(text);
  } catch (const EConvertError&) {
    return 0;
  }
  (void)model.BuildAutoSQL();
  const std::string once = model.SaveLayout();
  model.LoadLayout(once);
  if (model.SaveLayout() != once) testing::FuzzFail("a written layout does not read back the same");
  return 0;
}
