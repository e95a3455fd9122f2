// Page lists typed by the user or stored with a report: every input either
// selects pages or raises the conversion error, nothing else.
#include <cstdint>
#include <string>

#include "runtime/classes/exceptions.h"
#include "testing/fuzz_support.h"
#include "runtime/output/testing/simple_canvas_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  static zefa::SimpleCanvasReport* report = zefa::Create<zefa::SimpleCanvasReport>(nullptr);
  report->PageList.assign(reinterpret_cast<const char*>(data), size);
  for (int32_t page : {1, 2, 7, 9999, 0, -1, 2147483647}) {
    try {
      report->PagesSelected(page);
    } catch (const zefa::EConvertError&) {
    }
  }
  return 0;
}
