// Expressions whose values Free Pascal computed (oracle/expressions.txt,
// written by oracle/generate_expressions.py): integer wrap-around, div and
// mod, shifts, extended and currency arithmetic and mixed kinds must give
// the same bytes here, folded or computed at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace zefa {
namespace {

using testing::CompilerTest;

// One tab-separated row: Kind picks the type of the result variable, Expression is pasted into the
// source as it stands, and Hex holds the expected bytes in memory order.
struct TOracleRow {
  std::string Kind, Expression, Hex;
};

std::vector<TOracleRow> ReadRows() {
  // A file that cannot be opened yields no rows and no error here; the row count asserted in the
  // test catches it.
  std::ifstream in(std::string(ZF_SCRIPT_TESTS) + "/oracle/expressions.txt");
  std::vector<TOracleRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    TOracleRow r;
    std::getline(s, r.Kind, '\t');
    std::getline(s, r.Expression, '\t');
    std::getline(s, r.Hex, '\t');
    rows.push_back(r);
  }
  return rows;
}

// Two uppercase digits per byte in memory order, so a little-endian 32-bit 1 reads 01000000.
std::string Hex(const uint8_t* P, int N) {
  std::string s;
  char b[3];
  for (int i = 0; i < N; ++i) {
    std::snprintf(b, sizeof b, "%02X", P[i]);
    s += b;
  }
  return s;
}

TEST_F(CompilerTest, ValuesMatchFreePascal) {
  const std::vector<TOracleRow> rows = ReadRows();
  // Without this count an absent or shortened table would let the loop pass with little or nothing
  // compared.
  ASSERT_EQ(rows.size(), 800u);
  int mismatches = 0;
  for (const TOracleRow& r : rows) {
    const std::string type = r.Kind == "int" ? "integer" : r.Kind == "ext" ? "extended" : "currency";
    const std::string source =
        "module T;\ndefinition\nimplementation\nvar I1, I2, I3, I4: integer; E1, E2, E3: extended;\n"
        "C1, C2, C3: currency; R: " + type + ";\nfunction MAIN;\nbegin\n"
        "I1 := 7; I2 := -13; I3 := 2147483000; I4 := 3; E1 := 2.5; E2 := -0.375; E3 := 1000.125;\n"
        "C1 := $1.5; C2 := -$2.0625; C3 := $12345.6789;\nR := " + r.Expression + ";\nend MAIN;\nend T;\n";
    std::string got;
    try {
      TOwned<TZCPUModule> m = Compile(source);
      m->Execute(m->StartPos);
      auto* v = dynamic_cast<TVarID*>(m->ModuleScope()->IDs.Find("R"));
      got = Hex(m->DataArea().data() + v->Address.Offset, v->Type->GetSize());
    } catch (const Exception& e) {
      // The message takes the place of the bytes, so a row that fails to compile or run is listed
      // as a mismatch and the remaining rows still run.
      got = e.Message();
    }
    // The counter moves only on a difference, and only the first ten are printed: with 25
    // mismatches, ten are listed and the final check reports 25.
    if (got != r.Hex && ++mismatches <= 10) ADD_FAILURE() << r.Kind << " " << r.Expression << ": " << got << " vs " << r.Hex;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace zefa
