// Functions of DOUBLE parameters and results, called in FOR and LOOP
// bodies with IFs, against the plain instructions: the result widened
// where the caller's sum or test takes it (its address on the stack) and
// the caller's sum narrowed back with its ASSIGN, with values that leave
// the double range, NaN, -0 and denormals part way.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
// (Named: the unity build puts the other double tests beside these.)
namespace double_calls {

using namespace zefa::fused_testing;

// Picks: 8-byte value parameters (a currency and two doubles) copied into
// the callee's frame, the currency tested there, the double picked summed.
// Sums: a difference of doubles added to a total and tested. Grows: a sum
// that doubles each pass, past the double range part way (in the callee's
// result or in the caller's sum, as the values fall). Loops: a LOOP with
// IFs on results, a result subtracted and a scaled one added.
const char* const kDoubleCallsSource =
    "module DBLCALLS;\ndefinition\nvar N, R: integer; A, B, S: double;\nimplementation\n"
    "function Span(P, Q: double): double;\nbegin result := Q - P; end Span;\n"
    "function Same(P: double): double;\nbegin result := P; end Same;\n"
    "function Scale(P: double): double;\nbegin result := P * 10000000000.0; end Scale;\n"
    "function Sums;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 1; S := S + Span(A - 30, A);\n"
    "  if Span(B, A) > 100 then R := R + 1; end if; end for; end Sums;\n"
    "function Grows;\nvar I: integer;\n"
    "begin for I := 1 to N do S := S + Span(-S, A); end for; end Grows;\n"
    "function Loops;\n"
    "begin loop N times if Same(A) >= B then S := S - Same(B); else S := S + Scale(A); R := R + 1; end if;\n"
    "  B := B + Same(A); end loop; end Loops;\n"
    "function Pick(C: currency; P, Q: double): double;\n"
    "begin if C > 0 then result := P; else result := Q; end if; end Pick;\n"
    "function Picks;\nvar I: integer; C: currency;\n"
    "begin C := -5; for I := 1 to N do C := C + 1; S := S + Pick(C, A, B); end for; end Picks;\n"
    "end DBLCALLS;\n";

struct TStart {
  double A = 0, B = 0, S = 0;
};

struct ScriptDoubleCalls : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kDoubleCallsSource);
  }
  TOutcome Run(const char* Function, int32_t Count, const TStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      SetDouble(p, "A", Start.A);
      SetDouble(p, "B", Start.B);
      SetDouble(p, "S", Start.S);
    });
  }
};

TEST_F(ScriptDoubleCalls, GiveThePlainValuesAndErrors) {
  // The widenings and narrowings on the called functions' results.
  int widen = 0, narrow = 0;
  for (const TFusedOp& f : module->Translation()->Ops)
    if (f.Handler == fhStackConv) (f.Op == opDbl2Ext ? widen : narrow) += 1;
  EXPECT_GE(widen, 4);
  EXPECT_GE(narrow, 2);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      {"Sums", 300, {45000, 45150, 0}, ""},
      {"Sums", 300, {-0.0, -0.0, -0.0}, ""},
      {"Sums", 300, {4e-320, 1e-310, 5e-324}, ""},
      {"Sums", 50, {kDoubleNaN, 0, 0}, "Invalid floating point operation"},
      {"Sums", 50, {1, 0, kDoubleInf}, nullptr},
      // The caller's sum at the double range's edge, rounded back into it.
      {"Sums", 50, {1, 0, kDoubleMax}, ""},
      {"Grows", 100, {1, 0, 1}, ""},
      {"Grows", 2000, {1, 0, 1e300}, "Floating point overflow"},
      {"Grows", 2000, {1e308, 0, 1e307}, "Floating point overflow"},
      {"Grows", 100, {-0.0, 0, -0.0}, ""},
      {"Loops", 400, {2, 1, 0}, ""},
      {"Loops", 400, {-3, 1, 1e290}, nullptr},
      {"Loops", 400, {1e300, 1e299, -kDoubleMax}, "Floating point overflow"},
      {"Loops", 100, {kDoubleNaN, 1, 0}, nullptr},
      {"Loops", 100, {1e-315, -1e-315, -0.0}, ""},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " + std::to_string(c.Start.A) +
                             ", " + std::to_string(c.Start.B) + ", " + std::to_string(c.Start.S);
    SameEnd([&](bool F) { return Run(c.Function, c.N, c.Start, F); }, what, c.Error);
  }
}

TEST_F(ScriptDoubleCalls, CopyEightByteParametersWhole) {
  // Five passes with C at most 0 sum B, the rest A: a value copied short or
  // from the wrong slot gives another total.
  const struct {
    int32_t N;
    TStart Start;
    double S;
  } cases[] = {{3, {1.25, -1024.5, 0.5}, -3073}, {12, {0.375, 1e-310, 0}, 2.625}, {40, {-0.0, 2.5, 1}, 13.5}};
  for (const auto& c : cases) {
    const TOutcome plain = SameEnd([&](bool F) { return Run("Picks", c.N, c.Start, F); }, std::to_string(c.N), "");
    double s;
    std::memcpy(&s, plain.Data.data() + VarAt("S"), 8);
    EXPECT_EQ(s, c.S) << c.N;
  }
}

TEST_F(ScriptDoubleCalls, StopWhereThePlainRunStops) {
  const TStart sums{45000, 45150, 0}, loops{2, 1, 0};
  ExpectStopsAtEachLimit([&](bool F) { return Run("Sums", 1500, sums, F); }, StepLimits(120, {1024, 2048}, 4),
                         "Sums");
  ExpectStopsAtEachLimit([&](bool F) { return Run("Grows", 2000, {1, 0, 1e300}, F); }, StepLimits(80), "Grows");
  ExpectStopsAtEachLimit([&](bool F) { return Run("Loops", 1500, loops, F); }, StepLimits(120, {1024}, 4), "Loops");
  ExpectStopsOnRequest([&](bool F) { return Run("Sums", 1500, sums, F); });
  ExpectStopsOnRequest([&](bool F) { return Run("Loops", 1500, loops, F); });
}

TEST_F(ScriptDoubleCalls, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Sums", "Grows", "Loops", "Picks"}) CheckDamagedCopiesWithN(20261215, 300, f, 16, At(f), 10);
}

}  // namespace double_calls
}  // namespace zefa
