// Bodies of functions of EXTENDED, DOUBLE, INTEGER and BOOLEAN parameters
// and locals, called from FOR loops: straight runs of statements whose
// x87 chains an integer parameter's conversion heads and that assign
// the function's result through its VAR place, IF arms of such runs, and
// DOUBLE locals widened and narrowed between them; each operation and
// mix of types, a division by zero and an overflow part way through a
// body, values the x87 refuses, the step limit at each statement, a stop
// request and damaged code, against the plain instructions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/runner_internal.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Lerp: an integer parameter's quotient by K heads a chain that runs on
// through three statements to the result; Mixed: a DOUBLE local made from
// integers, widened, an IF on a BOOLEAN parameter dividing by an integer
// difference, a DOUBLE local narrowed from an extended expression;
// Convert: IF / ELSEIF arms each one result assignment of one to three
// operations.
constexpr const char* kCalleeBodies =
    "module BODIES;\ndefinition\nvar N, K: integer; X, Y, S: extended; D: double;\nimplementation\n"
    "function Lerp(A, B: extended; J: integer): extended;\nvar T, U: extended;\n"
    "begin T := J / K; U := 1 - T; result := A * U + B * T; end Lerp;\n"
    "function Mixed(V: extended; J: integer; W: double; Flag: boolean): extended;\n"
    "var G: double; C, E: extended;\n"
    "begin G := J * K; C := G * V - W; if Flag then C := C / (J - K); end if; E := C * C - V / W;\n"
    "  G := E + G; result := G - C * 2; end Mixed;\n"
    "function Convert(V: extended; J: integer): extended;\n"
    "begin if J = 0 then result := V * 2.54; elseif J = 1 then result := V / Y;\n"
    "  elseif J = 2 then result := (V - 32) * 5 / 9; else result := J - V * 9 / 5 + X; end if; end Convert;\n"
    "function Lerps;\nvar I: integer;\n"
    "begin S := 0; for I := 1 to N do S := S + Lerp(X, Y, I mod 7 - 3); end for; end Lerps;\n"
    "function Mixes;\nvar I: integer;\n"
    "begin S := 0; for I := 1 to N do S := S + Mixed(X + I, I mod 5 - 2, D, I mod 3 = 0); end for; end Mixes;\n"
    "function Converts;\nvar I: integer;\n"
    "begin S := 0; for I := 1 to N do S := S + Convert(X * I, I mod 4); end for; end Converts;\n"
    "end BODIES;\n";

// The values a run starts from.
using TCalleeStart = ScriptFusedModule::TKxyStart;

struct ScriptCalleeBodies : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCalleeBodies);
  }
};

TEST_F(ScriptCalleeBodies, GiveThePlainValuesAndErrors) {
  // The bodies run as the translation's chains: Lerp's conversion of J
  // heads one.
  bool headed = false;
  ForEachRunStep([&](const TExprStep& e) { headed = headed || (e.Kind == esIntToExt && (e.Chain & kChainHead)); });
  EXPECT_TRUE(headed);
  using TCase = TStartCase<TCalleeStart>;
  const TCase cases[] = {
      {"Lerps", 3000, {7, 2.5, 7.5, 0}, ""},
      {"Lerps", 200, {-3, -1e300L, 1e-300L, 0}, ""},
      {"Mixes", 3000, {3, 0.125, 0, 0.75}, ""},
      {"Mixes", 300, {-7, -1e10L, 0, -3e-5}, ""},
      {"Converts", 3000, {1, 0.5, 2.54L, 0}, ""},
      {"Converts", 300, {1, -1e-4000L, -1e4000L, 0}, ""},
      // J / K with K zero: 0 / 0 on the pass where J is 0, else a quotient
      // by zero, in the body's first statement.
      {"Lerps", 10, {0, 1, 2, 0}, "Floating point division by zero"},
      // C / (J - K) where J is K in the IF's arm: I = 9 (I mod 5 = 4,
      // I mod 3 = 0), after the statements before it stored theirs.
      {"Mixes", 30, {2, 1, 0, 0.5}, "Floating point division by zero"},
      // V / W with W zero: the fourth statement of each pass.
      {"Mixes", 30, {2, 1, 0, 0}, "Floating point division by zero"},
      // Out of range: the result's product part way through Lerp, the
      // DOUBLE local narrowed in Mixed, the divisor Y in Convert's arm.
      {"Lerps", 30, {7, 1e4932L, 1, 0}, "Floating point overflow"},
      {"Mixes", 30, {1, 1e200L, 0, 1e-300}, "Floating point overflow"},
      {"Converts", 30, {1, 1e4931L, 1e-10L, 0}, "Floating point overflow"},
      {"Converts", 30, {1, 1, 0, 0}, "Floating point division by zero"},
  };
  for (const TCase& c : cases)
    SameEnd(RunKxy(c.Function, c.N, c.Start), std::string(c.Function) + " " + std::to_string(c.N), c.Error);
}

