// Stored shortcut values from the settings file: any text reads as two
// strokes whose stored form reads back the same, and its key text and the
// table's matching never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "designer/inspector/shortcuts.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TShortCut first = 0, second = 0;
  ParseStoredShortCut(text, first, second);
  if (first == 0 && second != 0) std::abort();

  TZefaShortCutTable table;
  TZefaShortCut& e = table.Add(std::make_unique<TZefaShortCut>("", "Fuzz", [] {}, 0));
  e.First = first;
  e.Second = second;
  TShortCut again1 = 1, again2 = 1;
  ParseStoredShortCut(e.StoredText(), again1, again2);
  if (again1 != first || again2 != second) std::abort();
  (void)e.GetText();
  for (size_t i = 0; i + 1 < size; i += 2) table.MatchShortCut(static_cast<TShortCut>(data[i] | (data[i + 1] << 8)));
  return 0;
}
