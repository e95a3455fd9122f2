// Long string constants pushed again and again for natives of every kind
// (a string result, an integer result, two string arguments, a native that
// fails), fused against the plain instructions: the same values, handles,
// live strings and errors, under the pool's limits, at every step limit of
// the first passes and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Each pass pushes long constants (two of 20 bytes, so that the pool's
// spare holds the other one at times, one of 16 bytes exactly, and one of
// 24 bytes pushed twice in a statement) into COPY, UPPERCASE, TRIM,
// LENGTH, POS and COMPARE, keeps a piece in a variable whose old string
// goes, and at pass Bad hands STRTOINT a long constant it refuses.
const char* const kStringConstantsSource =
    "module STRCONS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T: string;\nimplementation\n"
    "function Walk;\nvar I, K: integer; A, B: string;\n"
    "begin K := 0; A := 'start';\n"
    "  for I := 1 to N do\n"
    "    if I mod 3 = 0 then B := COPY('same length text one', I mod 7 + 1, 5);\n"
    "    else B := COPY('same length text two', I mod 5 + 1, I mod 4); end if;\n"
    "    if B < A then K := K + 1; elseif B = A then K := K + 2; end if;\n"
    "    A := UPPERCASE('sixteen bytes ab');\n"
    "    K := K + LENGTH('twenty-four bytes of it!') + POS('of', 'twenty-four bytes of it!') * 3;\n"
    "    K := K + COMPARE('same length text one', 'same length text two') * 5;\n"
    "    T := TRIM('   a padded long text   ') + B;\n"
    "    if I = Bad then K := K + STRTOINT('not a number, and long'); end if;\n"
    "  end for;\n"
    "  R := K; S := A + B; end Walk;\n"
    "end STRCONS;\n";

struct ScriptFusedStringConstants : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kStringConstantsSource, "Walk");
  }
};

TEST_F(ScriptFusedStringConstants, GiveThePlainValuesStringsAndErrors) {
  for (const int32_t n : {0, 1, 2, 3, 8, 40}) {
    const std::string what = "N " + std::to_string(n);
    const int32_t r = ExpectCleanRun(n, 0, what);
    if (n > 0) {
      EXPECT_NE(r, 0) << what;
    }
  }
  for (const int32_t bad : {1, 2, 3, 7})
    EXPECT_NE(ExpectSameRun(9, bad, "bad at " + std::to_string(bad)).Error.find("is not a valid integer value"),
              std::string::npos);

  // Lengths below and at the constants' (16, 20, 24 bytes), and totals
  // reached part way through a pass.
  ExpectPoolLimitsAlike(Run(20), {15, 16, 19, 20, 23, 24}, {20, 40, 60, 80, 100, 130}, 3);

  ExpectStopsAtEachLimit(Run(5), StepLimits(115));
  ExpectStopsAtEachLimit(Run(5, 4), StepLimits(60));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedStringRunsAlike({entry}, 20261217, 10);
}

}  // namespace
}  // namespace zefa
