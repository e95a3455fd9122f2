// RTF import: any bytes convert without a crash or hang, and what comes out is
// valid UTF-8 whose code groups all read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/text/rtf_import.h"
#include "runtime/output/text/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::string coded = zefa::RTFToPKTF(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!zefa::IsValidUtf8Text(coded)) {
    std::fprintf(stderr, "imported text is not UTF-8\n");
    std::abort();
  }
  zefa::TPKTFState state;
  std::string run, codes;
  std::size_t pos = 1;
  try {
    while (pos <= coded.size()) {
      zefa::NextPKTFRun(coded, pos, run, codes);
      zefa::ParsePKTF(state, codes);
    }
  } catch (const zefa::EConvertError& e) {
    std::fprintf(stderr, "imported codes do not read back: %s\n", e.what());
    std::abort();
  }
  return 0;
}
