// Settings file reader: any bytes parse without a crash or hang, and what a
// save would write reads back to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings_store.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once = zefa::platform::ReformatSettingsText(text);
  std::string twice = zefa::platform::ReformatSettingsText(once);
  if (once != twice) {
    std::fprintf(stderr, "settings text not stable after one save\n");
    std::abort();
  }
  return 0;
}
