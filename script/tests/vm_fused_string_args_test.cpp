// Strings handed to a script function as value parameters from the
// caller's own variable, from a module variable and from a computed
// argument's neighbour, fused against the plain instructions: the same
// values, handles, live strings and errors, where the caller's variable
// holds a handle of no live string (the share fails part way through the
// call's copies), under the pool's limits, at every step limit of the
// first passes, on a stop request and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Score takes an integer computed by the call, the caller's W and the
// module's S, reads both strings with natives and changes its copy of W;
// Walk calls it with W shared or held only there (made anew every fifth
// pass), starts S again at pass Bad, and calls Pair, whose two strings
// come first, with the same variable twice.
const char* const kStringArgsSource =
    "module STRARGS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T: string;\nimplementation\n"
    "function Score(K: integer; P, Q: string): integer;\n"
    "begin if K > 5 then result := LENGTH(P) + POS('a', Q) + K; P := P + 'x'; else result := K - LENGTH(P); end if;"
    " end Score;\n"
    "function Pair(A, B: string; K: integer): integer;\n"
    "begin result := LENGTH(A) * 10 + LENGTH(B) + K; end Pair;\n"
    "function Walk;\nvar I, K: integer; W: string;\n"
    "begin K := 0; W := 'banana';\n"
    "  for I := 1 to N do\n"
    "    if I mod 5 = 0 then W := COPY('bandanas', 1, I mod 8 + 1); end if;\n"
    "    K := K + Score(I mod 10, W, S);\n"
    "    K := K + Pair(W, W, I);\n"
    "    if I = Bad then S := COPY(W, 2, 3); end if;\n"
    "  end for;\n"
    "  R := K; T := W + S; end Walk;\n"
    "end STRARGS;\n";

struct ScriptFusedStringArgs : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kStringArgsSource, "Walk");
  }
  // A run with the module's S holding Handle at the start (a handle of no
  // live string but 0), N passes.
  TOutcome RunWithS(bool Fused, int32_t N, uint32_t Handle, size_t* Live) const {
    const int32_t nAt = this->nAt, sAt = VarAt("S");
    return RunModule(
        Fused, entry,
        [=](std::vector<uint8_t>& D) {
          std::memcpy(D.data() + nAt, &N, 4);
          std::memcpy(D.data() + sAt, &Handle, 4);
        },
        nullptr, Live);
  }
};

// The calls' copies share their strings as the plain instructions do: the
// same values and live strings with W shared and held alone; a handle of
// no live string in S fails the share of the call's third copy, after
// the first two were made, with the plain error; the pool's limits, the
// step limits, a stop request and damaged copies end as the plain run.
TEST_F(ScriptFusedStringArgs, ShareAsThePlainCopies) {
  for (const int32_t n : {0, 1, 6, 7, 25}) {
    const std::string what = "N " + std::to_string(n);
    const int32_t r = ExpectCleanRun(n, 0, what);
    if (n > 0) {
      EXPECT_NE(r, 0) << what;
    }
  }
  for (const int32_t bad : {1, 4, 5, 9}) ExpectSameRun(12, bad, "bad at " + std::to_string(bad));

  // Handles of no live string: a slot past the table's end, a stale
  // generation of a slot in use, and a slot released.
  for (const uint32_t handle : {0x00000400u, 0x7F000001u, 0x01000002u, 0xFF00FFFFu}) {
    const std::string what = "S handle " + std::to_string(handle);
    size_t livePlain = 0, liveFused = 0;
    const TOutcome plain = RunWithS(false, 8, handle, &livePlain);
    const TOutcome fused = RunWithS(true, 8, handle, &liveFused);
    EXPECT_NE(plain.Error, "") << what;
    ExpectSameEnd(fused, plain, what);
    EXPECT_EQ(liveFused, livePlain) << what;
  }

  ExpectPoolLimitsAlike(Run(30, 3), {2, 3, 5, 6, 8}, {7, 9, 12, 14, 16, 20}, 3);

  ExpectStopsAtEachLimit(Run(12), StepLimits(140));
  ExpectStopsAtEachLimit(Run(7, 2), StepLimits(60));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedStringRunsAlike({entry, At("Score"), At("Pair")}, 20261217, 12);
}

}  // namespace
}  // namespace zefa
