// A DOUBLE function's result taken by the caller's operation and narrowed
// into its variable as one step, against the plain instructions: each
// operation with the result on either side, the other operand a module
// variable, a local, an EXTENDED variable or a constant, with values that
// leave the double range, NaN, quotients by zero, -0 and denormals.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
// (Named: the unity build puts the other double tests beside these.)
namespace double_results {

using namespace zefa::fused_testing;

// Each function takes results of Span on both sides of one operation.
const char* const kDoubleResultsSource =
    "module DBLRES;\ndefinition\nvar N, R: integer; A, B, S: double; E: extended;\nimplementation\n"
    "function Span(P, Q: double): double;\nbegin result := Q - P; end Span;\n"
    "function Adds;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 1; S := S + Span(B, A); S := Span(A, B) + E; end for; end Adds;\n"
    "function Subs;\nvar I: integer; L: double;\n"
    "begin L := S; for I := 1 to N do A := A + 0.5; L := L - Span(B, A); S := Span(L, A) - 0.25; end for;\n"
    "  B := L; end Subs;\n"
    "function Muls;\nvar I: integer; L: double;\n"
    "begin L := A; for I := 1 to N do S := 1.5 * Span(B, A); S := Span(S, B) * L; A := A + 1; end for; end Muls;\n"
    "function Divs;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 1; S := E / Span(B, A); S := Span(S, A) / B; end for; end Divs;\n"
    "end DBLRES;\n";

struct TStart {
  double A = 0, B = 0, S = 0;
  long double E = 0;
};

struct ScriptDoubleResults : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kDoubleResultsSource);
  }
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      SetDouble(p, "A", Start.A);
      SetDouble(p, "B", Start.B);
      SetDouble(p, "S", Start.S);
      StoreExtended(p.At(VarAt("E")), Start.E);
    });
  }
};

TEST_F(ScriptDoubleResults, MadeAsOneStepOnEitherSide) {
  // Two statements in each of the four functions.
  int steps = 0;
  for (const TFusedOp& f : module->Translation()->Ops) steps += f.Handler == fhResultDblOp;
  EXPECT_EQ(steps, 8);
}

TEST_F(ScriptDoubleResults, GiveThePlainValuesAndErrors) {
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Adds", 300, {1, 0.5, 0, 2.25L}, ""},
      {"Adds", 300, {-0.0, -0.0, -0.0, -0.0L}, ""},
      {"Adds", 300, {4e-320, 1e-310, 5e-324, 1e-4940L}, ""},
      {"Adds", 50, {kDoubleNaN, 0, 0, 0}, "Invalid floating point operation"},
      // Past the double range in the extended operand: the narrowing fails.
      {"Adds", 50, {1, 0, 0, 1e4000L}, "Floating point overflow"},
      {"Adds", 50, {1, 0, kDoubleMax, 0}, ""},
      {"Subs", 300, {3, 1, 7, 0}, ""},
      {"Subs", 300, {-kDoubleMax, kDoubleMax, 0, 0}, "Floating point overflow"},
      {"Subs", 300, {1e-315, -1e-315, -0.0, 0}, ""},
      {"Muls", 300, {2, 0.75, 1, 0}, ""},
      {"Muls", 300, {1e200, -1e150, 1, 0}, "Floating point overflow"},
      {"Muls", 300, {kDoubleNaN, 1, 1, 0}, "Invalid floating point operation"},
      {"Divs", 300, {1, 0.5, 0, 3.5L}, ""},
      // A passes B part way: a quotient by zero.
      {"Divs", 300, {-20, 0.5, 0, 3.5L}, nullptr},
      {"Divs", 300, {1, 0, 0, 3.5L}, nullptr},
      {"Divs", 300, {1, 1e-300, 0, 1e300L}, nullptr},
      {"Divs", 300, {-0.0, -1, 0, -0.0L}, nullptr},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " + std::to_string(c.Start.A) +
                             ", " + std::to_string(c.Start.B) + ", " + std::to_string(c.Start.S);
    SameEnd([&](bool F) { return Run(c.Function, c.N, c.Start, F); }, what, c.Error);
  }
}

TEST_F(ScriptDoubleResults, StopWhereThePlainRunStops) {
  for (const char* f : {"Adds", "Subs", "Muls", "Divs"}) {
    const TStart start{1, 0.5, 0, 2.25L};
    ExpectStopsAtEachLimit([&](bool F) { return Run(f, 1500, start, F); }, StepLimits(120, {1024, 2048}, 4), f);
    ExpectStopsOnRequest([&](bool F) { return Run(f, 1500, start, F); });
  }
}

TEST_F(ScriptDoubleResults, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Adds", "Subs", "Muls", "Divs"}) CheckDamagedCopiesWithN(20261216, 300, f, 16, At(f), 10);
}

}  // namespace double_results
}  // namespace zefa
