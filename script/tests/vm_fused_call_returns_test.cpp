// Returns from translated callees straight into the caller's next
// sequence: functions of each result type (INTEGER, DOUBLE, EXTENDED,
// BOOLEAN) and a DOUBLE procedure with a VAR parameter, their results taken
// bare, in a sum, by an IF and in a LOOP, recursion that overflows the
// stack at a call, and a division by zero inside a callee, fused against
// the plain instructions: the same values and errors, at every step limit
// across the calls, their RETURNs and the steps after them, on a stop
// request, and on damaged copies; value parameters of each width copied
// into the callee's frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Step halves an even X and takes one off an odd one; Span is B - A; Ext
// divides by Bad where K mod 5 is 4; Odd tests X; Grow writes V through
// its VAR; Down recurses Deep calls deep before it returns X.
const char* const kCallReturnsSource =
    "module RETURNS;\ndefinition\nvar N, Deep, Bad, K: integer; D: double; E: extended; B: boolean;\n"
    "implementation\n"
    "function Step(X: integer): integer;\n"
    "begin if X mod 2 = 0 then result := X div 2; else result := X - 1; end if; end Step;\n"
    "function Span(A, B: double): double;\nbegin result := B - A; end Span;\n"
    "function Ext(X: extended; K: integer): extended;\n"
    "begin if K mod 5 = 4 then result := X / Bad; else result := X * 0.5; end if; end Ext;\n"
    "function Odd(X: integer): boolean;\nbegin result := X mod 2 = 1; end Odd;\n"
    "function Grow(var V: double; P: double);\nbegin V := P * 1.5; end Grow;\n"
    "function Down(X, L: integer): integer;\n"
    "begin if L > 0 then result := Down(X + 1, L - 1); else result := X; end if; end Down;\n"
    "function All;\nvar I, X, T, Go: integer; S, G, H: double; Y: extended; F: boolean;\n"
    "begin T := 0; S := 0; G := 0; H := 45000; Y := 0;\n"
    "  for I := 1 to N do\n"
    "    X := I mod 60 + 2; Go := 40;\n"
    "    loop Go times X := Step(X); T := T + 1; if X <= 1 then Go := 0; end if; end loop;\n"
    "    H := H + 1; S := S + Span(H - 30, H); D := Span(S, H);\n"
    "    Y := Y + Ext(I * 0.25, I); E := Ext(Y, 1);\n"
    "    F := Odd(I); if Odd(T) then T := T + 3; end if; B := F;\n"
    "    Grow(G, S); S := S + G / 1000;\n"
    "    T := T + Down(I, Deep) + Step(I);\n"
    "  end for;\n"
    "  K := T; D := D + S; E := E + Y; end All;\n"
    "end RETURNS;\n";

struct ScriptFusedCallReturns : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCallReturnsSource);
  }
  TRunOf Run(int32_t N, int32_t Deep, int32_t Bad) const {
    return [=, this](bool Fused) {
      return RunFunction("All", N, Fused, [=, this](TProgram& p) {
        p.SetInt(VarAt("Deep"), Deep);
        p.SetInt(VarAt("Bad"), Bad);
      });
    };
  }
};

TEST_F(ScriptFusedCallReturns, GiveThePlainValuesAndErrors) {
  const struct {
    int32_t N, Deep, Bad;
    const char* Error;  // null where any but none
  } cases[] = {{0, 0, 1, ""},   {1, 0, 1, ""},   {3, 0, 2, ""},  {70, 3, -3, ""},
               {70, 30, 7, ""}, {70, 2, 0, nullptr}, {2, 1000000, 1, "Stack Overflow"}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.N) + " deep " + std::to_string(c.Deep) + " by " + std::to_string(c.Bad);
    const TOutcome plain = SameEnd(Run(c.N, c.Deep, c.Bad), what, c.Error);
    if (!c.Error) {
      EXPECT_FALSE(plain.Error.empty()) << what;
    }
  }
  // One pass: Step takes X from 3 to 2 and 1 (T = 2, and Odd(2) adds
  // nothing), Down(1, 0) = 1 and Step(1) = 0 make K 3; S is Span's 30 and
  // Grow's 45 / 1000, D Span's 45001 - 30 with S added.
  const TOutcome one = SameEnd(Run(1, 0, 1), "one pass", "");
  int32_t k;
  double d;
  std::memcpy(&k, one.Data.data() + VarAt("K"), 4);
  std::memcpy(&d, one.Data.data() + VarAt("D"), 8);
  EXPECT_EQ(k, 3);
  EXPECT_NEAR(d, 45001.045, 1e-9);
  EXPECT_EQ(one.Data[static_cast<size_t>(VarAt("B"))], 1);
}

TEST_F(ScriptFusedCallReturns, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run(30, 3, 1), StepLimits(400, {1024}, 4), "All");
  ExpectStopsOnRequest(Run(400, 3, 1));
  CheckDamagedCopiesWithN(0x7e7a, 300, "call_returns", 16, At("All"), 20);
}

// The runs computing Span's, Ext's and Down's arguments go straight on
// into their calls, the call's room and frame checked with the run's: on
// stacks of each size around what the calls need, the overflow comes at
// the same instruction as in the plain run, with the same data.
TEST_F(ScriptFusedCallReturns, OverflowAtACallAsThePlainRun) {
  int joined = 0;
  for (const TFusedOp& f : module->Translation()->Ops) joined += f.Handler == fhExprCall;
  EXPECT_GE(joined, 3);
  const int overflows = OverflowsOverStacks([this](bool Fused, uint32_t Stack) {
    return RunFunction("All", 2, Fused, [=, this](TProgram& p) {
      p.SetInt(VarAt("Deep"), 2);
      p.SetInt(VarAt("Bad"), 1);
      p.Module->StackSize = Stack;
    });
  });
  EXPECT_GT(overflows, 40);
  EXPECT_LT(overflows, 181);
}

