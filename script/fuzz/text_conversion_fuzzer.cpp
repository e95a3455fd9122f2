// The text conversions of the general script functions on arbitrary text,
// with the separators of "." and of a comma locale: every input converts or
// raises the conversion error, and a converted integer or currency value
// reads back from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "script/cpu_module.h"
#include "script/native_support.h"
#include "script/runner.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace zefa;
  testing::FuzzInit();
  static TOwned<TZCPUModule> module = MakeOwned<TZCPUModule>();
  TZCPURunner runner(module.get());
  TNativeCall call{runner, nullptr, 0};
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  TRestoreOnExit<TFormatSettings> keep(FormatSettings());
  for (char sep : {'.', ','}) {
    FormatSettings() = TFormatSettings::EnglishUS();
    if (sep == ',') {
      FormatSettings().DecimalSeparator = ',';
      FormatSettings().ThousandSeparator = '.';
      FormatSettings().DateSeparator = '.';
      FormatSettings().ShortDateFormat = "dd.MM.yyyy";
    }
    try {
      const int32_t v = SysSTRTOINT(call, text);
      if (SysSTRTOINT(call, SysINTTOSTR(call, v)) != v) std::abort();
    } catch (const EConvertError&) {
    }
    try {
      SysSTRTOFLOAT(call, text);
    } catch (const EConvertError&) {
    }
    try {
      const int64_t c = SysSTRTOCURR(call, text);
      if (SysSTRTOCURR(call, SysCURRTOSTR(call, c)) != c) std::abort();
    } catch (const EConvertError&) {
    }
    for (auto parse : {SysSTRTODATETIME, SysSTRTODATE, SysSTRTOTIME}) {
      try {
        parse(call, text);
      } catch (const EConvertError&) {
      }
    }
  }
  return 0;
}
