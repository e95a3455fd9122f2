// The about box's readers of system texts (os-release, a kernel release,
// cpuinfo, meminfo): any bytes give a text or an empty one, never a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer/tools/about/about_box.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line doubles as a kernel release and a machine name.
  const std::string first = text.substr(0, text.find('\n'));
  if (designer::AboutOSText(text, first, first).compare(0, 2, "  ") != 0) std::abort();
  const std::string extra = designer::AboutOSExtraText(first);
  if (!extra.empty() && extra.compare(0, 11, "OS Version ") != 0) std::abort();
  (void)designer::AboutCPUText(static_cast<long>(size % 5) - 1, text, first);
  (void)designer::AboutMemoryText(designer::MemTotalKb(text));
  return 0;
}