// Value parameters of each width copied into the callee's frame, from the
// caller's places (Wide) and, beside a string's, from the addresses the
// pushes left (Mixed): a currency and a double of 8 bytes, an extended
// of 10 next to them and an integer of 4, each read back in the callee,
// so that a copy that wrote too few bytes or over its neighbour shows.
const char* const kCallWidthsSource =
    "module WIDTHS;\ndefinition\nvar N: integer; C: currency; D: double; E: extended; R: extended;\n"
    "implementation\n"
    "function Wide(A: currency; X: extended; B: double; K: integer; Y: extended): extended;\n"
    "begin result := A + X - B * K + Y; end Wide;\n"
    "function Mixed(S: string; X: extended; B: double; A: currency): extended;\n"
    "begin if S = 'width' then result := X * 2 + B - A + 5; else result := 0; end if; end Mixed;\n"
    "function All;\nvar I: integer; T: extended; W: string; L: currency; G: double;\n"
    "begin T := 0; W := 'width'; L := C;\n"
    "  for I := 1 to N do G := D + I; L := L + $0.25;\n"
    "    T := T + Wide(L, E, G, I, E + 1); T := T - Mixed(W, E, G, L);\n"
    "  end for; R := T; end All;\n"
    "end WIDTHS;\n";

struct ScriptFusedCallWidths : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCallWidthsSource);
  }
  TRunOf Run(int32_t N) const {
    return [=, this](bool Fused) {
      return RunFunction("All", N, Fused, [=, this](TProgram& p) {
        p.SetCur(VarAt("C"), 12345678);  // 1234.5678
        const double d = 0.125;
        std::memcpy(p.At(VarAt("D")), &d, 8);
        p.SetExt(VarAt("E"), 3.5L);
      });
    };
  }
};

TEST_F(ScriptFusedCallWidths, CopyEachWidthAsThePlainCopies) {
  for (const int32_t n : {0, 1, 2, 9}) SameEnd(Run(n), "widths " + std::to_string(n), "");
  // One pass: L = 1234.8178, G = 1.125; Wide gives L + 3.5 - 1.125 + 4.5
  // and Mixed 5 + 7 + 1.125 - L, so that R = 2 * L - 6.25.
  const TOutcome one = SameEnd(Run(1), "one pass", "");
  uint8_t b[kExtendedSize];
  std::memcpy(b, one.Data.data() + VarAt("R"), kExtendedSize);
  const long double r = ExtendedToLongDouble(b);
  EXPECT_NEAR(static_cast<double>(r), 2 * 1234.8178 - 6.25, 1e-9);
  ExpectStopsAtEachLimit(Run(6), StepLimits(40), "All");
  ExpectStopsOnRequest(Run(1000));
  CheckDamagedCopiesWithN(0x51d7, 200, "call_widths", 12, At("All"), 3);
}

// Locals that a callee reads before it writes them, beside the value
// parameters copied into its frame: Fill's copies and Gap's own last
// writes leave other values where Gap's next frame lies, so that a frame
// whose bytes no copy writes were left unzeroed shows.
const char* const kCallFramesSource =
    "module FRAMES;\ndefinition\nvar N: integer; R: extended;\nimplementation\n"
    "function Fill(A, B, C, D: integer): integer;\nbegin result := A + B + C + D; end Fill;\n"
    "function Gap(X: integer; Y: double): extended;\nvar K: integer; Z: extended; W: double;\n"
    "begin result := X + Y + K + Z + W; K := X; Z := Y; W := Y; end Gap;\n"
    "function All;\nvar I, T: integer; S: extended; G: double;\n"
    "begin S := 0; T := 0;\n"
    "  for I := 1 to N do G := I * 0.5; T := T + Fill(I, I + 1, I * 3, 7); S := S + Gap(I, G) + T; end for;\n"
    "  R := S; end All;\n"
    "end FRAMES;\n";

struct ScriptFusedCallFrames : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCallFramesSource);
  }
  TRunOf Run(int32_t N) const {
    return [=, this](bool Fused) { return RunFunction("All", N, Fused, [](TProgram&) {}); };
  }
};

TEST_F(ScriptFusedCallFrames, ZeroWhatNoCopyWrites) {
  for (const int32_t n : {0, 1, 2, 5}) SameEnd(Run(n), "frames " + std::to_string(n), "");
  // Three passes: Fill gives 13, 18 and 23 (T 13, 31, 54), Gap 1.5, 3 and
  // 4.5 with its locals all zero: R = 14.5 + 34 + 58.5.
  const TOutcome three = SameEnd(Run(3), "three passes", "");
  uint8_t b[kExtendedSize];
  std::memcpy(b, three.Data.data() + VarAt("R"), kExtendedSize);
  EXPECT_EQ(ExtendedToLongDouble(b), 107.0L);
  ExpectStopsAtEachLimit(Run(90), StepLimits(60), "All");
  ExpectStopsOnRequest(Run(400));
  CheckDamagedCopiesWithN(0x2e70, 200, "call_frames", 8, At("All"), 3);
}

}  // namespace
}  // namespace zefa
