// DOUBLE statements and IFs on doubles as the held-value passes fuse them
// (a widening, its operation and the narrowing of the result as one step;
// a widening and the IF that tests it as one step), against the plain
// instructions: the widened value on either side of the operation, the
// other operand from memory, from a kept register or the widened value
// itself, and each step of the fused ones failing part way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
// (Named: the unity build puts the other double tests beside these.)
namespace held_double_statements {

using namespace zefa::fused_testing;

// Mixed: every operation with the widened double left and right, the
// kept extended X and the double itself as the other operand, and IFs on
// a double either side of a constant and against X, in a body with IFs.
// Quot: a quotient of doubles whose divisor reaches zero part way (the
// widened dividend stored where the quotient stops), as in Straight, a
// body of one run that the passes make unfused (where X reaches zero
// too). Grow: a product past the double range part way (the narrowing
// stops the passes).
const char* const kDoubleStatementsSource =
    "module HELDDBL2;\ndefinition\nvar N, R: integer; A, B, C: double; X: extended;\nimplementation\n"
    "function Mixed;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 0.25; A := A + 1; B := 3 - B; C := C * C; A := A * X; B := X / B;\n"
    "  C := 0.75 - C; A := A / X; if A > 100 then R := R + 1; end if;\n"
    "  if 50 < B then R := R + 2; elseif A < X then R := R + 4; end if;\n"
    "end for; end Mixed;\n"
    "function Quot;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A - 1; C := C / A; if C > 1 then R := R + 1; end if; end for; end Quot;\n"
    "function Grow;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A * B; if A >= 1 then R := R + 1; end if; end for; end Grow;\n"
    "function Straight;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A * B; C := C - 1; B := B / C; X := X - 1; A := A / X; end for; end Straight;\n"
    "end HELDDBL2;\n";

using TStart = ScriptFusedModule::TDoubleStart;

struct ScriptDoubleStatements : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kDoubleStatementsSource);
  }
  // Runs Function with N at Count from Start; the x87 stack is empty after.
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunDoubles(Function, Count, Start, Fused);
  }
};

TEST_F(ScriptDoubleStatements, GiveThePlainValuesAndErrors) {
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 3);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Mixed", 400, {1, 0.5, 0.999, 1}, ""},
      {"Mixed", 400, {-0.0, -0.0, -0.0, -0.0L}, nullptr},
      {"Mixed", 300, {45000.5, 7, 1e-160, 3.5}, ""},
      {"Mixed", 50, {kDoubleNaN, 1, 1, 1}, "Invalid floating point operation"},
      {"Mixed", 50, {1, 1, kDoubleInf, 1}, nullptr},
      // C * C past the double range and into the denormals.
      {"Mixed", 50, {1, 1, 1e200, 1}, "Floating point overflow"},
      {"Mixed", 50, {1, 1, 1e-200, 1}, ""},
      // X reaches zero part way: A / X is 0 / 0 there.
      {"Mixed", 50, {1, 0.5, 0.5, -1}, "Invalid floating point operation"},
      {"Quot", 100, {40, 0, 3}, "Floating point division by zero"},
      {"Quot", 100, {40, 0, 0}, "Invalid floating point operation"},
      {"Quot", 100, {40.5, 0, -0.0}, ""},
      {"Grow", 200, {1e-300, 0.7}, ""},
      {"Grow", 200, {-4e-320, 0.9}, ""},
      {"Grow", 200, {1, 1e10}, "Floating point overflow"},
      {"Grow", 200, {kDoubleMax, -1}, ""},
      {"Grow", 100, {kDoubleNaN, 2}, "Invalid floating point operation"},
      {"Straight", 300, {1, -1.5, 0.25}, ""},
      {"Straight", 300, {1e-300, 1e300, 40.5}, "Floating point overflow"},
      {"Straight", 200, {1e300, 1e10, 0.25}, "Floating point overflow"},
      {"Straight", 100, {1, 1, 40}, "Floating point division by zero"},
      {"Straight", 100, {1, 1, 40, 30}, "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " + std::to_string(c.Start.A) +
                             ", " + std::to_string(c.Start.C);
    SameEnd([&](bool F) { return Run(c.Function, c.N, c.Start, F); }, what, c.Error);
  }
}

TEST_F(ScriptDoubleStatements, StopWhereThePlainRunStops) {
  const TStart mixed{1, 0.5, 0.999, 1}, quot{40, 0, 3}, grow{1, 1e10};
  ExpectStopsAtEachLimit([&](bool F) { return Run("Mixed", 1500, mixed, F); }, StepLimits(160, {1024, 2048}, 4),
                         "Mixed");
  ExpectStopsOnRequest([&](bool F) { return Run("Mixed", 1500, mixed, F); });
  // Every limit up to the operation and the narrowing that fail part way.
  ExpectStopsAtEachLimit([&](bool F) { return Run("Quot", 100, quot, F); }, StepLimits(117), "Quot");
  ExpectStopsAtEachLimit([&](bool F) { return Run("Grow", 200, grow, F); }, StepLimits(60), "Grow");
  ExpectStopsAtEachLimit([&](bool F) { return Run("Straight", 100, {1, 1, 40}, F); }, StepLimits(78), "Straight");
  ExpectStopsOnRequest([&](bool F) { return Run("Straight", 1500, {1, -1.5, 0.25}, F); });
}

TEST_F(ScriptDoubleStatements, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Mixed", "Quot", "Straight"}) CheckDamagedCopiesWithN(20261217, 300, f, 16, At(f), 10);
}

}  // namespace held_double_statements
}  // namespace zefa
