// Strings compared with constants as one step (fhStrTest) against the
// plain instructions: every relation with the constant on either side,
// tested or stored, on frame, data and VAR places, with empty texts, texts
// of 8, 16 and 17 bytes and bytes past ASCII; the same values, handles and
// live strings, the pool's limits met part way, every step limit of the
// first passes, a stop request and damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "script/natives.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Walk's loop body: each constant compared with W by each relation, the
// constant on the left and on the right, tested by IF; stored results;
// a data place (U) and a VAR's place (Check's P) compared too.
std::string StringTestsSource() {
  const char* consts[] = {"''", "'pen'", "'abcdefgh'", "'abcdefghijklmnop'", "'abcdefghijklmnopq'", "'\xc3\xa9\xe2\x82\xac'"};
  const char* rels[] = {"=", "<>", "<", ">", "<=", ">="};
  std::string body;
  for (const char* c : consts)
    for (const char* r : rels) {
      body += std::string("    if W ") + r + " " + c + " then K := K * 3 + 1; else K := K * 3; end if;\n";
      body += std::string("    if ") + c + " " + r + " W then K := K + 5; end if;\n";
    }
  return "module STRTESTS;\ndefinition\nimport SYSFUNC;\n"
         "var N, R: integer; F: boolean; S, T, U: string;\nimplementation\n"
         "function Check(var P: string; Q: string): integer;\nvar K: integer; B: boolean;\n"
         "begin K := 0; if P >= 'pen' then K := 1; end if; B := 'abcdefghijklmnop' <> P;\n"
         "  if B then K := K + 2; end if; if Q < '\xc3\xa9' then K := K + 4; end if; result := K; end Check;\n"
         "function Walk;\nvar I, K: integer; W: string; B: boolean;\n"
         "begin K := 0; U := 'abcdefgh';\n"
         "  S := 'penabcdefghijklmnopq\xc3\xa9\xe2\x82\xac' + 'pen' + 'abcdefghijklmnop' + 'zz';\n"
         "  for I := 1 to N do W := COPY(S, I mod 31 + 1, I mod 18);\n" +
         body +
         "    B := W = 'pen'; F := 'abcdefgh' > W; if B or F then K := K + 11; end if;\n"
         "    if U = 'abcdefgh' then U := W; else U := 'abcdefgh'; end if;\n"
         "    K := K + Check(W, W); T := W + '.';\n"
         "  end for; R := K; end Walk;\nend STRTESTS;\n";
}

struct ScriptFusedStringTests : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    source = StringTestsSource();
    Load(source.c_str());
    entry = At("Walk");
  }
  std::string source;
  TOutcome Run(bool Fused, int32_t N, const std::vector<uint8_t>* Code = nullptr, int32_t Start = -1,
               size_t* Live = nullptr) const {
    const int32_t nAt = this->nAt;
    return RunModule(
        Fused, Start < 0 ? entry : Start, [=](std::vector<uint8_t>& D) { std::memcpy(D.data() + nAt, &N, 4); }, Code,
        Live);
  }
  TRunOf Run(int32_t N) const {
    return [=, this](bool Fused) { return Run(Fused, N); };
  }
};

TEST_F(ScriptFusedStringTests, GiveThePlainValuesStringsAndErrors) {
  int steps = 0, constFirst = 0, stored = 0, onStack = 0, vars = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    if (f.Handler != fhStrTest) continue;
    ++steps;
    constFirst += (f.Pushed & kStrConstFirst) != 0;
    stored += f.EndSp != 0;
    onStack += f.L.Kind == TFusedOperand::Stack;
    vars += f.L.Kind == TFusedOperand::Var;
  }
  EXPECT_GE(steps, 70);
  EXPECT_GE(constFirst, 36);
  EXPECT_GE(stored, 2);
  EXPECT_GE(onStack, 1);
  EXPECT_GE(vars, 1);

  for (const int32_t n : {0, 1, 7, 31, 100}) {
    size_t livePlain = 0, liveFused = 0;
    const TOutcome plain = Run(false, n, nullptr, -1, &livePlain);
    const TOutcome fused = Run(true, n, nullptr, -1, &liveFused);
    EXPECT_EQ(plain.Error, "") << n;
    ExpectSameEnd(fused, plain, "N " + std::to_string(n));
    EXPECT_EQ(liveFused, livePlain) << n;
  }

  // The pool's limits met part way fail the same instruction of the same
  // pass: a constant too long, the strings' bytes together.
  TStringPool& pool = TStringPool::Instance();
  int tooLong = 0, outOfMemory = 0;
  for (const size_t length : {3, 8, 15, 16, 17, 40}) {
    TRestoreOnExit<size_t> keep(pool.MaxLength);
    pool.MaxLength = length;
    tooLong += SameEnd(Run(40), "length " + std::to_string(length)).Error == "String too long";
  }
  for (const size_t total : {30, 45, 60, 75, 90, 120}) {
    TRestoreOnExit<size_t> keep(pool.MaxTotal);
    pool.MaxTotal = total;
    outOfMemory += SameEnd(Run(40), "total " + std::to_string(total)).Error == "Out of string memory";
  }
  EXPECT_GE(tooLong, 3);
  EXPECT_GE(outOfMemory, 3);

  ExpectStopsAtEachLimit(Run(4), StepLimits(200));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedRunsEndAlike(module->Code, {entry, At("Check")}, 20261216, 1000,
                            [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                const std::string& What, bool& Failed) {
                              const auto n = static_cast<int32_t>(rng() % 12) - 1;
                              size_t livePlain = 0, liveFused = 0;
                              const TOutcome fused = Run(true, n, &Code, Start, &liveFused);
                              const TOutcome plain = Run(false, n, &Code, Start, &livePlain);
                              ASSERT_EQ(fused.Error, plain.Error) << What;
                              ASSERT_EQ(fused.Data, plain.Data) << What;
                              ASSERT_EQ(liveFused, livePlain) << What;
                              Failed = !fused.Error.empty();
                            });
}

}  // namespace
}  // namespace zefa
