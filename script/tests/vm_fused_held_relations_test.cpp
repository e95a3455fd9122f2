// The relations of the IFs that the held-value passes of a body with IFs
// make (each of the six, on a widened double either side of the other
// operand, and on extended values kept in a register or in memory), as
// their cases test them from one compare: equal values, signed zeros and
// a NaN against the plain instructions.
#include <gtest/gtest.h>

#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
// (Named: the unity build puts the other double tests beside these.)
namespace held_relations {

using namespace zefa::fused_testing;

// A runs up in halves towards C (and then past it), X towards zero; R
// counts which IFs held, each with a weight of its own. Each body has at
// most three IFs, so that the passes make it; the last IF of each goes on
// to the ENDFOR's pass where it does not hold.
const char* const kRelationsSource =
    "module HELDREL;\ndefinition\nvar N, R: integer; A, B, C: double; X: extended;\nimplementation\n"
    "function Eqs;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 0.5; if A = C then R := R + 1; end if;\n"
    "  if C <> A then R := R + 3; end if; if A < C then R := R + 9; end if; end for; end Eqs;\n"
    "function Orders;\nvar I: integer;\n"
    "begin for I := 1 to N do A := A + 0.5; if A > C then R := R + 1; end if;\n"
    "  if C <= A then R := R + 3; end if; if A >= C then R := R + 9; end if; end for; end Orders;\n"
    "function Exts;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 0.5; if X < 0 then R := R + 1; end if;\n"
    "  if 0 >= X then R := R + 3; end if; if X = 0 then R := R + 9; end if; end for; end Exts;\n"
    "function ExtsElse;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 0.5; if X <> 0 then R := R + 1; elseif 0 > X then R := R + 3;\n"
    "  else R := R + 5; end if; if X <= C then R := R + 9; end if; end for; end ExtsElse;\n"
    "end HELDREL;\n";

using TStart = ScriptFusedModule::TDoubleStart;

struct ScriptHeldRelations : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kRelationsSource);
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TStart& Start) const {
    return [=, this](bool F) { return RunDoubles(Function, Count, Start, F); };
  }
};

TEST_F(ScriptHeldRelations, HoldAsThePlainComparisonsHold) {
  int held = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 4);
  // A and X reach C and zero exactly at the 200th pass.
  const TStart starts[] = {
      {-100, 0, 0, -100},
      {-100, 0, -0.0, -100},
      {-100, 0, kDoubleNaN, -99.75},
      {-100, 0, -37.5, -100},
      {100, 0, 150, 0.25},
  };
  for (const char* f : {"Eqs", "Orders", "Exts", "ExtsElse"})
    for (const TStart& s : starts)
      SameEnd(RunOf(f, 300, s), std::string(f) + " from " + std::to_string(s.A) + ", " + std::to_string(s.C), "");
}

TEST_F(ScriptHeldRelations, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(RunOf("Eqs", 1500, {-100, 0, 0, -100}), StepLimits(120, {1024, 2048}, 4), "Eqs");
  ExpectStopsAtEachLimit(RunOf("ExtsElse", 1500, {-100, 0, 0, -100}), StepLimits(120, {1024, 2048}, 4), "ExtsElse");
  ExpectStopsOnRequest(RunOf("Orders", 1500, {-100, 0, 0, -100}));
}

TEST_F(ScriptHeldRelations, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Eqs", "Exts", "ExtsElse"}) CheckDamagedCopiesWithN(20261218, 200, f, 16, At(f), 10);
}

}  // namespace held_relations
}  // namespace zefa
