// DOUBLE functions whose body is one operation on two DOUBLE places
// assigned to the result or through a VAR parameter, called in a FOR loop
// and in a recursion, against the plain instructions: the same values and
// errors (a division by zero, a result past the double range, NaN, the
// stack overflowing at a call), at every step limit across the calls, and
// on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace var_doubles {

using namespace zefa::fused_testing;

// Each callee's body is one such assignment: of its parameters (Plus,
// Less, Times, Over), of a module variable and a parameter (Less's B), of
// a parameter and a constant on either side (Scale, Shift),
// through a VAR parameter (Put) and after a recursive call (Deep, whose
// last statement runs at each depth as the calls return).
const char* const kVarDoublesSource =
    "module VARDBL;\ndefinition\nvar N, K: integer; A, B, S, Z: double;\nimplementation\n"
    "function Plus(P, Q: double): double;\nbegin result := P + Q; end Plus;\n"
    "function Less(P: double): double;\nbegin result := B - P; end Less;\n"
    "function Times(P, Q: double): double;\nbegin result := P * Q; end Times;\n"
    "function Over(P, Q: double): double;\nbegin result := P / Q; end Over;\n"
    "function Scale(P: double): double;\nbegin result := P * 2.5; end Scale;\n"
    "function Shift(Q: double): double;\nbegin result := 1000.5 - Q; end Shift;\n"
    "function Put(var R: double; P, Q: double);\nbegin R := Q - P; end Put;\n"
    "function Deep(P, Q: double; D: integer): double;\n"
    "begin if D > 0 then Z := Z + Deep(P, Q, D - 1); end if; result := P * Q; end Deep;\n"
    "function Sums;\nvar I: integer; T: double;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do A := A + 1; S := S + Plus(A, B) - Less(A); T := T + Times(A, B);\n"
    "    Put(Z, S, T); S := S + Over(Z, B - I) + Scale(S) / 4 - Shift(A) / 8; end for; end Sums;\n"
    "function Deeps;\nbegin S := S + Deep(A, B, K); end Deeps;\n"
    "end VARDBL;\n";

struct TStart {
  double A = 0, B = 0;
  int32_t K = 0;
};

struct ScriptVarDoubles : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kVarDoublesSource);
  }
  TRunOf Run(const char* Function, int32_t Count, const TStart& Start) const {
    return [=, this](bool Fused) {
      return RunFunction(Function, Count, Fused, [&](TProgram& p) {
        SetDouble(p, "A", Start.A);
        SetDouble(p, "B", Start.B);
        p.SetInt(VarAt("K"), Start.K);
      });
    };
  }
  double Double(const TOutcome& Out, const char* Name) const {
    double v;
    std::memcpy(&v, Out.Data.data() + VarAt(Name), 8);
    return v;
  }
};

TEST_F(ScriptVarDoubles, GiveThePlainValuesAndErrors) {
  int wide = 0, mixed = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    wide += f.Handler == fhVarDblAssign;
    mixed += f.Handler == fhVarDblMixed;
  }
  EXPECT_GE(wide, 6);  // every callee's but Scale's and Shift's
  EXPECT_GE(mixed, 2);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Sums", 0, {1, 2}, ""},
      {"Sums", 40, {1.5, 1e6}, ""},
      {"Sums", 40, {-0.0, -7.25}, ""},
      {"Sums", 40, {4e-320, 1e-310}, ""},
      // B - I reaches 0 at I = 3: Over divides by zero.
      {"Sums", 40, {1, 3}, "Floating point division by zero"},
      // Times leaves the double range; T and S do later.
      {"Sums", 40, {1e200, 1e200}, "Floating point overflow"},
      {"Sums", 40, {1e300, -1e10}, "Floating point overflow"},
      {"Sums", 20, {kDoubleNaN, 2}, nullptr},
      {"Sums", 20, {1, kDoubleInf}, nullptr},
      {"Sums", 20, {kDoubleMax, 1}, nullptr},
      {"Deeps", 0, {1.5, 2, 50}, ""},
      {"Deeps", 0, {1e160, 1e160, 50}, "Floating point overflow"},
      {"Deeps", 0, {1.5, 2, 1000000}, "Stack Overflow"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " +
                             std::to_string(c.Start.A) + ", " + std::to_string(c.Start.B);
    const TOutcome plain = SameEnd(Run(c.Function, c.N, c.Start), what, c.Error);
    if (c.Error && !*c.Error && c.N > 0) {
      EXPECT_NE(Double(plain, "Z"), 0) << what;
    }
  }
  // The values as the step's own arithmetic makes them: Deep's product
  // (Z widened before each call, so that the last sum alone stays), and
  // Sums' first pass.
  const TOutcome deep = SameEnd(Run("Deeps", 0, {1.5, 2, 50}), "Deeps 50", "");
  EXPECT_EQ(Double(deep, "Z"), 3);
  EXPECT_EQ(Double(deep, "S"), 3);
  const TOutcome sums = SameEnd(Run("Sums", 1, {0.5, 4}), "Sums 1", "");
  // A = 1.5: Plus 5.5, Less 2.5, T = 6, Z = 6 - 3, Over 3 / 3, Scale
  // 7.5 (of S = 3), Shift 999.
  EXPECT_EQ(Double(sums, "Z"), 3);
  EXPECT_EQ(Double(sums, "S"), 4 + 7.5 / 4 - 999.0 / 8);
}

