// Long string constants handed to natives and to a function's string
// parameter, which the callee changes, natives' string results compared
// and counted, fused against the plain instructions: the same values,
// handles, live strings and errors (a native failing part way, the pool's
// limits), at every step limit of the first passes and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Walk cuts pieces of two long constants of the same length (so that the
// pool's spare buffer holds the other text half of the time), passes a
// long text and a piece to Grow, which changes its copy and fails in
// STRTOINT at pass Bad, compares short pieces (non-ASCII bytes, prefixes,
// 16 bytes exactly) and counts them. R is -1 where the caller's text
// changed.
const char* const kStringNativesSource =
    "module STRNATS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T: string;\nimplementation\n"
    "function Grow(P: string; K: integer): integer;\n"
    "begin P := P + COPY('0123456789abcdefghij', K mod 20 + 1, 3);\n"
    "  if K = Bad then result := STRTOINT(P); else result := LENGTH(P) + K; end if; end Grow;\n"
    "function Walk;\nvar I, K: integer; A, B, C: string;\n"
    "begin K := 0; A := 'same length text one'; C := '\xC3\xA9\xE2\x82\xAC' + 'x';\n"
    "  for I := 1 to N do\n"
    "    if I mod 2 = 0 then B := COPY('same length text one', I mod 7 + 1, I mod 9 + 2);\n"
    "    else B := COPY('same length text two', I mod 5 + 1, 16); end if;\n"
    "    K := K + Grow(A, I) + Grow(B, I + 1);\n"
    "    if B < A then K := K + 1; elseif B = A then K := K + 2; end if;\n"
    "    if COPY(C, 1, I mod 4) < C then K := K + 4; end if;\n"
    "    if UPPERCASE(B) >= 'SAME LENGTH TEXT' then K := K + 8; end if;\n"
    "    if C + B > B + C then K := K + 16; end if;\n"
    "    K := K + LENGTH(C + B) * 32;\n"
    "  end for;\n"
    "  if A <> 'same length text one' then K := -1; end if;\n"
    "  R := K; S := A + B; T := C; end Walk;\n"
    "end STRNATS;\n";

struct ScriptFusedStringNatives : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kStringNativesSource, "Walk");
  }
};

// The runs give the plain values, handles and live strings, the caller's
// text stays as it was, the native's error part way is the plain one, the
// pool's length and memory limits fail the same instruction, the runs stop
// where the plain run stops, and damaged copies end as the plain run.
TEST_F(ScriptFusedStringNatives, GiveThePlainValuesStringsAndErrors) {
  for (const int32_t n : {0, 1, 2, 7, 40}) {
    const std::string what = "N " + std::to_string(n);
    const int32_t r = ExpectCleanRun(n, 0, what);
    EXPECT_GE(r, 0) << what;
    if (n > 0) {
      EXPECT_GT(r, 0) << what;
    }
  }
  for (const int32_t bad : {1, 2, 5, 6})
    EXPECT_NE(ExpectSameRun(9, bad, "bad at " + std::to_string(bad)).Error.find("is not a valid integer value"),
              std::string::npos);

  ExpectPoolLimitsAlike(Run(30), {3, 15, 16, 19, 20, 22}, {10, 30, 50, 70, 90, 110}, 3);

  ExpectStopsAtEachLimit(Run(6), StepLimits(160));
  ExpectStopsAtEachLimit(Run(6, 3), StepLimits(50));
  ExpectStopsOnRequest(Run(200));

  ExpectDamagedStringRunsAlike({entry}, 20261216, 10);
}

}  // namespace
}  // namespace zefa
