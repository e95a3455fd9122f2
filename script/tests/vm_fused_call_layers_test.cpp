// Calls whose callees' x87 chains go on over the push of a VAR's place (a
// VAR parameter, or the function's result) that changes from one call to
// the next: a VAR parameter given other variables in turn, a function's
// result taken at other depths of the stack, and recursion, fused against
// the plain instructions: the same values and errors, at every step limit
// across the calls, and on damaged copies.
#include <gtest/gtest.h>

#include <string>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Lerp's and Down's results and Scale's VAR parameter are pushed inside a
// chain of the statements before them; Convert's first two arms and Put
// assign one operation through the VAR's place of the result and of R.
// Scale writes Z and W in turn, and the caller's L; Put writes Z and L;
// Lerp runs from All and from inside Twice (its result a place of another
// frame); Down recurses Deep + 0..4 calls deep, its result a place of each
// frame in turn. Scale(W, Big * I) overflows where Big * I is past about
// 3.6e4931; Twice divides by zero where I mod 7 = Bad; Convert divides by
// a zero Y; Put overflows where Y * Big does.
const char* const kCallLayersSource =
    "module LAYERS;\ndefinition\nvar N, Deep, Bad: integer; Y, Big, Z, W, F: extended;\nimplementation\n"
    "function Lerp(A, B: extended; K: integer): extended;\nvar T, U: extended;\n"
    "begin T := K / 100; U := 1 - T; result := A * U + B * T; end Lerp;\n"
    "function Scale(var R: extended; A: extended);\nvar T: extended;\n"
    "begin T := (A + 1) / 3; R := T * 8 + T; end Scale;\n"
    "function Twice(A: extended; K: integer): extended;\nvar T: extended;\n"
    "begin T := Lerp(A, A + 1, K); result := (T + 1) * 2 / (K - Bad); end Twice;\n"
    "function Down(A: extended; K: integer): extended;\nvar T, U: extended;\n"
    "begin T := A / 2 + 1; U := T * T; result := U - T;\n"
    "  if K > 0 then result := result + Down(T, K - 1); end if; end Down;\n"
    "function Convert(V: extended; K: integer): extended;\n"
    "begin if K = 0 then result := V * 2.54; elseif K = 1 then result := V / Y;\n"
    "  elseif K = 2 then result := (V - 32) * 5 / 9; else result := V * 9 / 5 + 32; end if; end Convert;\n"
    "function Put(var R: extended; V: extended);\nbegin R := V * Big; end Put;\n"
    "function All;\nvar I: integer; S, L: extended;\n"
    "begin S := 0; L := 0;\n"
    "  for I := 1 to N do\n"
    "    S := S + Lerp(2.5, Y, I mod 100);\n"
    "    if I mod 2 = 0 then Scale(Z, S); else Scale(W, Big * I); end if;\n"
    "    Scale(L, S + I);\n"
    "    S := S + Twice(Y, I mod 7) - L / 1000;\n"
    "    S := S + Down(S / 1000 + 1, I mod 5 + Deep);\n"
    "    S := S + Convert(I * 0.5, I mod 4); Put(Z, Y); Put(L, S / 4);\n"
    "  end for; F := S; end All;\n"
    "end LAYERS;\n";

struct ScriptFusedCallLayers : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCallLayersSource);
    entry = At("All");
  }
  TRunOf Run(int32_t N, long double Y, long double Big = 1, int32_t Bad = -1, int32_t Deep = 0) const {
    return [=, this](bool Fused) {
      return RunProgram(module->Code, entry, Fused, [=, this](TProgram& p) {
        p.SetInt(nAt, N);
        p.SetInt(VarAt("Deep"), Deep);
        p.SetInt(VarAt("Bad"), Bad);
        p.SetExt(VarAt("Y"), Y);
        p.SetExt(VarAt("Big"), Big);
      });
    };
  }
};

// The values and errors of the plain run: none; an overflow at the step
// after Scale's push of W (at I = 5); a division by zero inside Twice, a
// call below Lerp's (at I = 3); the stack overflowing in Down's recursion;
// a division by zero in Convert's arm and an overflow in Put's assignment
// through the VAR (both at I = 1).
TEST_F(ScriptFusedCallLayers, GiveThePlainValuesAndErrors) {
  int overVar = 0;
  ForEachRunStep([&](const TExprStep& e) {
    overVar += (e.Chain & kChainThen) && (&e)[1].Run == xsPushVar;
  });
  EXPECT_GE(overVar, 3);  // Lerp's, Scale's and Down's
  int throughVar = 0;
  for (const TFusedOp& f : module->Translation()->Ops) throughVar += f.Handler == fhVarExtAssign;
  EXPECT_GE(throughVar, 3);  // Convert's two and Put's
  const struct {
    int32_t N;
    long double Y, Big;
    int32_t Bad, Deep;
    const char* Error;
  } cases[] = {{0, 1, 1, -1, 0, ""},
               {1, 1, 1, -1, 0, ""},
               {40, 1.5L, 2, -1, 0, ""},
               {40, -3.5L, 1e10L, -1, 3, ""},
               {40, 0.25L, 1e4931L, -1, 0, "Floating point overflow"},
               {40, 1, 1, 3, 0, "Floating point division by zero"},
               {3, 1, 1, -1, 1000000, "Stack Overflow"},
               {40, 0, 2, -1, 0, "Floating point division by zero"},
               {40, 1e2000L, 1e3000L, -1, 0, "Floating point overflow"}};
  for (const auto& c : cases) {
    const TOutcome plain = SameEnd(Run(c.N, c.Y, c.Big, c.Bad, c.Deep),
                                   std::to_string(c.N) + " " + std::to_string(double(c.Big)), c.Error);
    if (!*c.Error && c.N > 0) {
      EXPECT_NE(LoadExtended(plain.Data.data() + VarAt("F")), 0) << c.N;
      EXPECT_NE(LoadExtended(plain.Data.data() + VarAt("W")), 0) << c.N;
    }
    EXPECT_TRUE(X87Empty()) << c.N;
  }
}

// Every step limit across the first passes (into the callees' chains, the
// recursion and out of them), a stop request, and damaged copies end as
// the plain run.
TEST_F(ScriptFusedCallLayers, StopAsThePlainRun) {
  ExpectStopsAtEachLimit(Run(40, 1.5L, 2, -1, 2), StepLimits(320), "layers");
  ExpectStopsOnRequest(Run(400, 1.5L));
  CheckDamagedCopiesWithN(0x1a7e55, 300, "layers", 16, entry, 20);
}

}  // namespace
}  // namespace zefa
