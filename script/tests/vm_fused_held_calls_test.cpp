// Short LOOP n TIMES bodies of EXTENDED and DOUBLE values inside functions
// called once a pass of a FOR, made by the held-value passes, against the
// plain instructions: loops left at their first pass or after a few, a
// kept place that the caller changes between calls, the same function's
// loop at other depths of the stack (recursion), overflows and divisions
// by zero part way, the step limit and stop requests inside
// the loops, and damaged copies (which also read the stack slots the passes
// leave).
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace held_calls {

using namespace zefa::fused_testing;

// Years: a balance (a frame place) grown by a rate until it reaches a goal,
// with a module total Y that the caller halves between calls (both kept in
// registers). Halvings: a DOUBLE local divided until it falls below a
// floor. Deep: a loop like Years' run before and after the function's
// calls of itself, so at several depths in turn.
// With all of A, B, C, X and Y zero, each loop makes a few passes.
const char* const kHeldCallsSource =
    "module HELDCALL;\ndefinition\nvar N, R, S: integer; A, B, C: double; X, Y: extended;\nimplementation\n"
    "function Years(Start, Goal, Rate: extended): integer;\nvar Bal: extended; K, Go: integer;\n"
    "begin Bal := Start; K := 0; Go := 200;\n"
    "  loop Go times Bal := Bal + Bal * Rate; Y := Y + Bal; K := K + 1; if Bal >= Goal then Go := 0; end if;"
    " end loop;\n"
    "  result := K; end Years;\n"
    "function Interest;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Years(I mod 7 + 100 + A, 200 + X, 0.05 + B);\n"
    "  Y := Y * 0.5; end for; end Interest;\n"
    "function Halvings(V, Floor: extended; Div: double): integer;\nvar K, Go: integer; D: double;\n"
    "begin K := 0; D := V; Go := 100;\n"
    "  loop Go times if D < Floor then Go := 0; else D := D / Div; K := K + 1; end if; end loop;\n"
    "  A := A + D; result := K; end Halvings;\n"
    "function Halving;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Halvings(I mod 100 + 0.5 + C, 1.5 + X, 2 + B);"
    " end for; end Halving;\n"
    "function Deep(L: integer): integer;\nvar Bal: extended; K, Go: integer;\n"
    "begin K := 0; if L > 0 then K := Deep(L - 1); end if; Bal := L + 10 + A; Go := 200;\n"
    "  loop Go times Bal := Bal * (1.5 + B) + C; Y := Y + Bal; K := K + 1; if Bal > 1000 + X then Go := 0; end if;"
    " end loop;\n"
    "  if L > 1 then K := K + Deep(L - 2); end if; result := K; end Deep;\n"
    "function Recursion;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Deep(I mod 5); Y := Y - 1; end for; end Recursion;\n"
    "end HELDCALL;\n";

struct TCallStart {
  double A = 0, B = 0, C = 0;
  long double X = 0, Y = 0;
};

struct ScriptHeldCalls : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldCallsSource);
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TCallStart& Start) const {
    return [=, this](bool F) {
      return RunFunction(Function, Count, F, [&](TProgram& p) {
        SetDouble(p, "A", Start.A);
        SetDouble(p, "B", Start.B);
        SetDouble(p, "C", Start.C);
        p.SetExt(VarAt("X"), Start.X);
        p.SetExt(VarAt("Y"), Start.Y);
      });
    };
  }
};

TEST_F(ScriptHeldCalls, GiveThePlainValuesAndErrors) {
  // Each function's LOOP is made by the held-value passes.
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody && f.Op == opLoopTest;
  EXPECT_EQ(held, 3);
  struct TCase {
    const char* Function;
    int32_t N;
    TCallStart Start;
    const char* Error;  // null where any
  };
  const TCase cases[] = {
      // A few passes a call, and at the first pass (the goal or floor
      // already passed), and each call a stack of different depth.
      {"Interest", 300, {}, ""},
      {"Interest", 300, {150, 0, 0, 0, 1e6}, ""},
      {"Interest", 40, {0, 0.5, 0, -1e4, 0}, ""},
      {"Halving", 300, {}, ""},
      {"Halving", 300, {0, 0, 0, 1e6, 0}, ""},
      {"Halving", 300, {0, 1.5, -0.25, 0, 0}, ""},
      {"Recursion", 60, {}, ""},
      {"Recursion", 60, {2000, 0, 0, 0, -5}, ""},
      {"Recursion", 60, {0, -0.25, 3, 0, 0}, ""},
      // Past the extended range part way (the balance, then the kept total),
      // and past the double range in Halvings' quotient.
      {"Interest", 300, {0, 1e300, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Recursion", 60, {0, 1e300, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Halving", 300, {0, -1.9999999999, 0, -1e6, 0}, "Floating point overflow"},
      // A divisor of zero at the first pass, and zero by zero.
      {"Halving", 300, {0, -2, 0, 0, 0}, "Floating point division by zero"},
      {"Halving", 300, {0, -2, -1.5, -1.5, 0}, "Invalid floating point operation"},
      // No number: at the first comparison that meets it.
      {"Interest", 300, {kDoubleNaN, 0, 0, 0, 0}, "Invalid floating point operation"},
      {"Halving", 300, {0, 0, kDoubleNaN, 0, 0}, "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " +
                             std::to_string(c.Start.A) + ", " + std::to_string(c.Start.B) + ", " +
                             std::to_string(c.Start.C) + ", " + std::to_string(static_cast<double>(c.Start.X)) +
                             ", " + std::to_string(static_cast<double>(c.Start.Y));
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldCalls, StopWhereThePlainRunStops) {
  // Each step limit of the first calls, and every position about the
  // first stop checks.
  const std::vector<int64_t> limits = StepLimits(400, {1024, 2048, 3072}, 12);
  ExpectStopsAtEachLimit(RunOf("Interest", 300, {}), limits, "Interest");
  ExpectStopsAtEachLimit(RunOf("Halving", 300, {}), limits, "Halving");
  ExpectStopsAtEachLimit(RunOf("Recursion", 60, {}), limits, "Recursion");
  ExpectStopsOnRequest(RunOf("Interest", 300, {}));
  ExpectStopsOnRequest(RunOf("Halving", 300, {}));
  // Up to the quotient that overflows part way.
  ExpectStopsAtEachLimit(RunOf("Halving", 300, {0, -1.9999999999, 0, -1e6, 0}), StepLimits(90),
                         "Halving overflow");
}

TEST_F(ScriptHeldCalls, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Interest", "Halving", "Recursion"}) CheckDamagedCopiesWithN(20261216, 300, f, 20, At(f), 10);
}

}  // namespace held_calls
}  // namespace zefa
