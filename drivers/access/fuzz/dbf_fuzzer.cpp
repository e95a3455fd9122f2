// DBF tables (with a memo file cut from the same bytes) from any bytes: a
// clear error or every record read, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "drivers/access/dbf_reader.h"
#include "drivers/access/row_data_set.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::string s(reinterpret_cast<const char*>(data), size);
  // The last quarter doubles as the memo file.
  const std::string memo = s.substr(s.size() - s.size() / 4);
  try {
    zefa::TDbfReader r(std::make_unique<std::istringstream>(s), std::make_unique<std::istringstream>(memo), "fuzz");
    const uint32_t n = std::min<uint32_t>(r.RecordCount(), 1000);
    for (uint32_t i = 0; i < n; ++i) {
      r.ReadRecord(i);
      for (size_t f = 0; f < r.Fields().size(); ++f) r.Value(f);
    }
  } catch (const zefa::EAccessError&) {
  }
  return 0;
}
