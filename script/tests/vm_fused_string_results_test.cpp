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

struct ScriptFusedStringResults : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    Load(kStringResultsSource);
    entry = At("Take");
  }
  TOutcome Run(bool Fused, int32_t N, int32_t Bad, const std::vector<uint8_t>* Code = nullptr, int32_t Start = -1,
               size_t* Live = nullptr) const {
    const int32_t nAt = this->nAt, badAt = VarAt("Bad");
    return RunModule(
        Fused, Start < 0 ? entry : Start,
        [=](std::vector<uint8_t>& D) {
          std::memcpy(D.data() + nAt, &N, 4);
          std::memcpy(D.data() + badAt, &Bad, 4);
        },
        Code, Live);
  }
  TRunOf Run(int32_t N, int32_t Bad = 0) const {
    return [=, this](bool Fused) { return Run(Fused, N, Bad); };
  }
  // Runs plain and fused: they end alike, with as many strings live.
  TOutcome ExpectSameRun(int32_t N, int32_t Bad, const std::string& What) const {
    size_t livePlain = 0, liveFused = 0;
    const TOutcome plain = Run(false, N, Bad, nullptr, -1, &livePlain);
    const TOutcome fused = Run(true, N, Bad, nullptr, -1, &liveFused);
    ExpectSameEnd(fused, plain, What);
    EXPECT_EQ(liveFused, livePlain) << What;
    return plain;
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

  TStringPool& pool = TStringPool::Instance();
  int tooLong = 0, outOfMemory = 0;
  for (const size_t length : {2, 3, 5, 15, 16, 25, 26}) {
    TRestoreOnExit<size_t> keep(pool.MaxLength);
    pool.MaxLength = length;
    tooLong += SameEnd(Run(30, -1), "length " + std::to_string(length)).Error == "String too long";
  }
  for (const size_t total : {10, 30, 45, 60, 80, 100, 130}) {
    TRestoreOnExit<size_t> keep(pool.MaxTotal);
    pool.MaxTotal = total;
    outOfMemory += SameEnd(Run(30, -1), "total " + std::to_string(total)).Error == "Out of string memory";
  }
  EXPECT_GE(tooLong, 4);
  EXPECT_GE(outOfMemory, 4);

  ExpectStopsAtEachLimit(Run(5, -1), StepLimits(200));
  ExpectStopsAtEachLimit(Run(5, 3), StepLimits(80));
  ExpectStopsOnRequest(Run(200, -1));

  ExpectDamagedRunsEndAlike(module->Code, {entry, At("Keep")}, 20261215, 1000,
                            [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                const std::string& What, bool& Failed) {
                              const auto n = static_cast<int32_t>(rng() % 10) - 1, bad = static_cast<int32_t>(rng() % 10);
                              size_t livePlain = 0, liveFused = 0;
                              const TOutcome fused = Run(true, n, bad, &Code, Start, &liveFused);
                              const TOutcome plain = Run(false, n, bad, &Code, Start, &livePlain);
                              ASSERT_EQ(fused.Error, plain.Error) << What;
                              ASSERT_EQ(fused.Data, plain.Data) << What;
                              ASSERT_EQ(liveFused, livePlain) << What;
                              Failed = !fused.Error.empty();
                            });
}

}  // namespace
}  // namespace zefa
