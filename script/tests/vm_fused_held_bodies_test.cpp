// FOR bodies with IFs of extended arithmetic written as a report writes
// them, made by the held-value passes: constants on either side of an
// operation and of a comparison, an integer widened in the middle of an
// expression, a division by a place, ELSE arms, frame places; kept places
// that start as values no double holds and as odd encodings; against the
// plain instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// K is the modulus of the parts, Y a step or divisor.
const char* const kHeldBodiesSource =
    "module HELDBODY;\ndefinition\nvar N, K: integer; P, W, Q, C, Y: extended;\nimplementation\n"
    "function Shares;\nvar I: integer;\n"
    "begin for I := 1 to N do P := (I mod K) + 0.5; W := W + P; Q := P * 100 / W;\n"
    "  if Q >= 2.5 then C := C + 2.5; else C := C + Q; end if; end for; end Shares;\n"
    "function Lefts;\nvar I: integer;\n"
    "begin for I := 1 to N do P := 3 - (I mod K) * 0.25; Q := 100 / P;\n"
    "  if 2.5 < Q then C := C + 1.5 * Q; else C := 0.5 - C; end if; end for; end Lefts;\n"
    "function Widened;\nvar I: integer;\n"
    "begin for I := 1 to N do P := W * 0.5 + (I mod K) * Y - 1;\n"
    "  if P > W then W := W + P / Y; else W := W - 0.25; end if; end for; end Widened;\n"
    "function ByPlace;\nvar I: integer;\n"
    "begin for I := 1 to N do P := P + Y; Q := W / P;\n"
    "  if Q <> 0 then C := C + Q; else C := C - 1; end if; end for; end ByPlace;\n"
    "function Frame;\nvar I: integer; Part, Whole, Pct, Capped: extended;\n"
    "begin Whole := W; Capped := C;\n"
    "  for I := 1 to N do Part := (I mod K) + 0.5; Whole := Whole + Part; Pct := Part * 100 / Whole;\n"
    "    if Pct >= 2.5 then Capped := Capped + 2.5; else Capped := Capped + Pct; end if;\n"
    "  end for; C := Capped; W := Whole; end Frame;\n"
    "end HELDBODY;\n";

// The values a loop starts from; Raw, where given, the ten bytes of C.
struct TBodyStart {
  int32_t K = 1;
  long double P = 0, W = 0, C = 0, Y = 0;
  const uint8_t* Raw = nullptr;
};

// Encodings of C: kUnnormal and kPseudoDenormal, which the passes test by
// a round trip before they keep them; and 1/3 to 64 bits, which a double
// does not hold.
const uint8_t kThird[kExtendedSize] = {0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F};

struct ScriptHeldBodies : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldBodiesSource);
  }
  TOutcome Run(const char* Function, int32_t Count, const TBodyStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      p.SetInt(VarAt("K"), Start.K);
      p.SetExt(VarAt("P"), Start.P);
      p.SetExt(VarAt("W"), Start.W);
      p.SetExt(VarAt("C"), Start.C);
      p.SetExt(VarAt("Y"), Start.Y);
      if (Start.Raw) std::memcpy(p.At(VarAt("C")), Start.Raw, kExtendedSize);
    });
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TBodyStart& Start) const {
    return [=, this](bool F) { return Run(Function, Count, Start, F); };
  }
};

const long double kNaN = std::numeric_limits<long double>::quiet_NaN();

