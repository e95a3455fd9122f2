// An integer operation whose result an IF compares at once, and one
// assigned through a VAR's place (a function's result, a VAR parameter),
// each run as one step, against the plain instructions: every operation
// and relation, a division by zero in either, VARs naming the data area
// and the caller's frame, the calls made each pass of a LOOP, every step
// limit across them, a stop request, and damaged copies.
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Tests compares each operation of two places (frame and data) with every
// relation; Put assigns each through its VAR, by Op; Step halves or steps
// down, called each pass of Run's LOOP. Bad divides in Tests, and Put's
// divisor is I MOD 9 - Bad. Entry sets N and Bad where N is 0 (as on a
// zeroed data area) and runs Run.
const char* const kIntJoinsSource =
    "module INTJOIN;\ndefinition\nvar N, R, K, M, Bad: integer;\nimplementation\n"
    "function Step(X: integer): integer;\n"
    "begin if X mod 2 = 0 then result := X div 2; else result := X - 1; end if; end Step;\n"
    "function Tests(X, Y: integer): integer;\nvar T: integer;\n"
    "begin T := 0;\n"
    "  if X + Y > 10 then T := T + 1; end if; if X - Y < 0 then T := T + 2; end if;\n"
    "  if X * Y >= 40 then T := T + 4; end if; if X div Bad <= 3 then T := T + 8; end if;\n"
    "  if X mod Bad <> 1 then T := T + 16; end if; if (X and Y) = 0 then T := T + 32; end if;\n"
    "  if (X or M) > K then T := T + 64; end if; if (X xor Y) < M then T := T + 128; end if;\n"
    "  if (Y shl 3) >= X then T := T + 256; end if; if (K shr 1) = Y then T := T + 512; end if;\n"
    "  result := T; end Tests;\n"
    "function Put(var V: integer; X, Y, Op: integer);\n"
    "begin if Op = 0 then V := X + Y; elseif Op = 1 then V := X - Y; elseif Op = 2 then V := X * Y;\n"
    "  elseif Op = 3 then V := X div Y; elseif Op = 4 then V := X mod Y; elseif Op = 5 then V := X and Y;\n"
    "  elseif Op = 6 then V := X or Y; elseif Op = 7 then V := X xor Y; elseif Op = 8 then V := X shl Y;\n"
    "  else V := X shr Y; end if; end Put;\n"
    "function Run;\nvar I, T, A, X, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do\n"
    "    Put(A, I * 7 - 50, I mod 9 - Bad, I mod 10); T := T + A;\n"
    "    Put(K, T, I mod 5 + 1, (I + 4) mod 10); Put(M, K, 3, (I + 7) mod 10);\n"
    "    X := I mod 40 + 2; Go := 100;\n"
    "    loop Go times X := Step(X); T := T + 1; if X <= 1 then Go := 0; end if; end loop;\n"
    "    T := T + Tests(T mod 100, I mod 13);\n"
    "  end for;\n"
    "  R := T; end Run;\n"
    "function Entry;\nbegin if N = 0 then N := 20; Bad := 7; end if; Run; end Entry;\n"
    "end INTJOIN;\n";

struct ScriptFusedIntJoins : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kIntJoinsSource);
  }
  TRunOf Run(int32_t N, int32_t Bad, const std::vector<uint8_t>* Code = nullptr) const {
    return [=, this](bool Fused) {
      return RunProgram(Code ? *Code : module->Code, At("Run"), Fused, [=, this](TProgram& p) {
        p.SetInt(nAt, N);
        p.SetInt(VarAt("Bad"), Bad);
      });
    };
  }
  // How many sequences of the function starting at From (up to To) have
  // the handler H.
  int Count(uint8_t H, const char* From, const char* To) const {
    int n = 0;
    for (const TFusedOp& f : module->Translation()->Ops)
      n += f.Handler == H && f.Next > static_cast<uint32_t>(At(From)) && f.Next <= static_cast<uint32_t>(At(To));
    return n;
  }
};

TEST_F(ScriptFusedIntJoins, JoinEachTestedOperationAndVarAssignment) {
  EXPECT_EQ(Count(fhStaticIntOpTest, "Step", "Tests"), 1);
  EXPECT_EQ(Count(fhStaticIntOpTest, "Tests", "Put"), 10);
  EXPECT_EQ(Count(fhVarIntAssign, "Step", "Tests"), 2);
  EXPECT_EQ(Count(fhVarIntAssign, "Put", "Run"), 10);
}

TEST_F(ScriptFusedIntJoins, GiveThePlainValuesAndErrors) {
  const struct {
    int32_t N, Bad;
    const char* Error;
  } cases[] = {{0, 1, ""},  {1, 1, ""},   {12, 5, ""},  {60, -7, ""}, {60, 100, ""},
               {40, 0, "Division by zero"}, {20, 3, "Division by zero"}};
  for (const auto& c : cases)
    SameEnd(Run(c.N, c.Bad), std::to_string(c.N) + " by " + std::to_string(c.Bad), c.Error);
}

TEST_F(ScriptFusedIntJoins, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run(80, 100), StepLimits(700, {1024, 2048, 3072}, 6), "Run");
  ExpectStopsOnRequest(Run(400, 100));
}

TEST_F(ScriptFusedIntJoins, DamagedCopiesEndAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  const int32_t nAt = this->nAt, badAt = VarAt("Bad");
  int failed = 0;
  CheckDamagedCopies(
      module->Code, 0x17a3, 400,
      [=](std::mt19937& rng) {
        const auto n = static_cast<int32_t>(rng() % 40) - 2, bad = static_cast<int32_t>(rng() % 21) - 10;
        return [=](TProgram& q) {
          q.SetInt(nAt, n);
          q.SetInt(badAt, bad);
        };
      },
      "int_joins", 8, failed, At("Entry"));
  EXPECT_GT(failed, 20);
  EXPECT_LT(failed, 400);
}

}  // namespace
}  // namespace zefa
