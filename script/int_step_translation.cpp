// Integer statements that a small function's body makes around its own
// frame: an operation on two static places whose result an IF compares at
// once (IF X MOD 2 = 0), the operation and the comparison with its IFTEST
// as one step (fhStaticIntOpTest); and an operation on two static places
// assigned through a VAR's place, as a function's body assigns its result
// or a VAR parameter (result := X DIV 2): PUSHVAR D; PUSH L; PUSH R; OP T;
// ASSIGN 4, whose frame check stands for those of its places and of the
// VAR's slot, the VAR's place with a check of its own (fhVarIntAssign).
#include <algorithm>
#include <limits>

#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

namespace zefa {

void MarkIntStepJoins(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    TPlaceRanges r;
    r.CodeSize = codeSize;
    // OP T on two pushed static places, straight into PUSH R; CMP T2;
    // IFTEST that compares T: the comparison's R and T2 join the
    // operation's ranges.
    if (f.Handler == fhStaticIntOp && f.Pushed == 6 && f.PushCount == 2 && f.NextPtr) {
      const TFusedOp& g = *f.NextPtr;
      if (g.Kind != fkIntTest || g.Handler != fkIntTest || g.Pushed != 4 || g.PushCount != 1 ||
          !r.Note(f.L.Kind, f.L.Offset, 4, false) || !r.Note(f.R.Kind, f.R.Offset, 4, false) ||
          !r.Note(f.T.Kind, f.T.Offset, 4, true) || !r.Note(g.R.Kind, g.R.Offset, 4, false) ||
          !r.Note(g.T.Kind, g.T.Offset, 1, true) || !r.Set(f, T.DataSize))
        continue;
      f.Handler = fhStaticIntOpTest;
      continue;
    }
    // PUSHVAR D; PUSH L; PUSH R; OP T; ASSIGN 4, the VAR's slot a frame or
    // data place.
    if (f.Kind != fkIntBinary || f.Handler != fkIntBinary || f.Static || !f.HasDest || f.Pushed != 7 ||
        f.PushCount != 3 || f.Size != 4 || f.D.Kind != TFusedOperand::Var || f.D.Slot == TFusedOperand::Code ||
        !r.Note(f.D.Slot, f.D.Offset, 4, false) || !r.Note(f.L.Kind, f.L.Offset, 4, false) ||
        !r.Note(f.R.Kind, f.R.Offset, 4, false) || !r.Note(f.T.Kind, f.T.Offset, 4, true) || !r.Set(f, T.DataSize))
      continue;
    f.Handler = fhVarIntAssign;
  }
}

}  // namespace zefa
