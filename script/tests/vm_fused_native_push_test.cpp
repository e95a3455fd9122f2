// Natives called with arguments that plain pushes give (string, char,
// integer, extended and boolean values from variables, parameters, VAR
// parameters and constants), and with arguments that a run computes, whose
// results go into sums, comparisons and ASSIGNs: fused against the plain
// instructions, at every stack size that ends inside a call, at every step
// limit of the first passes, on a stop request and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>

#include "script/natives.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Tally takes a string, a VAR string, a char, an integer and an extended
// parameter and hands each to natives as plain pushes; DELETE and INSERT
// change the VAR string. All calls natives with pushed variables,
// constants and a boolean, and ROUND with an argument its run computes
// (the step runner's call between runs); at pass Bad the text STRTOINT
// reads turns bad, at pass Big ROUND's argument leaves its range.
const char* const kNativePushSource =
    "module NATPUSH;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad, Big: integer; S: string; X: extended;\nimplementation\n"
    "function Tally(T: string; var V: string; C: char; K: integer; E: extended): integer;\nvar P: integer;\n"
    "begin P := POS(C, T) + LENGTH(V); result := LENGTH(T) + K;\n"
    "  if POS('o', T) > P then result := result - ROUND(E); end if;\n"
    "  DELETE(V, 1, 1); INSERT('ab', V, K mod 3 + 1); if LENGTH(V) > 9 then V := 'q'; end if; end Tally;\n"
    "function All;\nvar I, K, L: integer; W, V: string; Ch: char; E: extended; B: boolean;\n"
    "begin W := 'report row'; V := 'xyz'; R := 0; E := 0; S := '7';\n"
    "  for I := 1 to N do\n"
    "    K := ROUND(I * 0.37 + E); R := R + K mod 7;\n"
    "    L := LENGTH(W); B := ODD(L + I); Ch := CHR(65 + I mod 26);\n"
    "    R := R + Tally(W, V, Ch, I, E) - L;\n"
    "    if B then R := R + STRTOINT(S); end if;\n"
    "    R := R + COMPARE(UPPERCASE(V), 'AB') + POS(Ch, 'AEIOU') + STRTOINTDEF(COPY(W, I mod 5 + 1, 2), 3);\n"
    "    if I = Bad then S := '1x'; end if; if I = Big then E := 20000000000000000000.0; end if;\n"
    "  end for; X := E; S := V + W; end All;\n"
    "end NATPUSH;\n";

struct ScriptFusedNativePushes : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    Load(kNativePushSource);
    entry = At("All");
  }
  // A run of All (or from Start on Code) with N, Bad and Big set.
  TOutcome Run(bool Fused, int32_t N, int32_t Bad = 0, int32_t Big = 0, const std::vector<uint8_t>* Code = nullptr,
               int32_t Start = -1) const {
    const int32_t nAt = this->nAt, badAt = VarAt("Bad"), bigAt = VarAt("Big");
    return RunModule(
        Fused, Start < 0 ? entry : Start,
        [=](std::vector<uint8_t>& D) {
          std::memcpy(D.data() + nAt, &N, 4);
          std::memcpy(D.data() + badAt, &Bad, 4);
          std::memcpy(D.data() + bigAt, &Big, 4);
        },
        Code);
  }
  TRunOf Run(int32_t N, int32_t Bad = 0, int32_t Big = 0) const {
    return [=, this](bool Fused) { return Run(Fused, N, Bad, Big); };
  }
};

// The loop's calls (those its pushes go straight into among them) and the
// step runner's give the plain values and errors (STRTOINT of bad text,
// ROUND out of range, both part way), and stop where the plain run stops
// at every stack size, every step limit of the first passes and on a stop
// request; damaged copies end as the plain run.
TEST_F(ScriptFusedNativePushes, GiveThePlainValuesAndErrors) {
  // Pushes that go straight on into a native's call, and calls that the
  // step runner makes between its runs.
  int calls = 0, pushes = 0, push = 0, between = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    calls += f.Kind == fkLongCall;
    pushes += f.Handler == fhPushesLongCall;
    push += f.Handler == fhPushLongCall;
  }
  for (const TExprStep& e : module->Translation()->Steps) between += e.Handler == ExprStepCases()[kCaseNativeCall];
  EXPECT_GE(calls, 15);
  EXPECT_GE(pushes, 4);
  EXPECT_GE(push, 1);
  EXPECT_GE(between, 1);
  struct TCase {
    int32_t N, Bad, Big;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 0, 0, ""},
                                                     {1, 0, 0, ""},
                                                     {40, 0, 0, ""},
                                                     {40, 9, 0, "'1x' is not a valid integer value"},
                                                     {40, 0, 6, "Invalid floating point operation"}}) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(c.Bad) + " " + std::to_string(c.Big);
    const TOutcome plain = SameEnd(Run(c.N, c.Bad, c.Big), what, c.Error);
    if (c.N == 40 && !*c.Error) {
      const int32_t r = IntAt(plain, VarAt("R"));
      EXPECT_NE(r, 0);
    }
  }
  // Every stack size that ends somewhere in a call: in its pushes, the
  // stub's frame, the slots its RETURN pops, or Tally's frame.
  const uint32_t stack = module->StackSize;
  int overflows = 0;
  for (uint32_t size = 8; size <= 400; size += 4) {
    module->StackSize = size;
    overflows += SameEnd(Run(3), "stack " + std::to_string(size)).Error == "Stack Overflow";
  }
  module->StackSize = stack;
  EXPECT_GT(overflows, 40);
  ExpectStopsAtEachLimit(Run(4), StepLimits(200));
  ExpectStopsAtEachLimit(Run(4, 1, 3), StepLimits(110));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedRunsEndAlike(module->Code, {entry}, 20261221, 1000,
                            [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                const std::string& What, bool& Failed) {
                              const auto n = static_cast<int32_t>(rng() % 12) - 1, bad = static_cast<int32_t>(rng() % 12),
                                         big = static_cast<int32_t>(rng() % 12);
                              const TOutcome fused = Run(true, n, bad, big, &Code, Start),
                                             plain = Run(false, n, bad, big, &Code, Start);
                              ASSERT_EQ(fused.Error, plain.Error) << What;
                              ASSERT_EQ(fused.Data, plain.Data) << What;
                              Failed = !fused.Error.empty();
                            });
}

}  // namespace
}  // namespace zefa
