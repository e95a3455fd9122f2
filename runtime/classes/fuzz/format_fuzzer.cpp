// Format texts come from language files: any text, with any arguments, must
// format or raise EConvertError, never read or write out of bounds.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  if (size == 0) return 0;
  // The first byte picks the arguments, the rest is the format text.
  const uint8_t pick = data[0];
  const std::string fmt(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<zefa::TVarRec> args;
  const zefa::TVarRec pool[] = {zefa::TVarRec("text"), zefa::TVarRec(-42), zefa::TVarRec(1.5e300),
                                zefa::TVarRec(std::nan("")), zefa::TVarRec('c'), zefa::TVarRec(INT64_MIN),
                                zefa::TVarRec("\xC3\xA4\xFB"), zefa::TVarRec(static_cast<const void*>(data))};
  for (int i = 0; i < (pick & 7); ++i) args.push_back(pool[((pick >> 3) + i) & 7]);
  zefa::TFormatSettings settings = zefa::TFormatSettings::EnglishUS();
  if (pick & 0x80) settings.DecimalSeparator = ',';
  try {
    (void)zefa::Format(fmt, args, settings);
  } catch (const zefa::EConvertError&) {
  }
  double v;
  (void)zefa::TryStrToFloat(fmt, v, settings);
  int32_t i;
  (void)zefa::TryStrToInt(fmt, i);
  return 0;
}
