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

struct ScriptFusedStringTests : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(StringTestsSource().c_str(), "Walk");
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

  for (const int32_t n : {0, 1, 7, 31, 100}) EXPECT_EQ(ExpectSameRun(n, 0, "N " + std::to_string(n)).Error, "") << n;

  // The pool's limits met part way fail the same instruction of the same
  // pass: a constant too long, the strings' bytes together.
  ExpectPoolLimitsAlike(Run(40), {3, 8, 15, 16, 17, 40}, {30, 45, 60, 75, 90, 120}, 3);

  ExpectStopsAtEachLimit(Run(4), StepLimits(200));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedStringRunsAlike({entry, At("Check")}, 20261216, 12);
}

// Constants of every length up to 17 bytes, each last byte below, at and
// above the variable's, compared by < and = with pieces of every length of
// a text whose bytes run past ASCII: the short ones read as words.
std::string ShortConstantsSource() {
  const std::string text = "abcdefghijklmn\xc3\xa9q";
  std::string body;
  for (size_t len = 1; len <= 17; ++len)
    for (const int step : {-1, 0, 1}) {
      const std::string c = "'" + text.substr(0, len - 1) + static_cast<char>(text[len - 1] + step) + "'";
      body += "    if W < " + c + " then K := K * 3 + 1; elseif W = " + c + " then K := K + 7; end if;\n";
    }
  return "module STRSHORT;\ndefinition\nimport SYSFUNC;\nvar N, R: integer; S: string;\nimplementation\n"
         "function Walk;\nvar I, K: integer; W: string;\n"
         "begin K := 0; S := '" + text + "';\n"
         "  for I := 1 to N do W := COPY(S, I mod 3 + 1, I mod 19);\n" + body +
         "    K := K + POS('mn', W) + POS('ghijklmn\xc3\xa9', W) * 2;\n" +
         "  end for; R := K; end Walk;\nend STRSHORT;\n";
}

struct ScriptFusedShortConstants : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(ShortConstantsSource().c_str(), "Walk");
  }
};

TEST_F(ScriptFusedShortConstants, CompareAsTheLibraryDoes) {
  int wide = 0, other = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    if (f.Handler != fhStrTest) continue;
    ((f.Pushed & kStrWideConst) ? wide : other) += 1;
  }
  EXPECT_GE(wide, 40);
  EXPECT_GE(other, 2);
  for (const int32_t n : {1, 19, 60}) EXPECT_EQ(ExpectSameRun(n, 0, "N " + std::to_string(n)).Error, "") << n;
  ExpectStopsAtEachLimit(Run(2), StepLimits(150));
  ExpectDamagedStringRunsAlike({entry}, 20261218, 4);
}

// A zero byte written into a short constant's text (first, middle, last)
// ends it there, for a comparison and for a native's argument alike.
TEST_F(ScriptFusedShortConstants, EndAtAZeroByteInTheText) {
  std::vector<std::pair<int64_t, uint32_t>> texts;
  for (const TFusedOp& f : module->Translation()->Ops)
    if ((f.Handler == fhStrTest || f.Kind == fkPushStr) && (f.Pushed & kStrWideConst) && f.Size > 1)
      texts.emplace_back(f.Target, f.Size);
  ASSERT_GE(texts.size(), 20u);
  for (const auto& [at, size] : texts)
    for (const uint32_t k : {0u, size / 2, size - 1}) {
      std::vector<uint8_t> code = module->Code;
      code[static_cast<size_t>(at + k)] = 0;
      const std::string what = "text at " + std::to_string(at) + ", zero at " + std::to_string(k);
      size_t livePlain = 0, liveFused = 0;
      const TOutcome plain = Run(false, 20, 0, &code, entry, &livePlain);
      const TOutcome fused = Run(true, 20, 0, &code, entry, &liveFused);
      ExpectSameEnd(fused, plain, what);
      EXPECT_EQ(liveFused, livePlain) << what;
    }
}

}  // namespace
}  // namespace zefa
