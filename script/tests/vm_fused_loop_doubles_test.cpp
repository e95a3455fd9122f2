// DOUBLE statements and IFs on doubles where the step runner makes them
// (LOOP bodies, a function's body, a DOUBLE function called in a loop),
// each from its widening step as one (kCaseDouble), against the plain
// instructions: the widened value on either side of each operation, a
// double compared with a constant either side and with another widened
// double, and each step failing part way. (The compiler widens each
// operand by itself: C * C widens C twice.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
// (Named: the unity build puts the other double tests beside these.)
namespace loop_double_statements {

using namespace zefa::fused_testing;

// Mixed: every operation with the widened double left and right, the
// extended X and the double itself as the other operand, IFs on a double
// either side of a constant and against another double, in a LOOP body.
// Until: a LOOP left by a test of two doubles at its end. Once: a
// function's body of DOUBLE statements, no loop. Halves: a DOUBLE
// function called in a LOOP body.
const char* const kLoopDoublesSource =
    "module LOOPDBL;\ndefinition\nvar N, R: integer; A, B, C: double; X: extended;\nimplementation\n"
    "function Mixed;\nvar G: integer;\n"
    "begin G := N; loop G times A := A + 1; B := 3 - B; C := C * C; A := A * X; B := X / B;\n"
    "  C := 0.75 - C; A := A / X; if A > 100 then R := R + 1; end if;\n"
    "  if 50 < B then R := R + 2; elseif A < C then R := R + 4; end if;\n"
    "end loop; end Mixed;\n"
    "function Until;\nvar G: integer;\n"
    "begin G := N; loop G times A := A * B; C := C - 1; R := R + 1; if A >= C then G := 0; end if; end loop;\n"
    "end Until;\n"
    "function Once;\n"
    "begin A := A + B; C := A / B; if C > 2 then R := 1; end if; B := C - A; end Once;\n"
    "function Half(P: double): double;\nvar Q: double;\n"
    "begin Q := P * 0.5; if Q < 1 then Q := Q + 7; end if; result := Q; end Half;\n"
    "function Halves;\nvar G: integer;\n"
    "begin G := N; loop G times A := Half(A) - B; C := C / A; end loop; end Halves;\n"
    "end LOOPDBL;\n";

using TStart = ScriptFusedModule::TDoubleStart;

struct ScriptLoopDoubles : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kLoopDoublesSource);
  }
  // Runs Function with N at Count from Start; the x87 stack is empty after.
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunDoubles(Function, Count, Start, Fused);
  }
};

TEST_F(ScriptLoopDoubles, StatementsAndTestsRunAsOneStep) {
  // Each kind of case is made somewhere in the module: the operations
  // taking the widened value left and right, the tests of it left and
  // right of a constant, and a pair of widened doubles.
  const void* const* const cases = ExprStepCases();
  bool left = false, right = false, ifLeft = false, ifRight = false, pair = false;
  ForEachRunStep([&](const TExprStep& e) {
    for (int op = 0; op < 4; ++op) {
      left |= e.Handler == cases[kCaseDouble + 2 * op];
      right |= e.Handler == cases[kCaseDouble + 2 * op + 1];
    }
    for (int rel = relEQ; rel <= relGE; ++rel) {
      ifLeft |= e.Handler == cases[kCaseDoubleIf + rel];
      ifRight |= e.Handler == cases[kCaseDoubleIf + 6 + rel];
      pair |= e.Handler == cases[kCaseDoubleIfPair + 6 + rel];
    }
  });
  EXPECT_TRUE(left && right);
  EXPECT_TRUE(ifLeft && ifRight && pair);
}

TEST_F(ScriptLoopDoubles, GiveThePlainValuesAndErrors) {
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Mixed", 400, {1, 0.5, 0.999, 1}, ""},
      {"Mixed", 400, {-0.0, -0.0, -0.0, -0.0L}, nullptr},
      {"Mixed", 300, {45000.5, 7, 1e-160, 3.5}, ""},
      {"Mixed", 50, {kDoubleNaN, 1, 1, 1}, "Invalid floating point operation"},
      {"Mixed", 50, {1, 1, kDoubleInf, 1}, nullptr},
      {"Mixed", 50, {1, kDoubleNaN, 1, 1}, "Invalid floating point operation"},
      // C * C past the double range (the narrowing fails), and into the
      // denormals.
      {"Mixed", 50, {1, 1, 1e200, 1}, "Floating point overflow"},
      {"Mixed", 50, {1, 1, 1e-200, 1}, ""},
      // B reaches zero: X / B divides by zero.
      {"Mixed", 50, {1, 3, 0.5, 1}, "Floating point division by zero"},
      // X is zero: A / X is 0 / 0 where A is zero.
      {"Mixed", 50, {-1, 0.5, 0.5, 0}, "Invalid floating point operation"},
      {"Until", 500, {1, 1.5, 1000}, ""},
      {"Until", 500, {1e-300, 0.5, -1}, ""},
      {"Until", 500, {1, 1e10, 1e300}, "Floating point overflow"},
      {"Until", 500, {kDoubleMax, 2, kDoubleInf}, nullptr},
      {"Until", 50, {kDoubleNaN, 1, 1}, "Invalid floating point operation"},
      {"Once", 0, {3, 1.5, 0}, ""},
      {"Once", 0, {1e308, 1e308, 0}, "Floating point overflow"},
      {"Once", 0, {1, 0, 0}, "Floating point division by zero"},
      {"Once", 0, {0, 0, 0}, "Invalid floating point operation"},
      {"Halves", 300, {40, 0.25, 1e6}, ""},
      {"Halves", 300, {40, 1e300, 1}, nullptr},
      {"Halves", 300, {14, 7, 3}, "Floating point division by zero"},
      {"Halves", 300, {kDoubleNaN, 1, 1}, "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " + std::to_string(c.Start.A) +
                             ", " + std::to_string(c.Start.B) + ", " + std::to_string(c.Start.C);
    SameEnd([&](bool F) { return Run(c.Function, c.N, c.Start, F); }, what, c.Error);
  }
}

TEST_F(ScriptLoopDoubles, StopWhereThePlainRunStops) {
  const TStart mixed{1, 0.5, 0.999, 1}, grow{1, 1e10, 1e300};
  ExpectStopsAtEachLimit([&](bool F) { return Run("Mixed", 1500, mixed, F); }, StepLimits(160, {1024, 2048}, 4),
                         "Mixed");
  ExpectStopsOnRequest([&](bool F) { return Run("Mixed", 1500, mixed, F); });
  // Every limit up to the narrowing that fails part way.
  ExpectStopsAtEachLimit([&](bool F) { return Run("Until", 500, grow, F); }, StepLimits(80), "Until");
  ExpectStopsAtEachLimit([&](bool F) { return Run("Halves", 300, {40, 0.25, 1e6}, F); }, StepLimits(120), "Halves");
  ExpectStopsOnRequest([&](bool F) { return Run("Halves", 1500, {40, 0.25, 1e6}, F); });
}

TEST_F(ScriptLoopDoubles, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Mixed", "Until", "Halves"}) CheckDamagedCopiesWithN(20261215, 300, f, 16, At(f), 10);
}

}  // namespace loop_double_statements
}  // namespace zefa
