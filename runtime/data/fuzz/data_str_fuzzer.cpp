// Data-text expressions of any text over a small project: a view, parameters
// and nested defaults. Every text gives a result; none may recurse without
// bound or read outside its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/data/data_view.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/project_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  zefa::testing::FuzzInit();
  static TZefaProjectManager* pm = nullptr;
  static TZefaMemoryDataView* view = nullptr;
  if (!pm) {
    pm = Create<TZefaProjectManager>(nullptr);
    view = Create<TZefaMemoryDataView>(pm);
    view->SetName("V");
    view->SetTable({{"A", dtString}, {"B C", dtInteger}}, {{"x", "1"}, {"y", "2"}});
    CreateMemoryFields(view);
    pm->SetParam("P", "v");
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ProcessDataStr(pm, view, text);
  (void)ProcessDataStr(pm, nullptr, text);
  return 0;
}
