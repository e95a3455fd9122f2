// Connection strings, data link files and option lists from any bytes: a
// clear error or a result, and a parsed string written back reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/access/connection_string.h"
#include "drivers/access/row_data_set.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::string s(reinterpret_cast<const char*>(data), size);
  try {
    const zefa::TConnectionString cs = zefa::TConnectionString::Parse(s);
    const zefa::TConnectionString again = zefa::TConnectionString::Parse(cs.Text());
    if (again.Items() != cs.Items()) zefa::testing::FuzzFail("a connection string does not read back");
  } catch (const zefa::EAccessError&) {
  }
  try {
    zefa::DataLinkText(s, "fuzz.udl");
  } catch (const zefa::EAccessError&) {
  }
  zefa::OptionValue(s, "ServerTypes");
  return 0;
}
