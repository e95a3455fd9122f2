// Integer statements in FOR bodies with IFs that the held-value passes
// make (an integer operation with the ASSIGN of its result as one step,
// with the end of its run after it), against the plain instructions: each
// operation, results that wrap past the integer range, a quotient by zero
// part way, the run ending in a JUMP, in the ENDFOR's pass or going on,
// loops counting up and down, stopped by the step limit and on request.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace held_int_statements {

using namespace zefa::fused_testing;

// Arms: a sum in the THEN (which ends in a JUMP over the ELSE) and a
// difference in the ELSE (which ends in the ENDFOR's pass). Ops: a product
// and a quotient by K, a remainder by T, each followed by another statement.
// Down: a loop counting down whose THEN goes on to the statement after the
// IF, a sum of the counter itself. Count: an IF on a double with no ELSE
// that ends the body; Tails: such an IF on integers after another IF.
const char* const kHeldIntsSource =
    "module HELDINT;\ndefinition\nvar N, K, T, U: integer; D: double; X: extended;\nimplementation\n"
    "function Arms;\nvar I: integer;\n"
    "begin for I := 1 to N do D := D + 1; if D > 100 then T := T + K; else T := T - K; end if; end for; end Arms;\n"
    "function Ops;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 0.5;\n"
    "  if X > 3 then T := T * K; U := U div K; else U := U mod T; T := T - 1; end if; end for; end Ops;\n"
    "function Down;\nvar I: integer;\n"
    "begin for I := N downto 1 do D := D - 0.5; if D < 40 then T := T + I; end if; U := U + K; end for; end Down;\n"
    "function Count;\nvar I: integer;\n"
    "begin for I := 1 to N do D := D + 1; if D > 100 then T := T + K; end if; end for; end Count;\n"
    "function Tails;\nvar I: integer;\n"
    "begin for I := 1 to N do D := D + 0.5; if D > 20 then T := T + K; end if;\n"
    "  if T > U then U := U * 2 + 1; end if; end for; end Tails;\n"
    "end HELDINT;\n";

struct TStart {
  int32_t K = 1, T = 0, U = 0;
  double D = 0;
  long double X = 0;
};

struct ScriptHeldInts : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldIntsSource);
  }
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      p.SetInt(VarAt("K"), Start.K);
      p.SetInt(VarAt("T"), Start.T);
      p.SetInt(VarAt("U"), Start.U);
      SetDouble(p, "D", Start.D);
      p.SetExt(VarAt("X"), Start.X);
    });
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TStart& Start) const {
    return [=, this](bool F) { return Run(Function, Count, Start, F); };
  }
};

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST_F(ScriptHeldInts, GiveThePlainValuesAndErrors) {
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 5);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      // Both arms, and sums and differences past the integer range.
      {"Arms", 300, {7, 0, 0, 0}, ""},
      {"Arms", 300, {kMax / 100, 0, 0, 0}, ""},
      {"Arms", 300, {-kMax, kMin, 0, 150}, ""},
      // Products that wrap, quotients and remainders of either sign, the
      // least integer by -1.
      {"Ops", 300, {3, 10, kMax, 0, 0}, ""},
      {"Ops", 300, {-7, -5, kMin, 0, -20}, ""},
      {"Ops", 300, {-1, kMin, kMin, 0, 0}, ""},
      {"Ops", 300, {-1, 1, kMin, 0, 10}, ""},
      // A quotient by zero in the THEN part way (in the seventh pass), a
      // remainder by zero in the ELSE (in the third, T come to zero), in
      // the first pass.
      {"Ops", 300, {0, 100, 9, 0, 0}, "Division by zero"},
      {"Ops", 300, {3, 2, 9, 0, 0}, "Division by zero"},
      {"Ops", 300, {3, 0, 9, 0, 0}, "Division by zero"},
      {"Down", 300, {5, 0, 0, 100}, ""},
      {"Down", 300, {kMax / 200, kMax - 50, kMin + 2, 200}, ""},
      {"Down", 17, {1, 0, 0, 0}, ""},
      {"Count", 300, {3, 0, 0, 0}, ""},
      {"Count", 300, {kMax / 150, 5, 0, 0}, ""},
      {"Tails", 300, {25, 0, 7, 0}, ""},
      {"Tails", 300, {-1, 0, kMin, 30}, ""},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " K " + std::to_string(c.Start.K) +
                             " X " + std::to_string(static_cast<double>(c.Start.X));
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldInts, StopWhereThePlainRunStops) {
  const std::vector<int64_t> limits = StepLimits(120, {1024, 2048, 3072}, 8);
  ExpectStopsAtEachLimit(RunOf("Arms", 3000, {7, 0, 0, 0}), limits, "Arms");
  ExpectStopsAtEachLimit(RunOf("Ops", 3000, {3, 10, kMax, 0, 0}), limits, "Ops");
  ExpectStopsAtEachLimit(RunOf("Down", 3000, {5, 0, 0, 1000}), limits, "Down");
  ExpectStopsAtEachLimit(RunOf("Count", 3000, {3, 0, 0, 0}), limits, "Count");
  ExpectStopsAtEachLimit(RunOf("Tails", 3000, {25, 0, 7, 0}), limits, "Tails");
  ExpectStopsOnRequest(RunOf("Arms", 3000, {7, 0, 0, 0}));
  ExpectStopsOnRequest(RunOf("Tails", 3000, {25, 0, 7, 0}));
  ExpectStopsOnRequest(RunOf("Down", 3000, {5, 0, 0, 1000}));
  // Up to the quotient by zero part way.
  ExpectStopsAtEachLimit(RunOf("Ops", 300, {0, 100, 9, 0, 0}), StepLimits(18), "Ops by zero");
}

TEST_F(ScriptHeldInts, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Arms", "Ops", "Down", "Tails"}) CheckDamagedCopiesWithN(20261219, 300, f, 16, At(f), 10);
}

}  // namespace held_int_statements
}  // namespace zefa