TEST_F(ScriptHeldBodies, GiveThePlainValuesAndErrors) {
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 5);
  using TCase = TStartCase<TBodyStart>;
  const TCase cases[] = {
      // Past several stop checks, in both arms.
      {"Shares", 3000, {250}, ""},
      {"Shares", 3000, {7, 0, -20000, 0}, ""},
      {"Lefts", 3000, {11}, ""},
      {"Widened", 3000, {9, 0, -50, 0, 0.125}, ""},
      {"Widened", 3000, {9, 0, 50, 0, -3}, ""},
      {"ByPlace", 3000, {1, -700.25, 1e6, 0, 0.5}, ""},
      {"Frame", 3000, {250}, ""},
      {"Frame", 3000, {13, 0, 1e-3, 7}, ""},
      // Kept places from values no double holds and from encodings the
      // x87 does not store back unchanged (their arithmetic the plain one).
      {"Shares", 3000, {250, 0, 0, 0, 0, kThird}, ""},
      {"Shares", 3000, {250, 0, 0, 0, 0, kUnnormal}, nullptr},
      {"Shares", 3000, {250, 0, 0, 0, 0, kPseudoDenormal}, nullptr},
      {"Frame", 3000, {250, 0, 0, 0, 0, kUnnormal}, nullptr},
      {"Lefts", 3000, {11, 0, 0, 0, 0, kPseudoDenormal}, nullptr},
      // ... and passes that stop in the first pass, before C is written.
      {"ByPlace", 100, {1, -0.5, 1, 0, 0.5, kUnnormal}, "Floating point division by zero"},
      {"ByPlace", 100, {1, -0.5, 1, 0, 0.5, kPseudoDenormal}, "Floating point division by zero"},
      {"ByPlace", 100, {1, -0.5, 1, 0, 0.5, kThird}, "Floating point division by zero"},
      // Divisions by zero: a constant by a part that reaches zero, a part
      // by a step of zero, a place by a place that reaches zero, a share
      // of a whole that comes to zero.
      {"Lefts", 100, {13}, "Floating point division by zero"},
      {"Widened", 100, {9, 0, -50, 0, 0}, "Floating point division by zero"},
      {"ByPlace", 100, {1, -5, 1, 0, 0.5}, "Floating point division by zero"},
      {"Shares", 100, {4, 0, -4, 0}, "Floating point division by zero"},
      {"Frame", 100, {4, 0, -4, 0}, "Floating point division by zero"},
      // Out of range: a quotient by a small place, a product of a widened
      // integer in the second pass.
      {"ByPlace", 100, {1, 1e-4000L, 1e4000L, 0, 1e-4000L}, "Floating point overflow"},
      {"Widened", 100, {9, 0, 0, 0, 1.1e4932L}, "Floating point overflow"},
      // NaNs where the plain arithmetic meets them, in a comparison and
      // an operation.
      {"Widened", 100, {9, 0, 0, 0, kNaN}, nullptr},
      {"ByPlace", 100, {1, 0, kNaN, 0, 1}, nullptr},
      {"Shares", 100, {5, 0, 0, kNaN}, nullptr},
      {"Lefts", 100, {11, 0, 0, kNaN}, nullptr},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " K " + std::to_string(c.Start.K);
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldBodies, StopWhereThePlainRunStops) {
  const std::vector<int64_t> limits = StepLimits(80, {1024, 2048}, 6);
  ExpectStopsAtEachLimit(RunOf("Shares", 3000, {250}), limits, "Shares");
  ExpectStopsAtEachLimit(RunOf("Lefts", 3000, {11}), limits, "Lefts");
  ExpectStopsAtEachLimit(RunOf("Widened", 3000, {9, 0, -50, 0, 0.125}), limits, "Widened");
  ExpectStopsAtEachLimit(RunOf("Frame", 3000, {250, 0, 0, 0, 0, kThird}), limits, "Frame");
  // Each limit up to the division by zero in the twelfth pass of Lefts.
  ExpectStopsAtEachLimit(RunOf("Lefts", 100, {13}), StepLimits(33), "Lefts 1/0");
  ExpectStopsOnRequest(RunOf("Lefts", 3000, {11}));
  ExpectStopsOnRequest(RunOf("ByPlace", 3000, {1, -700.25, 1e6, 0, 0.5}));
}

TEST_F(ScriptHeldBodies, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Shares", "Lefts", "Widened", "ByPlace"}) CheckDamagedCopiesWithN(20261216, 200, f, 16, At(f), 10);
}

}  // namespace
}  // namespace zefa
