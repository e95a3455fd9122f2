// Assignments through a VAR's place of one extended operation, as a
// function's body makes them to its result or to a VAR parameter
// (result := V * 2.54): PUSHVAR D; PUSH L; PUSH R; OP T; ASSIGN 10. The
// VAR's place is found as the sequence runs, so the sequence is not
// static; where its other places and the VAR's slot lie in the frame, the
// data or the code, one frame check stands for theirs (fhVarExtAssign),
// and the VAR's place gets its own check. The same through a VAR of a
// DOUBLE operation on two operands, each a DOUBLE place widened or an
// extended place or constant, narrowed back: a run of six to eight
// instructions (fhVarDblAssign).
#include <algorithm>
#include <limits>

#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/translation_passes.h"

namespace zefa {

void MarkVarAssigns(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkExtBinary || f.Handler != fkExtBinary || f.Static || !f.HasDest || f.Pushed != 7 ||
        f.PushCount != 3 || f.Size != kExtendedSize || f.D.Kind != TFusedOperand::Var)
      continue;
    TPlaceRanges r;
    r.CodeSize = codeSize;
    if (f.D.Slot == TFusedOperand::Code || !r.Note(f.D.Slot, f.D.Offset, 4, false) ||
        !r.Note(f.L.Kind, f.L.Offset, kExtendedSize, false) || !r.Note(f.R.Kind, f.R.Offset, kExtendedSize, false) ||
        !r.Note(f.T.Kind, f.T.Offset, kExtendedSize, true) || !r.Set(f, T.DataSize))
      continue;
    f.Handler = fhVarExtAssign;
  }
}

namespace {

bool SamePlace(const TFusedOperand& A, const TFusedOperand& B) {
  return A.Kind == B.Kind && A.Slot == B.Slot && A.Offset == B.Offset;
}

// Whether the ALen bytes at A and the BLen at B may share a byte: places
// of one kind that overlap (a frame's, the data's and the code's lie apart).
bool MayOverlap(const TFusedOperand& A, uint32_t ALen, const TFusedOperand& B, uint32_t BLen) {
  return A.Kind == B.Kind && A.Offset < int64_t{B.Offset} + BLen && B.Offset < int64_t{A.Offset} + ALen;
}

}  // namespace

void MarkVarDoubleAssigns(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkExpr || (f.Handler != fkExpr && f.Handler != fhExprReturn) || f.Chains || f.Op ||
        f.EndSp != 0 || f.Depth < 12 || !f.NextOp)
      continue;
    // The run's record: its instructions as the code has them.
    const TExprStep* const end = &T.Steps[f.FirstStep + f.StepCount];
    const TExprStep* const r = end + 1;
    const int n = end->RecordAt;
    if (n < 6 || n > 8) continue;
    const auto conv = [&](const TExprStep& E, uint8_t Op, const TExprStep& From) {
      return E.Kind == esConv && E.Op == Op && SamePlace(E.L, From.T);
    };
    const auto push = [&](const TExprStep& E) {
      return E.Kind == esPush && (E.Op == opPushAddr || E.Op == opPushConst) &&
             (E.T.Kind == TFusedOperand::Frame || E.T.Kind == TFusedOperand::Data || E.T.Kind == TFusedOperand::Code);
    };
    const TFusedOperand& var = r[0].T;
    if (r[0].Kind != esPush || r[0].Op != opPushVar || var.Kind != TFusedOperand::Var ||
        (var.Slot != TFusedOperand::Frame && var.Slot != TFusedOperand::Data) || !push(r[1]))
      continue;
    // Each operand pushed, then widened where it is a DOUBLE (the step
    // tells which by the kind of the step after its push).
    const bool wideL = r[2].Kind == esConv;
    const TExprStep* const q = r + 2 + wideL;
    if (q + 4 > r + n || (wideL && !conv(r[2], opDbl2Ext, r[1])) || !push(*q)) continue;
    const bool wideR = q[1].Kind == esConv;
    const TExprStep* const op = q + 1 + wideR;
    if (op + 3 != r + n || (wideR && !conv(q[1], opDbl2Ext, *q))) continue;
    const TFusedOperand& x = wideL ? r[2].T : r[1].T;
    const TFusedOperand& y = wideR ? q[1].T : q->T;
    if (op->Kind != esExt || op->Op < opAddExt || op->Op > opDivExt || !SamePlace(op->L, x) ||
        !SamePlace(op->R, y) || !conv(op[1], opExt2Dbl, *op) || op[2].Kind != esAssign || op[2].Op != opAssign ||
        op[2].Size != 8 || !SamePlace(op[2].L, op[1].T) || op[2].T.Kind != r[0].Place)
      continue;
    // The places, each within the run's own frame and data ranges, which
    // its check covers; the temporaries writable.
    bool fit = true;
    const auto within = [&](const TFusedOperand& O, uint32_t Len, bool Write) {
      const int64_t off = O.Offset, stop = off + Len;
      switch (O.Kind) {
        case TFusedOperand::Frame: fit = fit && off >= f.FrameLo && stop <= f.FrameHi; break;
        case TFusedOperand::Data: fit = fit && off >= 0 && stop <= f.DataEnd; break;
        case TFusedOperand::Code: fit = fit && !Write && off >= 0 && stop <= codeSize; break;
        default: fit = false;
      }
    };
    TFusedOperand slot;
    slot.Kind = var.Slot;
    slot.Offset = var.Offset;
    within(slot, 4, false);
    within(r[1].T, wideL ? 8 : kExtendedSize, false);
    within(q->T, wideR ? 8 : kExtendedSize, false);
    if (wideL) within(r[2].T, kExtendedSize, true);
    if (wideR) within(q[1].T, kExtendedSize, true);
    within(op->T, kExtendedSize, true);
    within(op[1].T, 8, true);
    // The step reads both operands before it writes a widened value, and
    // keeps both values: the second operand must lie apart from the first
    // widened value, and the second widened value from the first value.
    if (!fit || (wideL && MayOverlap(q->T, wideR ? 8 : kExtendedSize, r[2].T, kExtendedSize)) ||
        (wideR && MayOverlap(q[1].T, kExtendedSize, x, kExtendedSize)))
      continue;
    f.Handler = wideL && wideR ? fhVarDblAssign : fhVarDblMixed;
  }
}

}  // namespace zefa
