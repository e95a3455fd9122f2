// The callee's frame that a call's sequence builds: only the bytes that no
// copy of an argument writes are zeroed first, so locals read before they
// are set (extended, integer, double and boolean ones, beside parameters
// of each size, padding included) must find zero where an earlier call
// left its values on the stack. Fused against the plain instructions: the
// same values and errors, at every step limit across the calls, on a stop
// request, at the stack overflow of a call, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Each callee reads its locals before it sets them, then sets them to
// what the next call's frame must not see (Gap's temporaries only);
// Ints divides by its C. The calls take arguments a run computes and arguments pushed
// from the frame and the data area.
const char* const kCalleeFramesSource =
    "module CFRAMES;\ndefinition\nvar N, R, K: integer; G: double; E: extended; B: boolean;\n"
    "implementation\n"
    "function Mix(A: extended; J: integer; D: double; P: boolean): extended;\n"
    "var T: extended; L: integer; U: double; Q: boolean;\n"
    "begin result := A + J + D + T + L + U; if P or Q then result := result + 1; end if;\n"
    "  T := A * 2; L := J + 3; U := D - 1; Q := true; end Mix;\n"
    "function Pair(X, Y: double): double;\nvar Z: double;\n"
    "begin result := Y - X + Z; Z := X; end Pair;\n"
    "function Ints(A, C, D: integer): integer;\nvar M: integer;\n"
    "begin result := A * C - D + M + 12 div C; M := A; end Ints;\n"
    "function Gap(A, C: double): double;\nbegin result := C - A; end Gap;\n"
    "function All;\nvar I, T: integer; S: extended; D, P: double;\n"
    "begin S := 0; D := 0; P := 0; T := 0;\n"
    "  for I := 1 to N do\n"
    "    S := S + Mix(I * 0.5, I mod 7, D, I mod 3 = 0);\n"
    "    D := D + 1; P := P + Pair(D - 2, D); P := P + Gap(D - 1, D);\n"
    "    T := T + Ints(I, K, T);\n"
    "    S := S + Mix(E, K, G, B);\n"
    "  end for; R := T; E := S; G := D + P; end All;\n"
    "end CFRAMES;\n";

struct ScriptFusedCalleeFrames : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCalleeFramesSource);
  }
  TRunOf Run(int32_t N, int32_t K, long double E = 0.75L) const {
    return [=, this](bool Fused) {
      return RunFunction("All", N, Fused, [=, this](TProgram& p) {
        p.SetInt(VarAt("K"), K);
        p.SetExt(VarAt("E"), E);
      });
    };
  }
};

TEST_F(ScriptFusedCalleeFrames, ZeroOnlyWhatNoCopyWrites) {
  // Each call's sequence zeroes less than its callee's frame: the
  // copies write part of it.
  int narrowed = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    if ((f.Handler != fhCallPushes && f.Handler != fhCallPushWords) || f.Dynamic) continue;
    const TCallPart& zero = f.Parts[f.Size + f.PushCount + f.StepCount];
    const uint32_t frame = f.NextPtr->Size;
    EXPECT_LE(zero.Size, frame);
    EXPECT_GE(zero.At, -static_cast<int32_t>(frame));
    EXPECT_LE(int64_t{zero.At} + zero.Size, 0);
    narrowed += f.StepCount && zero.Size < frame;
  }
  EXPECT_GE(narrowed, 4);
}

TEST_F(ScriptFusedCalleeFrames, GiveThePlainValuesAndErrors) {
  const struct {
    int32_t N, K;
    long double E;
    const char* Error;  // null where any but none
  } cases[] = {{0, 1, 0.75L, ""}, {1, 3, 0.75L, ""}, {2, -5, 2.5L, ""}, {40, 7, -1.25L, ""}, {9, 0, 0.75L, nullptr}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.N) + " K " + std::to_string(c.K);
    const TOutcome plain = SameEnd(Run(c.N, c.K, c.E), what, c.Error);
    if (!c.Error) {
      EXPECT_FALSE(plain.Error.empty()) << what;
      continue;
    }
    // Ints finds M zero on each call: T := T + I * K - T + 12 div K.
    const int32_t r = IntAt(plain, VarAt("R"));
    EXPECT_EQ(r, c.N ? c.N * c.K + 12 / c.K : 0) << what;
  }
  // One pass from E = 0.75, K = 3: Mix(0.5, 1, 0, false) = 1.5, then
  // Mix(0.75, 3, G, false) with G = 0: 3.75 (each finding T, L, U and Q
  // zero), so S = 5.25.
  const TOutcome one = SameEnd(Run(1, 3), "one pass", "");
  uint8_t s[kExtendedSize];
  LongDoubleToExtended(5.25L, s);
  EXPECT_EQ(std::memcmp(one.Data.data() + VarAt("E"), s, kExtendedSize), 0);
}

TEST_F(ScriptFusedCalleeFrames, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run(200, 3), StepLimits(400, {1024}, 4), "All");
  ExpectStopsOnRequest(Run(600, 3));
  CheckDamagedCopiesWithN(0x5a17, 300, "callee_frames", 16, At("All"), 20);
}

// On stacks of each size around what the calls need, the overflow comes
// at the same instruction as in the plain run, with the same data.
TEST_F(ScriptFusedCalleeFrames, OverflowAtACallAsThePlainRun) {
  const int overflows = OverflowsOverStacks([this](bool Fused, uint32_t Stack) {
    return RunFunction("All", 2, Fused, [=, this](TProgram& p) {
      p.SetInt(VarAt("K"), 2);
      p.Module->StackSize = Stack;
    });
  });
  EXPECT_GT(overflows, 20);
}

}  // namespace
}  // namespace zefa
