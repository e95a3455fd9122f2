// x87 chains of EXTENDED operations: each operation a chain goes on into
// runs as a case of its own by its operation and where its operands come
// from, and a chain goes on over a VAR's push (an assignment to a VAR
// parameter or a function's result). Checked against the plain run.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Forms: every operation with the register as its first operand, its
// second and both, each assigned to U or V and read by the next statement,
// and the last into the function's result.
// Blow: a chain of products that overflows for a large Y, and a quotient
// whose divisor, made in the register, is zero where ((Y - 1) / 2) ^ 4 = I.
// Scale: a VAR parameter assigned from a local the statement before made,
// whose product overflows for a large W.
const char* const kChainFormsSource =
    "module CHAINS;\ndefinition\nvar N: integer; X, Y, Z, W, F: extended;\nimplementation\n"
    "function Forms(A: extended): extended;\nvar U, V: extended;\n"
    "begin U := (A + 1) / 4; U := U + 1.5; U := 0.5 + U; U := U + U; U := U - 0.25; U := 3 - U;\n"
    "  U := U * 1.25; U := 0.75 * U; U := U * U;\n"
    "  V := (A + 2) * 3; V := V / 3; V := 7 / V; V := V / V; V := V - V; result := V + U + A; end Forms;\n"
    "function Blow(A: extended; K: integer): extended;\nvar U: extended;\n"
    "begin U := (A - 1) / 2; U := U * U; U := U * U; result := 1 / (U - K); end Blow;\n"
    "function Scale(var R: extended; A: extended);\nvar T: extended;\n"
    "begin T := (A + 1) / 3; R := T * 8 + T; end Scale;\n"
    "function All;\nvar I: integer; S: extended;\n"
    "begin S := 0;\n"
    "  for I := 1 to N do S := S + Forms(I * 0.5); X := X + Blow(Y, I); Scale(Z, W + I * 0.25); end for;\n"
    "  F := S; end All;\n"
    "end CHAINS;\n";

struct ScriptFusedChainForms : ScriptFusedModule {
  int32_t entry = 0, yAt = 0, wAt = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kChainFormsSource);
    entry = At("All");
    yAt = VarAt("Y");
    wAt = VarAt("W");
  }
  TRunOf Run(int32_t N, long double Y, long double W = 0) const {
    return [this, N, Y, W](bool Fused) {
      return RunProgram(module->Code, entry, Fused, [this, N, Y, W](TProgram& p) {
        p.SetInt(nAt, N);
        p.SetExt(yAt, Y);
        p.SetExt(wAt, W);
      });
    };
  }
};

// The translation makes every form of a chain's operation, one with the
// chain going on after it, and a chain over a VAR's push.
TEST_F(ScriptFusedChainForms, MakeEveryFormAndGoOnOverAVarsPush) {
  std::set<int> forms;
  bool then = false;
  ForEachRunStep([&](const TExprStep& e) {
    if (e.Chain & kChainOp) forms.insert(e.Chain & kChainFormMask);
    then = then || (e.Chain & kChainThen);
  });
  EXPECT_EQ(forms.size(), 12u);
  EXPECT_TRUE(then);
  int overVar = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    if (f.Kind != fkExpr) continue;
    for (const TExprStep* e = f.StepPtr; e->Run != xsEnd; ++e) {
      if (!(e->Chain & kChainThen)) continue;
      const TExprStep* n = e + 1;
      bool var = false;
      for (; n->Kind == esPush; ++n) var = var || n->Run == xsPushVar;
      overVar += var && (n->Chain & kChainOp);
    }
  }
  EXPECT_GE(overVar, 2);
}

// The values and errors of the plain run: none, a division by zero at a
// chain's step (Blow at I = 16), an overflow at one (Blow at I = 1), and
// one at the step after a VAR's push the chain made (Scale at I = 1), each
// inside the callee part way through the passes.
TEST_F(ScriptFusedChainForms, GiveThePlainValuesAndErrors) {
  const struct {
    int32_t N;
    long double Y, W;
    const char* Error;
  } cases[] = {{0, 1, 0, ""},
               {1, 1, 0, ""},
               {40, 1, 0, ""},
               {40, -3.5L, 1e10L, ""},
               {15, 5, 0, ""},
               {40, 5, 0, "Floating point division by zero"},
               {3, 1e1300L, 0, "Floating point overflow"},
               {3, 1, 6e4931L, "Floating point overflow"}};
  for (const auto& c : cases) {
    const TOutcome plain =
        SameEnd(Run(c.N, c.Y, c.W), std::to_string(c.N) + " " + std::to_string(double(c.Y)), c.Error);
    if (!*c.Error && c.N > 0) {
      EXPECT_NE(LoadExtended(plain.Data.data() + VarAt("F")), 0) << c.N;
    }
  }
}

// Every step limit across the first passes (into the callees' chains and
// out of them), a stop request, and damaged copies end as the plain run.
TEST_F(ScriptFusedChainForms, StopAsThePlainRun) {
  ExpectStopsAtEachLimit(Run(40, 1), StepLimits(260), "chains");
  ExpectStopsOnRequest(Run(400, 1));
  CheckDamagedCopiesWithN(0x5eed54, 300, "chains", 16, entry, 20);
}

// Runs that chain into the same runs in other frames: Walk's loop body
// goes on into the statements after its IF, and so does the statement
// after its recursive call; at each depth the runs of the depth below
// bind those steps to their own frame in between, so that the caller's
// runs must bind them back on each pass, not only the first time.
const char* const kRebindSource =
    "module REBIND;\ndefinition\nvar N, Deep: integer; F: double;\nimplementation\n"
    "function Walk(D: integer): double;\nvar I: integer; X: double;\n"
    "begin X := D + 0.5;\n"
    "  for I := 1 to 3 do X := X * 0.5 + I; if D > 0 then X := X + Walk(D - 1); end if; X := X - 0.25; end for;\n"
    "  result := X; end Walk;\n"
    "function All;\nvar I: integer;\n"
    "begin F := 0; for I := 1 to N do F := F + Walk(I mod 3 + Deep); end for; end All;\n"
    "end REBIND;\n";

struct ScriptFusedRebind : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kRebindSource);
  }
  TRunOf Run(int32_t N, int32_t Deep) const {
    return [=, this](bool Fused) {
      return RunProgram(module->Code, At("All"), Fused, [=, this](TProgram& p) {
        p.SetInt(nAt, N);
        p.SetInt(VarAt("Deep"), Deep);
      });
    };
  }
};

TEST_F(ScriptFusedRebind, EachFrameReadsAndWritesItsOwnPlaces) {
  for (const auto& [n, deep] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{9, 0}, std::pair{9, 2}}) {
    const TOutcome plain = SameEnd(Run(n, deep), "Walk " + std::to_string(n) + " " + std::to_string(deep), "");
    double f;
    std::memcpy(&f, plain.Data.data() + VarAt("F"), 8);
    EXPECT_GT(f, 0) << n;
  }
  ExpectStopsAtEachLimit(Run(3, 1), StepLimits(300), "rebind");
  SameEnd(Run(2, 1000000), "deep", "Stack Overflow");
}

}  // namespace
}  // namespace zefa
