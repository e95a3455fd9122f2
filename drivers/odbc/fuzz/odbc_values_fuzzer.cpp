// The readers of result-set texts, on any text: none may read past it or
// overflow, a date is finite, and a whole number reads the same as an
// integer and in ten-thousandths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/odbc/odbc_values.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::string s(reinterpret_cast<const char*>(data), size);
  int64_t whole = 0, fixed = 0;
  double days = 0;
  const bool isWhole = zefa::ParseInt64(s, whole);
  const bool isFixed = zefa::ParseFixed(s, fixed);
  if (isWhole && isFixed && fixed != whole * 10000) zefa::testing::FuzzFail("a whole number reads differently");
  for (bool timeOnly : {false, true})
    if (zefa::ParseDateTime(s, timeOnly, days) && !std::isfinite(days)) zefa::testing::FuzzFail("an endless date");
  return 0;
}
