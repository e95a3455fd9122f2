// LOOP n TIMES bodies made by the held-value passes, their head's LOOPTEST
// and the JUMPs back part of the passes, against the plain instructions:
// the count set to 0 in the body, to another value (negative too) or
// never reached, the body's DOUBLE and EXTENDED values failing part way,
// the step limit and stop requests inside the body, and damaged copies.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace held_loops {

using namespace zefa::fused_testing;

// Serial: counts up to a limit in an IF / ELSE, the count set to 0 in the
// THEN. Cool: a value falling towards 20, left by a test at the body's
// end. Shift: the count lowered or raised each pass (below zero too).
// Mean: an EXTENDED running sum (kept in a register) of a halving double,
// left where it passes C. Twice: Cool's loop inside a FOR, entered again.
// Ratio: a quotient of two doubles whose divisor comes down to zero.
// Late: a double written and read only from the sixth pass on, so that it
// holds its first value where the passes begin.
const char* const kHeldLoopsSource =
    "module HELDLOOP;\ndefinition\nvar N, R: integer; A, B, C: double; X: extended;\nimplementation\n"
    "function Serial;\nvar G: integer;\n"
    "begin G := N; loop G times if A >= C then G := 0; else A := A + 1; B := A - 45000;\n"
    "  if B > 50 then R := R + 1; end if; end if; end loop; end Serial;\n"
    "function Cool;\nvar G: integer;\n"
    "begin G := N; loop G times B := A - 20; B := B * C; A := A - B; R := R + 1;\n"
    "  if A <= 20.5 then G := 0; end if; end loop; end Cool;\n"
    "function Shift;\nvar G: integer;\n"
    "begin G := N; loop G times A := A + B; if A > C then A := A - C; G := G - 3; else G := G + 1; end if;\n"
    "  R := R + 1; end loop; end Shift;\n"
    "function Mean;\nvar G: integer;\n"
    "begin G := N; loop G times X := X + A; A := A * 0.5 + B; if X > C then G := 0; end if; end loop; end Mean;\n"
    "function Twice;\nvar I, G: integer;\n"
    "begin for I := 1 to 3 do G := N; A := A + 70; loop G times B := A - 20; B := B * C; A := A - B; R := R + 1;\n"
    "  if A <= 20.5 then G := 0; end if; end loop; end for; end Twice;\n"
    "function Ratio;\nvar G: integer;\n"
    "begin G := N; loop G times A := A / B; B := B - 1; R := R + 1; end loop; end Ratio;\n"
    "function Late;\nvar G: integer;\n"
    "begin G := N; loop G times if R > 5 then B := B * C; end if; A := A + 1; R := R + 1; end loop; end Late;\n"
    "end HELDLOOP;\n";

using TStart = ScriptFusedModule::TDoubleStart;

struct ScriptHeldLoops : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldLoopsSource);
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TStart& Start) const {
    return [=, this](bool F) { return RunDoubles(Function, Count, Start, F); };
  }
};

