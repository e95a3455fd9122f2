// FOR bodies of one run of extended arithmetic whose steps' results the
// next step takes from the register and writes over, so that the held
// passes leave them unstored: a chain of temporaries, a module place
// written by a compound assignment and at once again, and a widened
// double; with the step after each failing (the plain instruction then
// reads the result left unstored), the step limit and a stop request
// about them, and damaged copies; against the plain instructions.
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// (An integer operation whose result is widened at once joins the widening:
// Ints has such operations and others, whose quotient may fail.)
// Chain: four temporaries in a row, the last divided; Place: X written by
// X += Y and again by the quotient that reads it (its narrowing to A keeps
// it out of the registers that hold places from pass to pass); Widened: a
// double widened and multiplied, the product's sum narrowed back. (The
// passes take a loop from its second pass: the failures below fall there
// or later, where a result left unstored would change the plain end.)
const char* const kHeldQuietSource =
    "module HELDQUIET;\ndefinition\nvar N, K, J: integer; X, Y, Z, W: extended; A: double;\nimplementation\n"
    "function Chain;\nvar I: integer;\n"
    "begin for I := 1 to N do X := ((I mod K) * Y * Y + Z) / W; end for; end Chain;\n"
    "function Place;\nvar I: integer;\n"
    "begin for I := 1 to N do X += Y; X := Z / X; A := X; end for; end Place;\n"
    "function Widened;\nvar I: integer;\n"
    "begin for I := 1 to N do X := A * Y + Z; A := X; X := X / 3; end for; end Widened;\n"
    "function Ints;\nvar I: integer;\n"
    "begin for I := 1 to N do J := J - I div K; X := X + (J mod 1000) * Y + (I * K - J) * Z; end for; end Ints;\n"
    "end HELDQUIET;\n";

// The values a loop starts from.
struct TQuietStart {
  int32_t K = 1;
  long double X = 0, Y = 0, Z = 0, W = 0;
  double A = 0;
  int32_t J = 0;
};

struct ScriptHeldQuiet : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldQuietSource);
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TQuietStart& Start) const {
    return [=, this](bool Fused) {
      return RunFunction(Function, Count, Fused, [&](TProgram& p) {
        p.SetInt(VarAt("K"), Start.K);
        p.SetInt(VarAt("J"), Start.J);
        p.SetExt(VarAt("X"), Start.X);
        p.SetExt(VarAt("Y"), Start.Y);
        p.SetExt(VarAt("Z"), Start.Z);
        p.SetExt(VarAt("W"), Start.W);
        SetDouble(p, "A", Start.A);
      });
    };
  }
};

TEST_F(ScriptHeldQuiet, GiveThePlainValuesAndErrors) {
  int straight = 0;
  for (const TFusedOp& f : module->Translation()->Ops) straight += f.Handler == fhLoopExpr;
  EXPECT_EQ(straight, 4);
  using TCase = TStartCase<TQuietStart>;
  const TCase cases[] = {
      // Past several stop checks; X beyond a double's range at its
      // narrowing in the second pass.
      {"Chain", 3000, {7, 0, 0.5, 1, 4}, ""},
      {"Place", 3000, {1, 1, 0.5, 2}, ""},
      {"Widened", 3000, {1, 0, 0.75, 1, 0, 2}, ""},
      {"Widened", 100, {1, 0, 1e300L, 1e10}, nullptr},
      // The second product out of range in the second pass and in pass
      // 1,323; in the first pass, the first, a quotient by zero and zero by
      // zero.
      {"Chain", 100, {5, 0, 1e2466L, 0, 1}, "Floating point overflow"},
      {"Chain", 3000, {3000, 0, 3e2464L, 0, 1}, "Floating point overflow"},
      {"Chain", 100, {5, 0, 1e4931L, 0, 1}, "Floating point overflow"},
      {"Chain", 100, {5, 0, 2, 1, 0}, "Floating point division by zero"},
      {"Chain", 100, {5, 0, 0, 0, 0}, "Invalid floating point operation"},
      // X + Y left unstored where the quotient by it fails in the second
      // pass: by zero, and zero by zero.
      {"Place", 100, {1, 2, -1, 1}, "Floating point division by zero"},
      {"Place", 100, {1, 3, 0, 0}, "Invalid floating point operation"},
      // The widened double left unstored where its product fails in the
      // second pass (a third of it would not).
      {"Widened", 100, {1, 0, 1e4682L, 2e250L}, "Floating point overflow"},
      // Integer steps, the joined ones wrapping; a quotient by zero and a
      // sum out of range in the first pass.
      {"Ints", 3000, {3, 0, 0.5, 0.25, 0, 0, 5}, ""},
      {"Ints", 3000, {-7, 0, -1.5, 3, 0, 0, 2147483000}, ""},
      {"Ints", 100, {0, 0, 0.5, 0.25, 0, 0, 5}, "Division by zero"},
      {"Ints", 100, {3, 0, 1e4931L, 1e4931L, 0, 0, 5}, "Floating point overflow"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " K " + std::to_string(c.Start.K);
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldQuiet, StopWhereThePlainRunStops) {
  const std::vector<int64_t> limits = StepLimits(60, {1024, 2048, 3072}, 6);
  ExpectStopsAtEachLimit(RunOf("Chain", 3000, {7, 0, 0.5, 1, 4}), limits, "Chain");
  ExpectStopsAtEachLimit(RunOf("Place", 3000, {1, 1, 0.5, 2}), limits, "Place");
  ExpectStopsAtEachLimit(RunOf("Widened", 3000, {1, 0, 0.75, 1, 0, 2}), limits, "Widened");
  ExpectStopsAtEachLimit(RunOf("Ints", 3000, {3, 0, 0.5, 0.25, 0, 0, 5}), limits, "Ints");
  ExpectStopsOnRequest(RunOf("Chain", 3000, {7, 0, 0.5, 1, 4}));
  // About the checks before the failing product (of pass 1,323).
  ExpectStopsAtEachLimit(RunOf("Chain", 3000, {3000, 0, 3e2464L, 0, 1}), StepLimits(20, {1024, 2048}, 6),
                         "Chain overflow");
}

TEST_F(ScriptHeldQuiet, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Chain", "Place", "Widened", "Ints"}) CheckDamagedCopiesWithN(20261217, 300, f, 16, At(f), 20);
}

}  // namespace
}  // namespace zefa
