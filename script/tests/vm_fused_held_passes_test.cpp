// FOR bodies with IFs made by the held-value passes, entered again and
// again: after each stop check that falls inside a body (where the step
// runner makes the rest of the pass and hands the next one back to the
// loop), from an outer loop, and with places written and read again within
// a pass in either arm; against the plain instructions.
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Shares: a part, its running whole and its share in percent, capped in an
// IF / ELSE; Moves: a place written in either arm and read again two steps
// later; Nested: Shares' body as the inner loop of another, entered K
// times; Locals: Shares on frame places (its counter M a module place),
// which Frames runs at two depths of the stack in turn. K is the modulus of
// the parts.
const char* const kHeldPassesSource =
    "module HELDPASS;\ndefinition\nvar N, K, M: integer; P, W, Q, C, Y: extended;\nimplementation\n"
    "function Shares;\nvar I: integer;\n"
    "begin for I := 1 to N do P := (I mod K) + Y; W := W + P; Q := P * 100 / W;\n"
    "  if Q >= 2.5 then C := C + 2.5; else C := C + Q; end if; end for; end Shares;\n"
    "function Moves;\nvar I: integer;\n"
    "begin for I := 1 to N do P := (I mod K) * Y + 3;\n"
    "  if P > W then Q := P - W; W := W + Q / 2; C := C + Q * (P - W);\n"
    "  else Q := W - P; W := W - Q * 0.5; C := C - Q / P; end if; end for; end Moves;\n"
    "function Nested;\nvar I, J: integer;\n"
    "begin for J := 1 to K do for I := 1 to N do P := (I mod 7) + Y; W := W + P; Q := P * 100 / W;\n"
    "  if Q >= 2.5 then C := C + 2.5; else C := C + Q; end if; end for; end for; end Nested;\n"
    "function Locals;\nvar A, B, D: extended;\n"
    "begin A := W; B := 0; for M := 1 to N do D := (M mod K) + Y; A := A + D; B := D * 100 / A;\n"
    "  if B >= 2.5 then C := C + 2.5; else C := C + B; end if; end for; W := A; Q := B; end Locals;\n"
    "function Deeper;\nvar A, B: extended;\n"
    "begin A := 1; B := 2; Locals; W := W + A * B; end Deeper;\n"
    "function Frames;\nbegin Locals; Deeper; Locals; Deeper; end Frames;\n"
    "end HELDPASS;\n";

// The values a loop starts from.
struct TPassStart {
  int32_t K = 1;
  long double W = 0, C = 0, Y = 0;
};

struct ScriptHeldPasses : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldPassesSource);
  }
  // Runs Function with N at Count from Start; the x87 stack is empty after.
  TOutcome Run(const char* Function, int32_t Count, const TPassStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      p.SetInt(VarAt("K"), Start.K);
      p.SetExt(VarAt("W"), Start.W);
      p.SetExt(VarAt("C"), Start.C);
      p.SetExt(VarAt("Y"), Start.Y);
    });
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TPassStart& Start) const {
    return [=, this](bool F) { return Run(Function, Count, Start, F); };
  }
};

TEST_F(ScriptHeldPasses, GiveThePlainValuesAndErrors) {
  // Each loop's body is made by the held-value passes, and their ENDFOR
  // passes hand the next pass back to the loop where a check is far.
  int held = 0, passes = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  for (const TExprStep& s : module->Translation()->Steps) passes += HeldPassControl(&s, ExprStepCases()) >= 0;
  EXPECT_EQ(held, 4);
  EXPECT_GE(passes, 4);
  using TCase = TStartCase<TPassStart>;
  const TCase cases[] = {
      // Past several stop checks, in both arms.
      {"Shares", 3000, {250, 0, 0, 0.5}, ""},
      {"Shares", 3000, {7, -20000, 0, 0.25}, ""},
      {"Moves", 3000, {10, 0, 0, 0.3}, ""},
      {"Moves", 3000, {10, 5, 1, -0.7}, ""},
      {"Nested", 60, {90, 0, 0, 0.5}, ""},
      {"Nested", 17, {200, -1e6, 0, 0.5}, ""},
      {"Locals", 3000, {250, 0, 0, 0.5}, ""},
      {"Frames", 900, {250, 0, 0, 0.5}, ""},
      // A share of a whole that comes to zero part way, read at the
      // division; no modulus at all.
      {"Shares", 100, {4, -6, 0, 0}, "Floating point division by zero"},
      {"Locals", 100, {4, -6, 0, 0}, "Floating point division by zero"},
      {"Shares", 100, {0, 0, 0, 0}, "Division by zero"},
      // In Moves' ELSE: zero by zero where the place written two steps
      // before is read, in the second pass; in its THEN, a product of that
      // place out of range in the second pass.
      {"Moves", 100, {3, -1.5, 0, -1.5}, "Invalid floating point operation"},
      {"Moves", 100, {10, 0, 0, 1.2e2466L}, "Floating point overflow"},
      // The running sum out of range part way.
      {"Shares", 100, {5, 0, 0, 1e4931L}, "Floating point overflow"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " K " + std::to_string(c.Start.K);
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldPasses, StopWhereThePlainRunStops) {
  // Each step limit of the first passes, and every position of a pass
  // about the first stop checks (a pass counts two to four steps).
  const std::vector<int64_t> limits = StepLimits(120, {1024, 2048, 3072}, 8);
  const TPassStart shares{250, 0, 0, 0.5}, moves{10, 5, 1, -0.7};
  ExpectStopsAtEachLimit(RunOf("Shares", 3000, shares), limits, "Shares");
  ExpectStopsAtEachLimit(RunOf("Moves", 3000, moves), limits, "Moves");
  ExpectStopsAtEachLimit(RunOf("Nested", 40, {100, 0, 0, 0.5}), limits, "Nested");
  ExpectStopsAtEachLimit(RunOf("Locals", 3000, shares), limits, "Locals");
  ExpectStopsOnRequest(RunOf("Shares", 3000, shares));
  ExpectStopsOnRequest(RunOf("Nested", 40, {100, 0, 0, 0.5}));
  // Up to the zero by zero in Moves' second pass.
  ExpectStopsAtEachLimit(RunOf("Moves", 100, {3, -1.5, 0, -1.5}), StepLimits(4), "Moves 0/0");
}

TEST_F(ScriptHeldPasses, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Shares", "Moves", "Nested"}) CheckDamagedCopiesWithN(20261215, 300, f, 16, At(f), 20);
}

}  // namespace
}  // namespace zefa
