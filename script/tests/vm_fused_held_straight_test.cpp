// FOR bodies of one run of extended arithmetic made by the held-value
// passes, whose plan the passes keep from one entry to the next: entered
// again after each stop check and from an outer loop that changes a kept
// place between entries, on frame places at several depths of the stack,
// the same module run again, two modules whose bodies lie at the same
// offsets, and runs on another thread; against the plain instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Stats: a running mean and variance, K the modulus of the values; Outer:
// Stats' body as the inner loop of another, which moves the mean and the
// count (both kept in registers) before each entry; Locals: Stats on frame
// places, which Frames runs at three depths of the stack in turn.
// The body of Stats is the one the second module changes (Op).
std::string HeldStraightSource(const char* Op) {
  return std::string(
             "module HELDLINE;\ndefinition\nvar N, K: integer; X, C, Mean, M2, Y: extended;\nimplementation\n"
             "function Stats;\nvar I: integer; D: extended;\n"
             "begin for I := 1 to N do X := (I mod K) * Y + 3; C := C + 1; D := X - Mean;\n"
             "  Mean := Mean ") +
         Op +
         " D / C; M2 := M2 + D * (X - Mean); end for; end Stats;\n"
         "function Outer;\nvar I, J: integer; D: extended;\n"
         "begin for J := 1 to K do Mean := Mean * 0.5 - J; C := C + J;\n"
         "  for I := 1 to N do X := (I mod 7) * Y + 3; C := C + 1; D := X - Mean;\n"
         "  Mean := Mean + D / C; M2 := M2 + D * (X - Mean); end for; end for; end Outer;\n"
         "function Locals;\nvar I: integer; A, B, E: extended;\n"
         "begin A := Mean; B := 0; for I := 1 to N do X := (I mod K) * Y + 3; C := C + 1; E := X - A;\n"
         "  A := A + E / C; B := B + E * (X - A); end for; Mean := A; M2 := M2 + B; end Locals;\n"
         "function Deeper;\nvar P, Q: extended;\nbegin P := 1; Q := 2; Locals; Mean := Mean + P * Q; end Deeper;\n"
         "function Deepest;\nvar P: extended;\nbegin P := 3; Deeper; Mean := Mean - P; end Deepest;\n"
         "function Frames;\nbegin Locals; Deeper; Deepest; Locals; Deepest; Deeper; end Frames;\n"
         "end HELDLINE;\n";
}

// The values a loop starts from.
struct TLineStart {
  int32_t K = 1;
  long double C = 0, Mean = 0, Y = 0;
};

struct ScriptHeldStraight : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(HeldStraightSource("+").c_str());
  }
  // Sets the data area Data to Start, with N at Count.
  void Set(uint8_t* Data, int32_t Count, const TLineStart& Start) const {
    std::memcpy(Data + nAt, &Count, 4);
    std::memcpy(Data + VarAt("K"), &Start.K, 4);
    const auto ext = [&](const char* Name, long double V) {
      uint8_t b[kExtendedSize];
      LongDoubleToExtended(V, b);
      std::memcpy(Data + VarAt(Name), b, kExtendedSize);
    };
    ext("C", Start.C);
    ext("Mean", Start.Mean);
    ext("Y", Start.Y);
  }
  // Runs Function of Code with N at Count from Start.
  TRunOf RunOf(const std::vector<uint8_t>& Code, const char* Function, int32_t Count, const TLineStart& Start) const {
    const int32_t at = At(Function);
    return [=, this](bool F) {
      const TOutcome out = RunProgram(Code, at, F, [&](TProgram& p) { Set(p.At(0), Count, Start); });
      EXPECT_TRUE(X87Empty()) << Function;
      return out;
    };
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TLineStart& Start) const {
    return RunOf(module->Code, Function, Count, Start);
  }
  // Runs Function of the fixture's module itself (its translation kept
  // from run to run) with N at Count from Start.
  TOutcome RunOwn(const char* Function, int32_t Count, const TLineStart& Start, bool Fused) const {
    const TOutcome out =
        RunModule(Fused, At(Function), [&](std::vector<uint8_t>& data) { Set(data.data(), Count, Start); });
    EXPECT_TRUE(X87Empty()) << Function;
    return out;
  }
};

