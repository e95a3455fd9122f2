// String natives whose results go straight into variables (a native's
// call writing its result's place, the releases of its string temporaries,
// the assignment of its result), fused against the plain instructions: the
// same values, handles, live strings and errors (a native that fails, a
// variable that is also the native's argument, the pool's limits), at
// every step limit of the first passes and on damaged copies; results
// into variables whose old strings are shared or held alone.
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
    const int32_t r = ExpectCleanRun(n, -1, what);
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

// Give assigns the string results of natives of each kind (a piece, a
// trimmed, upper- and lower-case copy, a number, a repeated character) to
// variables whose old string another variable shares (the assignment
// drops one reference) or holds alone (it frees it), the results empty, of
// one byte, of 15, 16 and 17 bytes; MAKESTR fails at pass Bad.
const char* const kSharedResultsSource =
    "module STRSHARE;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T, U: string;\nimplementation\n"
    "function Give;\nvar I, K: integer; A, B, C, D: string;\n"
    "begin K := 0; A := 'shared at the start'; B := A; S := A;\n"
    "  for I := 1 to N do\n"
    "    A := COPY('0123456789abcdefghijklmnopqrstuvwxyz', I mod 5 + 1, I mod 18);\n"
    "    C := B; B := TRIM(A + '  '); S := UPPERCASE(B); T := LOWERCASE(S); U := TRIMLEFT('   ' + T);\n"
    "    D := INTTOSTR(I * 12345); C := D; D := MAKESTR('z', (I mod 3) * 8);\n"
    "    if I = Bad then S := MAKESTR('q', 100000000); end if;\n"
    "    K := K + LENGTH(A) + LENGTH(B) * 2 + LENGTH(C) * 3 + LENGTH(D) * 5 + LENGTH(U) * 7;\n"
    "  end for;\n"
    "  R := K; end Give;\n"
    "end STRSHARE;\n";

struct ScriptFusedSharedResults : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kSharedResultsSource, "Give");
  }
};

// The results' strings, and the old strings their variables let go, end
// as the plain instructions leave them: values, handles, live strings,
// the failing native's error, the pool's limits reached at a result, the
// step limits, a stop request and damaged copies.
TEST_F(ScriptFusedSharedResults, EndAsThePlainInstructions) {
  for (const int32_t n : {0, 1, 2, 17, 40}) {
    const std::string what = "N " + std::to_string(n);
    EXPECT_EQ(ExpectSameRun(n, -1, what).Error, "") << what;
  }
  for (const int32_t bad : {1, 2, 16})
    EXPECT_EQ(ExpectSameRun(20, bad, "bad at " + std::to_string(bad)).Error, "String too long");

  ExpectPoolLimitsAlike(Run(36, -1), {1, 4, 15, 16, 17}, {20, 40, 70, 100, 140}, 3);

  ExpectStopsAtEachLimit(Run(6, -1), StepLimits(160));
  ExpectStopsAtEachLimit(Run(4, 2), StepLimits(60));
  ExpectStopsOnRequest(Run(200, -1));

  ExpectDamagedStringRunsAlike({entry}, 20261216, 10);
}

}  // namespace
}  // namespace zefa
