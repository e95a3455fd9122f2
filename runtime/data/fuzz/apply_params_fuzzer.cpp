// Parameter substitution of any SQL text with any parameter lines (the input
// up to the first zero byte is the SQL, the rest the lines). It must end,
// and a text without references must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  zefa::testing::FuzzInit();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string sql = input.substr(0, zero);
  auto params = MakeOwned<TStringList>();
  if (zero != std::string::npos) params->SetText(input.substr(zero + 1));
  const std::string out = TILLink::ApplyParams(sql, params.get());
  if (sql.find(':') == std::string::npos && out != sql) zefa::testing::FuzzFail("a text without references changed");
  return 0;
}
