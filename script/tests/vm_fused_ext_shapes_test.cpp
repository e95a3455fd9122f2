// EXTENDED and DOUBLE assignments of two to five operations by the shape
// of their expression (a op b op c, (a op b) op (c op d), a op (b op c),
// longer mixes), with constants, places and widened integers, into an
// extended or double local, a VAR parameter and a function's result, in a
// callee and in a loop body: the values, a division by zero and an
// overflow at each operation, the step limit at each step, a stop request
// and damaged code, against the plain instructions.
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Shapes: each statement one shape, J a widened integer, G a DOUBLE
// local, R a VAR parameter; Loops: the same shapes in a FOR body on the
// module's variables.
constexpr const char* kShapes =
    "module SHAPES;\ndefinition\nvar N, K: integer; X, Y, Z, S: extended; D: double;\nimplementation\n"
    "function Shape(A, B: extended; J: integer; var R: extended): extended;\nvar T: extended; G: double;\n"
    "begin T := A * B - J;\n"
    "  G := (A + J) * (B - X);\n"
    "  R := A / (B + T * J);\n"
    "  T := T + G * A - B / Y;\n"
    "  G := 2.5 - T / (G + 1) * 3;\n"
    "  result := (T - A) * (G + B) / (J + Y); end Shape;\n"
    "function Shapes;\nvar I: integer;\n"
    "begin S := 0; for I := 1 to N do S := S + Shape(X + I, Y, I mod 5 - K, Z); end for; end Shapes;\n"
    "function Loops;\nvar I: integer; T: extended; G: double;\n"
    "begin T := 0; G := 0;\n"
    "  for I := 1 to N do T := X * I + Y; G := (T - I) * (Y + K); Z := X / (Y - I * K) + T;\n"
    "    S := S + T * G - Z / 4; end for; D := G; end Loops;\n"
    "end SHAPES;\n";

using TShapeStart = ScriptFusedModule::TKxyStart;

struct ScriptFusedExtShapes : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kShapes);
  }
};

TEST_F(ScriptFusedExtShapes, GiveThePlainValuesAndErrors) {
  // The statements' operations run as x87 chains, a quotient among them.
  bool divides = false;
  ForEachRunStep([&](const TExprStep& e) {
    divides = divides || ((e.Chain & kChainOp) && e.Op == opDivExt);
  });
  EXPECT_TRUE(divides);
  using TCase = TStartCase<TShapeStart>;
  const TCase cases[] = {
      {"Shapes", 2000, {2, 1.5L, 0.75L}, ""},
      {"Shapes", 300, {-3, -1e-300L, 1e300L}, ""},
      {"Loops", 2000, {3, 0.25L, 1.75L}, ""},
      {"Loops", 300, {-1, -1e100L, 1e-100L}, ""},
      // Out of range at the first product (A * B), at the DOUBLE store of
      // (A + J) * (B - X), and in the loop's first and second statements.
      {"Shapes", 20, {0, 1e3000L, 1e3000L}, "Floating point overflow"},
      {"Shapes", 20, {0, 1e200L, -1e200L}, "Floating point overflow"},
      {"Loops", 20, {1, 1e4932L, 1}, "Floating point overflow"},
      {"Loops", 20, {1, 1e2000L, 1e2500L}, "Floating point overflow"},
      // 0 / 0 (B / Y with both zero, in the fourth statement) is no
      // number; a quotient by zero: by J + Y in the result's statement
      // where J is -Y, X / (Y - I * K) in the loop when I * K reaches Y.
      {"Shapes", 20, {0, 1, 0}, "Invalid floating point operation"},
      {"Shapes", 20, {2, 3, 1}, "Floating point division by zero"},
      {"Loops", 20, {2, 1, 6}, "Floating point division by zero"},
  };
  for (const TCase& c : cases)
    SameEnd(RunKxy(c.Function, c.N, c.Start), std::string(c.Function) + " " + std::to_string(c.N), c.Error);
  // Errors part way through each statement, at every start the table's
  // magnitudes make: fused and plain end alike whatever the error.
  for (int32_t k : {-2, 0, 1})
    for (long double x : {0.0L, 1.0L, 1e2466L, -1e4931L})
      for (long double y : {0.0L, -1.0L, 1e-4940L, 1e4931L})
        for (const char* f : {"Shapes", "Loops"}) SameEnd(RunKxy(f, 12, {k, x, y}), f);
}

TEST_F(ScriptFusedExtShapes, StopWhereThePlainRunStops) {
  const std::vector<int64_t> limits = StepLimits(160, {1024}, 4);
  ExpectStopsAtEachLimit(RunKxy("Shapes", 2000, {2, 1.5L, 0.75L}), limits, "Shapes");
  ExpectStopsAtEachLimit(RunKxy("Loops", 2000, {3, 0.25L, 1.75L}), limits, "Loops");
  ExpectStopsOnRequest(RunKxy("Shapes", 2000, {2, 1.5L, 0.75L}));
}

TEST_F(ScriptFusedExtShapes, DamagedCodeEndsAsThePlainRun) {
  const std::vector<int32_t> entries = {At("Shapes"), At("Loops")};
  ExpectDamagedKxyRunsAlike(entries, 2718, 1200, 20, [](std::mt19937& rng) {
    return TShapeStart{static_cast<int32_t>(rng() % 5) - 2, 0.5L + rng() % 7, static_cast<long double>(rng() % 3)};
  });
}

}  // namespace
}  // namespace zefa
