// Assignments through a VAR's place of one extended operation, as a
// function's body makes them to its result or to a VAR parameter
// (result := V * 2.54): PUSHVAR D; PUSH L; PUSH R; OP T; ASSIGN 10. The
// VAR's place is found as the sequence runs, so the sequence is not
// static; where its other places and the VAR's slot lie in the frame, the
// data or the code, one frame check stands for theirs (fhVarExtAssign),
// and the VAR's place gets its own check.
#include <algorithm>
#include <limits>

#include "script/code_translation.h"

namespace zefa {

void MarkVarAssigns(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkExtBinary || f.Handler != fkExtBinary || f.Static || !f.HasDest || f.Pushed != 7 ||
        f.PushCount != 3 || f.Size != kExtendedSize || f.D.Kind != TFusedOperand::Var)
      continue;
    int64_t lo = int64_t{1} << 30, hi = -lo, dataEnd = 0;
    const auto note = [&](TFusedOperand::TKind K, int32_t Off, uint32_t Len) {
      const int64_t end = int64_t{Off} + Len;
      switch (K) {
        case TFusedOperand::Frame:
          lo = std::min<int64_t>(lo, Off);
          hi = std::max<int64_t>(hi, end);
          return true;
        case TFusedOperand::Data:
          if (Off < 0) return false;
          dataEnd = std::max<int64_t>(dataEnd, end);
          return true;
        case TFusedOperand::Code: return Off >= 0 && end <= codeSize;
        default: return false;
      }
    };
    if (f.D.Slot == TFusedOperand::Code || !note(f.D.Slot, f.D.Offset, 4) || !note(f.L.Kind, f.L.Offset, kExtendedSize) ||
        !note(f.R.Kind, f.R.Offset, kExtendedSize) || f.T.Kind == TFusedOperand::Code ||
        !note(f.T.Kind, f.T.Offset, kExtendedSize))
      continue;
    if (dataEnd > kMaxRegionSize || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize}) continue;
    f.FrameLo = static_cast<int32_t>(lo);
    f.FrameHi = static_cast<int32_t>(hi);
    f.DataEnd = static_cast<uint32_t>(dataEnd);
    // A data place beyond the area: the frame bound that no run meets.
    if (f.DataEnd > T.DataSize) f.FrameHi = std::numeric_limits<int32_t>::max();
    f.Handler = fhVarExtAssign;
  }
}

}  // namespace zefa