TEST_F(ScriptHeldLoops, GiveThePlainValuesAndErrors) {
  // Each LOOP's head is made by the held-value passes, and the ways into
  // it hand a pass far from a check back to the loop.
  int held = 0, ways = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody && f.Op == opLoopTest;
  for (const TExprStep& s : module->Translation()->Steps)
    for (int k = 0; k < kHeldJumpCases; ++k) ways += s.Handler == ExprStepCases()[kCaseHeldJump + k];
  EXPECT_EQ(held, 7);
  EXPECT_GE(ways, 5);
  using TCase = TStartCase<TStart>;
  const TCase cases[] = {
      // Left by the count set to 0, or by the count itself.
      {"Serial", 1000, {45000, 0, 45100}, ""},
      {"Serial", 60, {45000, 0, 45100}, ""},
      {"Serial", 3000, {-2500, 0, 1e9}, ""},
      {"Cool", 1000, {90, 0, 0.05}, ""},
      {"Cool", 5, {90, 0, 0.05}, ""},
      {"Twice", 1000, {20, 0, 0.05}, ""},
      // A count below one: no pass; lowered below zero part way; raised.
      {"Serial", 0, {45000, 0, 45100}, ""},
      {"Serial", -7, {45000, 0, 45100}, ""},
      {"Shift", 40, {0, 1, 10}, ""},
      {"Shift", 3000, {0, 1, 10}, ""},
      {"Shift", 3000, {0, 1, 2.5}, ""},
      {"Shift", 3000, {0, 3, 2}, ""},
      {"Mean", 3000, {1, 0.25, 1e6}, ""},
      {"Mean", 3000, {1, -0.5, 1e6}, ""},
      // Results that round on their store to a double, read back rounded
      // the next pass: A + 1 from 2^53 gives A again (the count ends the
      // loop), B * C of a rate no double holds exactly.
      {"Serial", 1000, {9007199254740992.0, 0, 9007199254741092.0}, ""},
      {"Serial", 1000, {4503599627370495.5, 0, 4503599627370600.0}, ""},
      {"Cool", 1000, {90.1, 0, 0.07}, ""},
      {"Mean", 3000, {0.1, 1.0 / 3, 1e6}, ""},
      // Past the double range in a narrowing, part way: B * C, and A + B.
      {"Cool", 1000, {90, 0, -1e154}, "Floating point overflow"},
      {"Shift", 1000, {1e308, 1.7e308, kDoubleInf}, "Floating point overflow"},
      {"Mean", 3000, {1e308, 1.5e308, kDoubleInf}, "Floating point overflow"},
      // No number: at the first comparison or operation that meets it.
      {"Serial", 1000, {kDoubleNaN, 0, 45100}, "Invalid floating point operation"},
      {"Cool", 1000, {90, 0, kDoubleNaN}, nullptr},
      {"Shift", 1000, {0, kDoubleNaN, 10}, nullptr},
      {"Mean", 1000, {1, 0.25, kDoubleNaN}, nullptr},
      {"Cool", 1000, {kDoubleInf, 0, 0.05}, nullptr},
      // A divisor of zero part way: by a number, then zero by zero.
      {"Ratio", 1000, {1e6, 40, 0}, "Floating point division by zero"},
      {"Ratio", 1000, {0, 40, 0}, "Invalid floating point operation"},
      {"Ratio", 1000, {1e6, 40.5, 0}, ""},
      // A double that starts as no number (a signalling one too, which a
      // load onto the x87 would make quiet) or as an infinity, met part way.
      {"Late", 1000, {0, kDoubleNaN, 2}, "Invalid floating point operation"},
      {"Late", 1000, {0, std::numeric_limits<double>::signaling_NaN(), 2}, "Invalid floating point operation"},
      {"Late", 1000, {0, kDoubleInf, 2}, "Floating point overflow"},
      {"Late", 1000, {0, 3, 4}, "Floating point overflow"},
      {"Late", 1000, {0, 3, 0.999}, ""},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " +
                             std::to_string(c.Start.A) + ", " + std::to_string(c.Start.B) + ", " +
                             std::to_string(c.Start.C);
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldLoops, StopWhereThePlainRunStops) {
  // Each step limit of the first passes, and every position of a pass
  // about the first stop checks.
  const std::vector<int64_t> limits = StepLimits(120, {1024, 2048, 3072}, 10);
  ExpectStopsAtEachLimit(RunOf("Serial", 3000, {-2500, 0, 1e9}), limits, "Serial");
  ExpectStopsAtEachLimit(RunOf("Shift", 3000, {0, 1, 10}), limits, "Shift");
  ExpectStopsAtEachLimit(RunOf("Mean", 3000, {1, 0.25, 1e6}), limits, "Mean");
  ExpectStopsAtEachLimit(RunOf("Twice", 1000, {20, 0, 0.05}), StepLimits(400), "Twice");
  ExpectStopsOnRequest(RunOf("Serial", 3000, {-2500, 0, 1e9}));
  ExpectStopsOnRequest(RunOf("Mean", 3000, {1, 0.25, 1e6}));
  ExpectStopsOnRequest(RunOf("Cool", 3000, {90, 0, 0.001}));
  ExpectStopsAtEachLimit(RunOf("Cool", 3000, {90, 0, 0.001}), limits, "Cool");
  ExpectStopsAtEachLimit(RunOf("Late", 3000, {0, 3, 0.999}), limits, "Late");
  // Up to the narrowing that fails part way.
  ExpectStopsAtEachLimit(RunOf("Cool", 1000, {90, 0, -1e154}), StepLimits(3), "Cool overflow");
}

TEST_F(ScriptHeldLoops, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : {"Serial", "Cool", "Shift", "Mean", "Ratio", "Late"})
    CheckDamagedCopiesWithN(20261216, 300, f, 16, At(f), 10);
}

}  // namespace held_loops
}  // namespace zefa