TEST_F(ScriptHeldStraight, GiveThePlainValuesAndErrors) {
  int straight = 0;
  for (const TFusedOp& f : module->Translation()->Ops) straight += f.Handler == fhLoopExpr;
  EXPECT_EQ(straight, 3);
  using TCase = TStartCase<TLineStart>;
  const TCase cases[] = {
      // Past several stop checks.
      {"Stats", 3000, {250, 0, 0, 0.5}, ""},
      {"Stats", 3000, {7, -1e4, 1e6, -0.25}, ""},
      {"Outer", 300, {9, 0, 0, 0.5}, ""},
      {"Outer", 40, {200, 5, -3, 1.5}, ""},
      {"Locals", 3000, {250, 0, 0, 0.5}, ""},
      {"Frames", 700, {13, 0, 2, 0.75}, ""},
      // A count that comes to zero in the first pass and part way, read
      // at the division; no modulus at all.
      {"Stats", 100, {4, -1, 0, 0.5}, "Floating point division by zero"},
      {"Stats", 100, {4, -40, 0, 0.5}, "Floating point division by zero"},
      {"Outer", 100, {4, -53, 0, 0.5}, "Floating point division by zero"},
      {"Locals", 100, {4, -40, 0, 0.5}, "Floating point division by zero"},
      {"Stats", 100, {0, 0, 0, 0.5}, "Division by zero"},
      // The values out of range in the second pass.
      {"Stats", 100, {10, 0, 0, 1e4931L}, "Floating point overflow"},
      {"Frames", 100, {10, 0, 0, 1e4931L}, "Floating point overflow"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " K " + std::to_string(c.Start.K);
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldStraight, StopWhereThePlainRunStops) {
  const std::vector<int64_t> limits = StepLimits(80, {1024, 2048, 3072}, 6);
  const TLineStart start{250, 0, 0, 0.5};
  ExpectStopsAtEachLimit(RunOf("Stats", 3000, start), limits, "Stats");
  ExpectStopsAtEachLimit(RunOf("Outer", 100, {40, 0, 0, 0.5}), limits, "Outer");
  ExpectStopsAtEachLimit(RunOf("Frames", 400, start), limits, "Frames");
  ExpectStopsOnRequest(RunOf("Stats", 3000, start));
}

TEST_F(ScriptHeldStraight, KeptPlansHoldAcrossRunsModulesAndThreads) {
  // The same module (its translation kept) run again, from other values.
  const TLineStart starts[] = {{250, 0, 0, 0.5}, {7, -1e4, 1e6, -0.25}, {4, -40, 0, 0.5}};
  for (const char* f : {"Stats", "Frames"})
    for (const TLineStart& s : starts) {
      const TOutcome plain = RunOwn(f, 2500, s, false);
      for (int again = 0; again < 2; ++again)
        ExpectSameEnd(RunOwn(f, 2500, s, true), plain, std::string(f) + " again " + std::to_string(again));
    }

  // A second module whose bodies lie at the same offsets, one operation
  // changed, run in turn with the first: each on its own plan.
  const TOwned<TZCPUModule> other = Compile(HeldStraightSource("-"));
  ASSERT_EQ(other->Code.size(), module->Code.size());
  for (int round = 0; round < 3; ++round)
    for (const std::vector<uint8_t>* code : {&module->Code, &other->Code}) {
      const std::string what = (code == &module->Code ? "first " : "second ") + std::to_string(round);
      SameEnd(RunOf(*code, "Stats", 2500, starts[round]), what);
    }

  // Another thread, between runs on this one: its own plans.
  const TOutcome plain = RunOwn("Stats", 2500, starts[0], false);
  ExpectSameEnd(RunOwn("Stats", 2500, starts[0], true), plain, "this thread");
  TOutcome there;
  std::thread([&] { there = RunOwn("Stats", 2500, starts[0], true); }).join();
  ExpectSameEnd(there, plain, "other thread");
  ExpectSameEnd(RunOwn("Stats", 2500, starts[0], true), plain, "this thread again");
}

TEST_F(ScriptHeldStraight, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Stats", "Outer"}) CheckDamagedCopiesWithN(20261216, 300, f, 16, At(f), 20);
}

}  // namespace
}  // namespace zefa
