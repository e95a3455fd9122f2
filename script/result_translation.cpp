// Sums and products that take a called function's result: a function's
// result and the place it goes to are pushed before its call, so the
// operation after the call finds their addresses on the stack and pushes
// only its other operand (PUSH R; OP T; ASSIGN 4). Such an operation on a
// static R gets a step of its own (fhStackPushIntAssign), which checks the
// two addresses the stack holds where the general path checks every
// operand. And a function's end: its strings freed (FREESTR) just before
// its RETURN(RES), the last FREESTR and the RETURN as one sequence
// (fhFreeStrReturn). A double widened or narrowed with its operand on the
// stack, a called function's result most often (fhStackConv). And the
// pushes of a native's arguments, which go straight on into its LONGCALL's
// step (fhPushesLongCall).
#include "script/code_translation.h"
#include "script/opcodes.h"

namespace zefa {

void MarkStackPushAssigns(TCodeTranslation& T) {
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkIntBinary || f.Handler != fkIntBinary || f.Static || !f.HasDest || f.Size != 4 ||
        f.PushCount != 1 || f.Pushed != 4 || f.T.Kind != TFusedOperand::Frame)
      continue;
    if (f.Op != opAddInt && f.Op != opSubInt && f.Op != opMulInt) continue;
    const TFusedOperand& r = f.R;
    const int64_t end = int64_t{r.Offset} + 4;
    const bool placed = r.Kind == TFusedOperand::Frame                            ? true
                        : r.Kind == TFusedOperand::Data                           ? r.Offset >= 0 && end <= T.DataSize
                        : r.Kind == TFusedOperand::Code                           ? r.Offset >= 0 && end <= codeSize
                                                                                  : false;
    if (placed) f.Handler = fhStackPushIntAssign;
  }
  for (TFusedOp& f : T.Ops)
    if (f.Kind == fkIntToExt && f.Op != opInt2Ext && f.Handler == fkIntToExt) f.Handler = fhStackConv;
  for (TFusedOp& f : T.Ops)
    if (f.Kind == fkFreeStr && f.Handler == fkFreeStr && f.NextPtr && f.NextPtr->Handler == fkReturn)
      f.Handler = fhFreeStrReturn;
  for (TFusedOp& f : T.Ops)
    if (f.Kind == fkPushes && f.NextPtr && f.NextPtr->Kind == fkLongCall) {
      if (f.Handler == fkPushes) f.Handler = fhPushesLongCall;
      if (f.Handler == fhPush) f.Handler = fhPushLongCall;
    }
}

}  // namespace zefa
