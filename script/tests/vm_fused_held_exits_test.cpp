// Short loops made by the held-value passes, left where the plain run
// leaves them, against the plain instructions: bodies whose runs write the
// same stack slots, so that a slot's last writer depends on the branches
// the passes took (a statement after an IF's join that every pass runs, an
// IF with no ELSE, IFs inside IFs, a LOOP's test first or last), in called
// functions and in a main body; with errors at the first and later
// passes, the step limit at each step about the entries and exits and the
// first stop checks, a stop request, kept values that do not store back
// exactly, and damaged copies (which read the slots the passes leave).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace held_exits {

using namespace zefa::fused_testing;

const char* const kHeldExitsSource =
    "module HELDEXIT;\ndefinition\nvar N, R, M: integer; A, B: double; X, Y, Z: extended;\nimplementation\n"
    "function Settle(V: extended; Count: integer): integer;\nvar K, Go: integer; D: double;\n"
    "begin K := 0; D := V; Go := Count;\n"
    "  loop Go times if D < 1.5 + X then Go := 0; else D := D / (2 + B); end if; K := K + 1; end loop;\n"
    "  A := A + D; result := K; end Settle;\n"
    "function Settling;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Settle(I mod 50 + 0.5, I mod 5 + 3); end for; end Settling;\n"
    "function Grows(V, Goal: extended): integer;\nvar B: extended; K, Go: integer;\n"
    "begin B := V; K := 0; Go := 40;\n"
    "  loop Go times B := B + B * (0.05 + X); K := K + 1; if B >= Goal then Go := 0; end if; end loop;\n"
    "  result := K; end Grows;\n"
    "function Growing;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Grows(100 + I mod 50 + Z, 200); end for; end Growing;\n"
    "function Mixed(V: extended; Count: integer): integer;\nvar J, K, L: integer; Bal: extended;\n"
    "begin K := 0; L := 0; Bal := V;\n"
    "  for J := 1 to Count do Bal := Bal * (1.25 + X) - J;\n"
    "    if Bal > 500 then if Bal > 2000 then Bal := Bal - 1500; K := K + 2; else Bal := Bal - 400; end if; L := L + 1; end if;\n"
    "    K := K + 1; end for;\n"
    "  result := K * 100 + L; end Mixed;\n"
    "function Mixing;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Mixed(I mod 9 + A, I mod 20); end for; end Mixing;\n"
    "function Inline;\nvar I, J, K: integer;\n"
    "begin\n"
    "  for I := 1 to N do K := I mod 4 + 1;\n"
    "    for J := 1 to K do Z := Z * (0.75 + X) + J; if Z > 20 then M := M + 1; end if; R := R + 1; end for;\n"
    "  end for; end Inline;\n"
    "end HELDEXIT;\n";

struct TExitStart {
  double A = 0, B = 0;
  long double X = 0;
  const uint8_t* Z = nullptr;  // Z's ten bytes (else 0)
};

struct ScriptHeldExits : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldExitsSource);
  }
  // The run's data, then the stack it leaves (the slots below SP that the
  // plain pushes wrote last included).
  TRunOf RunOf(const char* Function, int32_t Count, const TExitStart& Start) const {
    return [=, this](bool F) {
      TOutcome out = RunFunction(Function, Count, F, [&](TProgram& p) {
        SetDouble(p, "A", Start.A);
        SetDouble(p, "B", Start.B);
        p.SetExt(VarAt("X"), Start.X);
        if (Start.Z) std::memcpy(p.At(VarAt("Z")), Start.Z, kExtendedSize);
      });
      const std::vector<uint8_t>* stack = TZCPURunner::LastRunStack();
      EXPECT_NE(stack, nullptr);
      if (stack) out.Data.insert(out.Data.end(), stack->begin(), stack->end());
      return out;
    };
  }
};

constexpr const char* kFunctions[] = {"Settling", "Growing", "Mixing", "Inline"};

TEST_F(ScriptHeldExits, GiveThePlainValuesAndErrors) {
  // Every loop is made by the held-value passes.
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 4);
  struct TCase {
    const char* Function;
    int32_t N;
    TExitStart Start;
    const char* Error;  // "" for none
  };
  const TCase cases[] = {
      {"Settling", 300, {}, ""},
      {"Settling", 300, {0, 1, 40}, ""},
      {"Settling", 300, {0, -1.5, 0}, ""},
      {"Growing", 300, {}, ""},
      {"Growing", 300, {0, 0, 0.5}, ""},
      // Its count runs out with the IF's test not holding in the last pass.
      {"Growing", 300, {0, 0, -0.04}, ""},
      {"Growing", 300, {0, 0, 0, kPseudoDenormal}, ""},
      {"Mixing", 300, {}, ""},
      {"Mixing", 300, {450, 0, 0.5}, ""},
      {"Inline", 300, {}, ""},
      {"Inline", 300, {0, 0, 0.5}, ""},
      {"Inline", 300, {0, 0, 0, kPseudoDenormal}, ""},
      // Failing at the first pass, and at later ones.
      {"Settling", 300, {0, -2, 0}, "Floating point division by zero"},
      {"Settling", 300, {0, kDoubleNaN, 0}, "Invalid floating point operation"},
      {"Growing", 300, {0, 0, 1e4930L}, "Floating point overflow"},
      {"Growing", 300, {0, 0, 0, kUnnormal}, "Invalid floating point operation"},
      {"Mixing", 300, {0, 0, 1e4930L}, "Floating point overflow"},
      {"Mixing", 300, {0, 0, 1e1000L}, "Floating point overflow"},
      {"Inline", 300, {0, 0, 1e4930L}, "Floating point overflow"},
      {"Inline", 300, {0, 0, 1e1200L}, "Floating point overflow"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " from " + std::to_string(c.Start.A) + ", " +
                             std::to_string(c.Start.B) + ", " + std::to_string(static_cast<double>(c.Start.X));
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldExits, StopWhereThePlainRunStops) {
  // Every step of the first calls, entries and exits, and about the first
  // checks (each run making more steps than the last limit).
  const std::vector<int64_t> limits = StepLimits(300, {1024, 2048, 3072}, 12);
  for (const char* f : kFunctions) {
    ExpectStopsAtEachLimit(RunOf(f, 1000, {}), limits, f);
    ExpectStopsAtEachLimit(RunOf(f, 1000, {0, 0, 0, kPseudoDenormal}), {5, 77, 150, 1024, 2049}, f);
    ExpectStopsOnRequest(RunOf(f, 1000, {}));
  }
}

TEST_F(ScriptHeldExits, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : kFunctions) CheckDamagedCopiesWithN(20261216, 300, f, 20, At(f), 10);
}

}  // namespace held_exits
}  // namespace zefa