// The check every x87 result of the steps passes: finite values of every
// magnitude and sign pass, infinities and NaNs fail, and so does a value
// loaded from ten bytes the x87 refuses (its difference is a NaN).
TEST(ScriptFusedFinite, PassesFiniteValuesOnly) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const struct {
    long double V;
    bool Finite;
  } cases[] = {{0.0L, true},     {-0.0L, true},  {LDBL_MAX, true},  {-LDBL_MAX, true},
               {LDBL_MIN, true}, {LDBL_TRUE_MIN, true}, {-LDBL_TRUE_MIN, true}, {2.54L, true},
               {inf, false},     {-inf, false},  {std::nanl(""), false}, {-std::nanl(""), false}};
  for (const auto& c : cases) EXPECT_EQ(vmrun::IsFiniteExt(c.V), c.Finite) << static_cast<double>(c.V);
  // The largest product and sum out of range, as the steps make them.
  volatile long double big = LDBL_MAX;
  EXPECT_FALSE(vmrun::IsFiniteExt(big * 2));
  EXPECT_FALSE(vmrun::IsFiniteExt(big + big));
  // An exponent with no integer bit (an unnormal) and a pseudo-infinity.
  const uint8_t refused[][kExtendedSize] = {{0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F},
                                            {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F}};
  for (const auto& bytes : refused) EXPECT_FALSE(vmrun::IsFiniteExt(LoadExtended(bytes)));
}

TEST_F(ScriptCalleeBodies, RefusedEncodingsEndAsThePlainRun) {
  // X's ten bytes an encoding the x87 refuses (an exponent with no
  // integer bit, a pseudo-infinity, a pseudo-NaN) or a denormal: the
  // bodies' operations on it end as their plain instructions.
  const uint8_t encodings[][kExtendedSize] = {
      {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F},
      {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F},
      {1, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0xFF},
      {1, 0, 0, 0, 0, 0, 0, 0x40, 0, 0},
  };
  for (const auto& bytes : encodings)
    for (const char* f : {"Lerps", "Mixes", "Converts"}) {
      const int32_t at = At(f);
      SameEnd(
          [&](bool F) {
            return RunProgram(module->Code, at, F, [&](TProgram& p) {
              p.SetInt(nAt, 8);
              p.SetInt(VarAt("K"), 3);
              std::memcpy(p.At(VarAt("X")), bytes, kExtendedSize);
              std::memcpy(p.At(VarAt("Y")), bytes, kExtendedSize);
              SetDouble(p, "D", 0.5);
            });
          },
          f);
    }
}

TEST_F(ScriptCalleeBodies, StopWhereThePlainRunStops) {
  // Every step of the first passes, each statement of the bodies among
  // them, and around the stop checks.
  const std::vector<int64_t> limits = StepLimits(120, {1024, 2048}, 4);
  ExpectStopsAtEachLimit(RunKxy("Lerps", 3000, {7, 2.5, 7.5, 0}), limits, "Lerps");
  ExpectStopsAtEachLimit(RunKxy("Mixes", 3000, {3, 0.125, 0, 0.75}), limits, "Mixes");
  ExpectStopsAtEachLimit(RunKxy("Converts", 3000, {1, 0.5, 2.54L, 0}), limits, "Converts");
  ExpectStopsOnRequest(RunKxy("Mixes", 3000, {3, 0.125, 0, 0.75}));
}

TEST_F(ScriptCalleeBodies, DamagedCodeEndsAsThePlainRun) {
  const std::vector<int32_t> entries = {At("Lerps"), At("Mixes"), At("Converts")};
  ExpectDamagedKxyRunsAlike(entries, 1717, 1500, 30, [](std::mt19937& rng) {
    return TCalleeStart{static_cast<int32_t>(rng() % 5) - 2, 1.5L + rng() % 9, 0.25L, static_cast<double>(rng() % 3)};
  });
}

}  // namespace
}  // namespace zefa