TEST_F(ScriptVarDoubles, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run("Sums", 400, {1.5, 1e6}), StepLimits(150, {1024}, 4), "Sums");
  ExpectStopsAtEachLimit(Run("Deeps", 0, {1.5, 2, 200}), StepLimits(200), "Deeps");
  ExpectStopsOnRequest(Run("Sums", 400, {1.5, 1e6}));
}

TEST_F(ScriptVarDoubles, DamagedCopiesEndAsThePlainRunEnds) {
  CheckDamagedCopiesWithN(20261216, 300, "vardbl_sums", 16, At("Sums"), 10);
  CheckDamagedCopiesWithN(20261217, 200, "vardbl_deeps", 16, At("Deeps"), 10);
}

// Through a VAR, an operation of two EXTENDED operands narrowed (Both),
// of a widened DOUBLE and an EXTENDED (Left) and the other way round
// (Right), the VAR naming a variable that is also an operand (Right's S).
const char* const kVarMixedSource =
    "module VARMIX;\ndefinition\nvar N: integer; A, S, Z: double; X, Y: extended;\nimplementation\n"
    "function Both(var R: double; P, Q: extended);\nbegin R := P * Q; end Both;\n"
    "function Left(var R: double; P: double; Q: extended);\nbegin R := P / Q; end Left;\n"
    "function Right(var R: double; P: extended; Q: double);\nbegin R := P - Q; end Right;\n"
    "function Mix;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 1; Both(Z, X, A); S := S + Z; Left(Z, A, Y - I); S := S + Z;"
    " Right(S, X, S); end for; end Mix;\n"
    "end VARMIX;\n";

struct TMixStart {
  double A = 0;
  long double X = 0, Y = 0;
};

struct ScriptVarMixed : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kVarMixedSource);
  }
  TRunOf Run(int32_t Count, const TMixStart& Start) const {
    return [=, this](bool Fused) {
      return RunFunction("Mix", Count, Fused, [&](TProgram& p) {
        SetDouble(p, "A", Start.A);
        p.SetExt(VarAt("X"), Start.X);
        p.SetExt(VarAt("Y"), Start.Y);
      });
    };
  }
};

TEST_F(ScriptVarMixed, GiveThePlainValuesAndErrors) {
  int mixed = 0;
  for (const TFusedOp& f : module->Translation()->Ops) mixed += f.Handler == fhVarDblMixed;
  EXPECT_GE(mixed, 3);
  using TCase = TStartCase<TMixStart>;
  const TCase cases[] = {
      {"Mix", 40, {1, 2.5L, 100}, ""},
      {"Mix", 40, {-0.0, 1.0L / 3, 1e-3L}, ""},
      {"Mix", 40, {4e-320, 1e-4000L, 7.5L}, ""},
      // Y - I reaches 0 at I = 3: Left divides by zero.
      {"Mix", 40, {1, 2, 3}, "Floating point division by zero"},
      // Past the double range though within the extended one, at once and
      // where A has grown.
      {"Mix", 40, {1, 1e309L, 100}, "Floating point overflow"},
      {"Mix", 40, {1, 1.7e307L, 100}, "Floating point overflow"},
      {"Mix", 20, {kDoubleNaN, 2, 100}, nullptr},
      {"Mix", 20, {1, 2, kDoubleInf}, nullptr},
  };
  for (const TCase& c : cases) {
    const std::string what = "Mix " + std::to_string(c.N) + " from " + std::to_string(c.Start.A);
    SameEnd(Run(c.N, c.Start), what, c.Error);
  }
  // One pass: A = 2, Z = 2.5 * 2 = 5, S = 5; Z = 2 / 99, S = 5 + Z;
  // S = 2.5 - S, each narrowed as the plain instructions narrow it.
  const TOutcome one = SameEnd(Run(1, {1, 2.5L, 100}), "Mix 1", "");
  double s;
  std::memcpy(&s, one.Data.data() + VarAt("S"), 8);
  EXPECT_EQ(s, static_cast<double>(2.5L - static_cast<double>(5.0L + static_cast<double>(2.0L / 99.0L))));
}

TEST_F(ScriptVarMixed, StopAndEndAsThePlainRun) {
  ExpectStopsAtEachLimit(Run(200, {1, 2.5L, 1000}), StepLimits(150, {1024}, 4), "Mix");
  CheckDamagedCopiesWithN(20261218, 200, "varmix", 16, At("Mix"), 10);
}

}  // namespace var_doubles
}  // namespace zefa
