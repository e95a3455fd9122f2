// A called function's result taken as it is: assigned bare to a frame
// variable, a module variable or a VAR parameter's place, for each result
// type (INTEGER, BOOLEAN, EXTENDED, DOUBLE, CURRENCY), and a BOOLEAN result
// tested by the IF after its call, fused against the plain instructions:
// the same values and errors (a division by zero in a callee, the stack
// overflowing at a call), at every step limit across the calls and their
// assignments, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace call_results {

using namespace zefa::fused_testing;

// All assigns each function's result to a frame variable and to a module
// variable, tests Odd's by two IFs, and Into assigns Half's and Ext's
// through its VAR parameters. Down recurses Deep calls deep, each taking
// the next one's result bare into its own result's place, and divides by
// Bad at the bottom. Loops runs a LOOP whose passes start with a call
// (the loop making its test's end), left by its count or by Go.
const char* const kCallResultsSource =
    "module CALLRES;\ndefinition\nvar N, K, Deep, Bad, G: integer; E: extended; D: double; C: currency; "
    "B: boolean;\nimplementation\n"
    "function Half(X: integer): integer;\n"
    "begin if X mod 2 = 0 then result := X div 2; else result := X * 3 + 1; end if; end Half;\n"
    "function Odd(X: integer): boolean;\nbegin result := X mod 2 = 1; end Odd;\n"
    "function Ext(X: integer): extended;\nbegin result := X / 4; end Ext;\n"
    "function Dbl(X: integer): double;\nbegin result := X * 0.5; end Dbl;\n"
    "function Cur(X: integer): currency;\nvar P: currency;\nbegin P := $0.25; result := P * X; end Cur;\n"
    "function Down(X, L: integer): integer;\n"
    "begin if L > 0 then result := Down(X + 1, L - 1); else result := X div Bad; end if; end Down;\n"
    "function Into(var R: integer; var S: extended; X: integer);\nbegin R := Half(X); S := Ext(X); end Into;\n"
    "function All;\nvar I, X, T, H: integer; Y: extended; Z: double; W: currency; F: boolean;\n"
    "begin T := 0; X := 7; H := 0;\n"
    "  for I := 1 to N do\n"
    "    X := Half(X); G := Half(X + I);\n"
    "    Y := Ext(I); E := Ext(X); Z := Dbl(I); D := Dbl(X); W := Cur(I); C := Cur(X);\n"
    "    F := Odd(I); B := Odd(X);\n"
    "    if Odd(I) then T := T + 1; end if;\n"
    "    if Odd(X) then T := T + 2; else T := T - 1; end if;\n"
    "    if F then Into(H, Y, I); end if;\n"
    "    T := T + Down(I, Deep) + H;\n"
    "    if X <= 1 then X := I + 27; end if;\n"
    "  end for;\n"
    "  K := T; E := E + Y; D := D + Z; C := C + W; end All;\n"
    "function Loops;\nvar I, X, Go, T: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I mod 50 + Deep; Go := 30 + Bad;\n"
    "    loop Go times X := Half(X); T := T + 1; if X <= 1 then Go := 0; end if; end loop;\n"
    "  end for; K := T; end Loops;\n"
    "end CALLRES;\n";

struct ScriptCallResults : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCallResultsSource);
    entry = At("All");
  }
  int32_t Int(const TOutcome& Out, const char* Name) const {
    int32_t v;
    std::memcpy(&v, Out.Data.data() + VarAt(Name), 4);
    return v;
  }
  TRunOf Run(int32_t N, int32_t Deep, int32_t Bad, const char* Function = "All") const {
    return [=, this](bool Fused) {
      return RunFunction(Function, N, Fused, [=, this](TProgram& p) {
        p.SetInt(VarAt("Deep"), Deep);
        p.SetInt(VarAt("Bad"), Bad);
      });
    };
  }
};

TEST_F(ScriptCallResults, GiveThePlainValuesAndErrors) {
  int assigns = 0, tests = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    assigns += f.Handler == fhResultAssign;
    tests += f.Handler == fhResultIfTest;
  }
  // Every bare assignment of All's, Into's two and Down's own.
  EXPECT_GE(assigns, 13);
  EXPECT_GE(tests, 2);
  const struct {
    int32_t N, Deep, Bad;
    const char* Error;  // null where any but none
  } cases[] = {{0, 0, 1, ""},          {1, 0, 1, ""},
               {60, 0, 3, ""},         {60, 5, -7, ""},
               {60, 40, 1, ""},        {60, 2, 0, nullptr},
               {3, 1000000, 1, "Stack Overflow"}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.N) + " deep " + std::to_string(c.Deep) + " by " + std::to_string(c.Bad);
    const TOutcome plain = SameEnd(Run(c.N, c.Deep, c.Bad), what, c.Error);
    if (!c.Error) {
      EXPECT_FALSE(plain.Error.empty()) << what;
    }
    if (c.Error && !*c.Error && c.N > 0) {
      EXPECT_NE(Int(plain, "K"), 0) << what;
      EXPECT_NE(Int(plain, "G"), 0) << what;
    }
  }
  // Loops' test ends as the loop makes it (what the passes below run).
  for (const TFusedOp& f : module->Translation()->Ops)
    if (f.Kind == fkExpr && f.Op == opLoopTest) {
      EXPECT_FALSE(f.Chains);
    }
  // LOOPs of 30 + Bad passes at most, from X = I mod 50 + Deep.
  for (const int32_t bad : {-40, 0, 5}) {
    const TOutcome loops = SameEnd(Run(60, 3, bad, "Loops"), "Loops " + std::to_string(bad), "");
    EXPECT_EQ(Int(loops, "K") > 0, bad > -30) << bad;
  }
  // The values themselves, after one pass: X = Half(7) = 22, G =
  // Half(23) = 70, Odd(1) adds 1 and Odd(22) takes 1, Into sets H to
  // Half(1) = 4, Down(1, 0) = 1 div 1.
  const TOutcome one = SameEnd(Run(1, 0, 1), "one pass", "");
  EXPECT_EQ(Int(one, "G"), 70);
  EXPECT_EQ(Int(one, "K"), 5);
  EXPECT_EQ(one.Data[static_cast<size_t>(VarAt("B"))], 0);
}

TEST_F(ScriptCallResults, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run(40, 3, 1), StepLimits(260, {1024}, 3), "All");
  ExpectStopsAtEachLimit(Run(40, 3, 1, "Loops"), StepLimits(120, {1024}, 3), "Loops");
  ExpectStopsOnRequest(Run(400, 3, 1));
  CheckDamagedCopiesWithN(0xca11e5, 300, "call_results", 16, entry, 20);
  CheckDamagedCopiesWithN(0x100b5, 200, "call_results_loops", 16, At("Loops"), 10);
}

}  // namespace call_results
}  // namespace zefa
