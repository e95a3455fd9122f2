// FOR loops of DOUBLE places made by the held-value passes: each double
// widened onto the x87 and each result narrowed back to its place, against
// the plain instructions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Days: a running double, a double made from it and compared (an IF);
// Scale: one straight run that multiplies two doubles; Cross: doubles
// compared with an extended, with each other and with a constant, in an
// ELSEIF; Narrow: a kept extended narrowed each pass; IntQuot, DblQuot: a
// quotient of a widened integer or double, whose widened value is not
// stored (in a body with an IF), by a divisor that reaches zero with it
// part way.
const char* const kHeldDoublesSource =
    "module HELDDBL;\ndefinition\nvar N, R, J: integer; A, B: double; X, Y, Z: extended;\nimplementation\n"
    "function Days;\nvar I: integer; D, E: double; T: integer;\n"
    "begin D := A; T := 0; for I := 1 to N do D := D + 1; E := D - B; if E > 100 then T := T + 1; end if; end for;\n"
    "  R := T; A := D; B := E; end Days;\n"
    "function Scale;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A * B; end for; end Scale;\n"
    "function Cross;\nvar I: integer;\n"
    "begin for I := 1 to N do if A < X then R := R + 1; elseif B = A then R := R + 2; else A := A - 0.5; end if;\n"
    "  X := X + 0.25; end for; end Cross;\n"
    "function Narrow;\nvar I: integer;\n"
    "begin for I := 1 to N do B := X; X := X * 4; end for; end Narrow;\n"
    "function IntQuot;\nvar I: integer;\n"
    "begin for I := 1 to N do J := J - 1; Z := Z - 1; Y := J / Z; if Y > 1 then R := R + 1; end if; end for;\n"
    "end IntQuot;\n"
    "function DblQuot;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A - 1; Z := Z - 1; Y := A / Z; if Y > 1 then R := R + 1; end if; end for;\n"
    "end DblQuot;\n"
    "end HELDDBL;\n";

// The values a loop starts from.
struct TStart {
  double A = 0, B = 0;
  long double X = 0, Z = 0;
  int32_t J = 0;
};

struct ScriptHeldDoubles : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldDoublesSource);
  }
  // Runs Function with N at Count from Start; the x87 stack is empty after.
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      p.SetInt(VarAt("J"), Start.J);
      SetDouble(p, "A", Start.A);
      SetDouble(p, "B", Start.B);
      p.SetExt(VarAt("X"), Start.X);
      p.SetExt(VarAt("Z"), Start.Z);
    });
  }
  double DoubleAt(const TOutcome& Out, const char* Name) const {
    double v;
    std::memcpy(&v, Out.Data.data() + VarAt(Name), 8);
    return v;
  }
};

const long double kExtNaN = std::numeric_limits<long double>::quiet_NaN();

TEST_F(ScriptHeldDoubles, GiveThePlainValuesAndErrors) {
  // The loops with an IF are the held-value passes' bodies; the others
  // are single runs, which the straight passes make.
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 4);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Days", 500, {45000, 45000}, ""},
      {"Days", 300, {-0.0, -250.5}, ""},
      {"Days", 40, {1.7976931348623157e308, -1.7976931348623157e308}, "Floating point overflow"},
      {"Days", 40, {kDoubleNaN, 0}, "Invalid floating point operation"},
      // Round to nearest, into the denormals and down to zero; both signs;
      // past the double range part way; NaN and infinity at once.
      {"Scale", 1200, {1e-300, 0.7}, ""},
      {"Scale", 900, {-3e-310, 0.999}, ""},
      {"Scale", 300, {1, -1.1}, ""},
      {"Scale", 100, {-0.0, 3}, ""},
      {"Scale", 100, {1, 1e10}, "Floating point overflow"},
      {"Scale", 100, {kDoubleNaN, 2}, "Invalid floating point operation"},
      {"Scale", 100, {kDoubleInf, 2}, nullptr},
      {"Cross", 200, {3, 2.5, -10}, ""},
      {"Cross", 200, {2.5, 2.5, 100}, ""},
      {"Cross", 200, {kDoubleNaN, kDoubleNaN, 1}, "Invalid floating point operation"},
      {"Cross", 200, {-0.0, 0.0, -1}, ""},
      {"Cross", 200, {4e-320, 4e-320, -1}, ""},
      // An extended narrowed: within the range, rounded into the
      // denormals, past it part way, out of it and NaN at once.
      {"Narrow", 100, {0, 0, 1.000000000000000000001L}, ""},
      {"Narrow", 100, {0, 0, 1e-330L}, ""},
      {"Narrow", 100, {0, 0, -0.0L}, ""},
      {"Narrow", 100, {0, 0, 1e290L}, "Floating point overflow"},
      {"Narrow", 100, {0, 0, 1e400L}, "Floating point overflow"},
      {"Narrow", 100, {0, 0, kExtNaN}, "Invalid floating point operation"},
      // A quotient of zero by zero part way: its widened dividend is
      // stored where the quotient stops the passes.
      {"IntQuot", 100, {0, 0, 0, 40, 40}, "Invalid floating point operation"},
      {"IntQuot", 100, {0, 0, 0, 40, 41}, "Floating point division by zero"},
      {"DblQuot", 100, {40, 0, 0, 40}, "Invalid floating point operation"},
      {"DblQuot", 100, {41, 0, 0, 40}, "Floating point division by zero"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " + std::to_string(c.Start.A);
    SameEnd([&](bool F) { return Run(c.Function, c.N, c.Start, F); }, what, c.Error);
  }
  // The values themselves where they are easy to tell.
  const TOutcome days = SameEnd([&](bool F) { return Run("Days", 500, {45000, 45000}, F); }, "Days", "");
  EXPECT_EQ(DoubleAt(days, "A"), 45500.0);
  const TOutcome zero = SameEnd([&](bool F) { return Run("Scale", 100, {-0.0, 3}, F); }, "Scale -0", "");
  EXPECT_TRUE(std::signbit(DoubleAt(zero, "A")));
}

TEST_F(ScriptHeldDoubles, StopWhereThePlainRunStops) {
  const TStart days{45000, 45000}, scale{1e-300, 0.7}, cross{3, 2.5, -10}, narrow{0, 0, 1e290L};
  for (const auto& [f, start] : {std::pair{"Days", days}, std::pair{"Scale", scale}, std::pair{"Cross", cross}}) {
    ExpectStopsAtEachLimit([&](bool F) { return Run(f, 1500, start, F); }, StepLimits(100, {1024, 2048}, 4), f);
    ExpectStopsOnRequest([&](bool F) { return Run(f, 1500, start, F); });
  }
  // Every limit up to the narrowing that fails part way.
  ExpectStopsAtEachLimit([&](bool F) { return Run("Narrow", 100, narrow, F); }, StepLimits(62), "Narrow");
  ExpectStopsAtEachLimit([&](bool F) { return Run("IntQuot", 100, {0, 0, 0, 40, 40}, F); }, StepLimits(117),
                         "IntQuot");
}

TEST_F(ScriptHeldDoubles, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Days", "Cross", "Narrow"}) CheckDamagedCopiesWithN(20261216, 400, f, 16, At(f), 20);
}

}  // namespace
}  // namespace zefa
