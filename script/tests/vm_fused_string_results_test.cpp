// String natives whose results go straight into variables (a native's
// call writing its result's place, the releases of its string temporaries,
// the assignment of its result), fused against the plain instructions: the
// same values, handles, live strings and errors (a native that fails, a
// variable that is also the native's argument, the pool's limits), at
// every step limit of the first passes and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Take assigns natives' string results to frame and data variables: a
// piece of a long constant (one temporary released after the call), S cut
// from itself with no temporary and from a concatenation of itself, a
// result of a result, a native of no string argument, and MAKESTR, which
// fails at pass Bad (a text too long). Keep takes a string parameter's
// piece into the parameter. R is -1 where the last pass of 40 left other
// texts than those natives give.
const char* const kStringResultsSource =
    "module STRRES;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T, U: string;\nimplementation\n"
    "function Keep(P: string; K: integer): integer;\n"
    "begin P := TRIM(COPY(P + '   ', K mod 3 + 1, 8)); result := LENGTH(P); end Keep;\n"
    "function Take;\nvar I, J, K: integer; A, B, C: string;\n"
    "begin K := 0; A := 'delta'; S := 'abcdefghijklmnopqrstuvwxyz';\n"
    "  for I := 1 to N do\n"
    "    B := COPY('alphabetagammadeltaepsilon', I mod 20 + 1, 5);\n"
    "    S := COPY(S, 2, 3);\n"
    "    S := COPY(S + 'the quick brown fox jumps', I mod 4 + 1, I mod 23 + 2);\n"
    "    C := UPPERCASE(COPY(B, 2, 3));\n"
    "    U := INTTOSTR(I * 7);\n"
    "    if I = Bad then J := 100000000; else J := I mod 7; end if;\n"
    "    T := MAKESTR('y', J);\n"
    "    K := K + Keep(S, I) + LENGTH(B) + LENGTH(S) * 2 + LENGTH(C) * 4 + LENGTH(T) * 8 + LENGTH(U) * 16;\n"
    "    if B < A then K := K + 1; elseif C = 'ETA' then K := K + 3; end if;\n"
    "  end for;\n"
    "  if (N = 40) and ((B <> 'alpha') or (C <> 'LPH') or (T <> 'yyyyy') or (U <> '280')) then K := -1; end if;\n"
    "  R := K; end Take;\n"
    "end STRRES;\n";

struct ScriptFusedStringResults : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kStringResultsSource, "Take");
  }
};

// The runs give the plain values, handles and live strings (the natives'
// last results in the data variables), the failing native's error is the
// plain one at each pass, the pool's limits fail the same instruction, the
// runs stop where the plain run stops, and damaged copies end as the plain
// run.
TEST_F(ScriptFusedStringResults, EndAsThePlainInstructions) {
  for (const int32_t n : {0, 1, 2, 7, 40}) {
    const std::string what = "N " + std::to_string(n);
    const TOutcome plain = ExpectSameRun(n, -1, what);
    EXPECT_EQ(plain.Error, "") << what;
    int32_t r;
    std::memcpy(&r, plain.Data.data() + VarAt("R"), 4);
    EXPECT_EQ(r > 0, n > 0) << what;
  }
  for (const int32_t bad : {1, 2, 5})
    EXPECT_EQ(ExpectSameRun(9, bad, "bad at " + std::to_string(bad)).Error, "String too long");

  ExpectPoolLimitsAlike(Run(30, -1), {2, 3, 5, 15, 16, 25, 26}, {10, 30, 45, 60, 80, 100, 130}, 4);

  ExpectStopsAtEachLimit(Run(5, -1), StepLimits(200));
  ExpectStopsAtEachLimit(Run(5, 3), StepLimits(80));
  ExpectStopsOnRequest(Run(200, -1));

  ExpectDamagedStringRunsAlike({entry, At("Keep")}, 20261215, 10);
}

}  // namespace
}  // namespace zefa
