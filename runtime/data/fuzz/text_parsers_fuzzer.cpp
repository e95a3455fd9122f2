// The never-raising text conversions of the fields on any text, under both
// a point and a comma decimal separator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/classes/format.h"
#include "runtime/data/data_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  zefa::testing::FuzzInit();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TFormatSettings saved = FormatSettings();
  for (char sep : {'.', ','}) {
    FormatSettings().DecimalSeparator = sep;
    (void)TextToInteger(text);
    (void)TextToInt64(text);
    (void)TextToCurrency(text);
    (void)TextToDateTime(text);
    (void)StrToFloatDef(text, 0);
    double d;
    (void)TryStrToFloat(text, d);
  }
  FormatSettings() = saved;
  return 0;
}
