// Parameter substitution of any SQL text with any parameter lines, in each
// dialect (the first byte picks one, whether literals are bound and where
// the kinds of the lines start: line i takes kind (start + i) mod 5, so the
// same values are pasted, quoted, numbers, Booleans and nulls; the input
// after it up to the first zero byte is the SQL, the rest the lines). It
// must end, its output is bounded by the text and the values (one pass:
// every reference is at least two characters and takes one value, escaped
// at most to twice its length plus its quotes), and a text without
// references comes back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  zefa::testing::FuzzInit();
  if (size == 0) return 0;
  const TSqlDialect dialects[] = {TSqlDialect::Standard(), TSqlDialect::Sqlite(),   TSqlDialect::PostgreSql(),
                                  TSqlDialect::PostgreSql(false), TSqlDialect::Firebird(), TSqlDialect::MySql()};
  const TSqlDialect& dialect = dialects[data[0] % std::size(dialects)];
  const TPlaceholder bind = data[0] & 0x80 ? TPlaceholder::Dollar : TPlaceholder::None;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t zero = input.find('\0');
  const std::string sql = input.substr(0, zero);
  auto params = MakeOwned<TStringList>();
  if (zero != std::string::npos) params->SetText(input.substr(zero + 1));
  const int firstKind = (data[0] >> 3) & 0x0F;
  for (int i = 0; i < params->Count(); ++i)
    params->PutObject(i, ParamKindTag(static_cast<TParamKind>((firstKind + i) % 5)));
  const std::vector<TParamValue> values = ParamValues(params.get());
  size_t longest = 0;
  for (const TParamValue& v : values) longest = std::max(longest, v.Value.size());
  TSqlStatement out;
  try {
    out = SubstituteParams(sql, values, dialect, bind);
  } catch (const Exception&) {
    return 0;  // a value refused where it would end its quoted text
  }
  size_t total = out.Text.size();
  for (const std::string& v : out.Values) total += v.size();
  if (total > sql.size() + sql.size() / 2 * (2 * longest + 12)) zefa::testing::FuzzFail("the output outgrew its input");
  if (sql.find(':') == std::string::npos && (out.Text != sql || !out.Values.empty()))
    zefa::testing::FuzzFail("a text without references changed");
  return 0;
}
