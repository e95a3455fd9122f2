// The picture formats on any format text and any value: the first 8 bytes
// are the value's bits (a double, a currency count and a date), the rest the
// format. Every format gives a text in time and memory linear in its length,
// and FormatFloat the same text as its reference through the full expansion.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  if (size < 8) return 0;
  uint64_t bits;
  std::memcpy(&bits, data, 8);
  const std::string format(reinterpret_cast<const char*>(data + 8), size - 8);
  const double v = std::bit_cast<double>(bits);
  if (zefa::FormatFloat(format, v) != zefa::FormatFloatExpanded(format, v))
    zefa::testing::FuzzFail("FormatFloat differs from its reference");
  (void)zefa::FormatCurr(format, static_cast<int64_t>(bits));
  (void)zefa::FormatDateTime(format, v);
  (void)zefa::FormatDateTime(format, static_cast<double>(bits % 3000000) + 0.5);
  (void)zefa::CurrToStr(static_cast<int64_t>(bits));
  (void)zefa::FloatToStr(v);
  return 0;
}
