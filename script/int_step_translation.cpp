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

namespace zefa {

namespace {

// The frame and data ranges of a sequence's places, noted one by one; a
// place of another kind, or a data or code place out of its area, fails.
struct TRanges {
  int64_t Lo = int64_t{1} << 30, Hi = -(int64_t{1} << 30), DataEnd = 0;
  int64_t CodeSize = 0;

  bool Note(TFusedOperand::TKind K, int32_t Off, uint32_t Len, bool Write) {
    const int64_t end = int64_t{Off} + Len;
    switch (K) {
      case TFusedOperand::Frame:
        Lo = std::min<int64_t>(Lo, Off);
        Hi = std::max<int64_t>(Hi, end);
        return true;
      case TFusedOperand::Data:
        if (Off < 0) return false;
        DataEnd = std::max<int64_t>(DataEnd, end);
        return true;
      case TFusedOperand::Code: return !Write && Off >= 0 && end <= CodeSize;
      default: return false;
    }
  }

  // Sets F's ranges (a data place beyond the area: the frame bound that no
  // run meets), false where they lie out of any region's reach.
  bool Set(TFusedOp& F, uint32_t DataSize) const {
    if (DataEnd > kMaxRegionSize || Lo < -int64_t{kMaxRegionSize} || Hi > int64_t{kMaxRegionSize}) return false;
    F.FrameLo = static_cast<int32_t>(Lo);
    F.FrameHi = static_cast<int32_t>(Hi);
    F.DataEnd = static_cast<uint32_t>(DataEnd);
    if (F.DataEnd > DataSize) F.FrameHi = std::numeric_limits<int32_t>::max();
    return true;
  }
};

}  // namespace

void MarkIntStepJoins(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    TRanges r;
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
