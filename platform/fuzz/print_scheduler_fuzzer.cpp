// What the print scheduler hands over (a queue's PPD, an IPP answer): any
// bytes are read without a crash or hang, and a PPD that is read gives the
// same facts when read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/print_scheduler.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zefa::platform::QueueInfo once, twice;
  if (zefa::platform::ReadPpdFacts(bytes, once)) {
    if (!zefa::platform::ReadPpdFacts(bytes, twice) || !(once == twice) || !once.ok) {
      std::fprintf(stderr, "PPD facts not stable\n");
      std::abort();
    }
  }
  int status = 0;
  size_t attributes = 0;
  if (zefa::platform::ReadSchedulerAnswer(bytes, status, attributes) && attributes > size) {
    std::fprintf(stderr, "more attributes than bytes\n");
    std::abort();
  }
  return 0;
}
