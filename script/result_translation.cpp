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
// step (fhPushesLongCall). And a called function's result taken as it is:
// assigned bare (X := F(...)) or tested by the IF after the call
// (fhResultAssign, fhResultIfTest).
#include <algorithm>
#include <limits>

#include "script/code_decoder.h"
#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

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

void AddCallResultSteps(TCodeTranslation& T) {
  const auto size = static_cast<int64_t>(T.Source.size());
  const code_decoding::TDecoder d(T.Source.data(), size);
  const auto pastNops = [&](int64_t At) {
    while (At >= 0 && At < size && T.Source[static_cast<size_t>(At)] == opNop) ++At;
    return At;
  };
  const auto opAt = [&](int64_t At) { return At >= 0 && At < size ? T.At[static_cast<size_t>(At)] : 0; };
  const size_t count = T.Ops.size();
  for (size_t i = 0; i < count; ++i) {
    if (T.Ops[i].Kind != fkCallEnter) continue;
    const uint32_t at = T.Ops[i].Return;
    code_decoding::TInst in;
    if (at >= T.At.size() || T.At[at] || !d.Decode(at, in)) continue;
    TFusedOp g{};
    g.Kind = fkMove;
    g.Op = in.Op;
    if (in.Op == opAssign && in.U >= 1 && in.U <= 16) {
      g.Handler = fhResultAssign;
      g.Size = in.U;
    } else if (in.Op == opIfTest) {
      g.Handler = fhResultIfTest;
      g.Size = 1;
      g.Target = pastNops(in.Target);
      g.TargetOp = opAt(g.Target);
    } else {
      continue;
    }
    g.Next = static_cast<uint32_t>(pastNops(in.Next));
    g.NextOp = opAt(g.Next);
    g.Return = at;
    T.Ops.push_back(g);
    T.At[at] = static_cast<uint32_t>(T.Ops.size());
  }
}

bool KnowResultStep(const TCodeTranslation& T, TFusedOp& G, const TFusedOperand* R, const TFusedOperand* D) {
  if (!R) return false;
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  // The slots popped lie below BP (a frame place of none at 0), and each
  // place above them.
  int64_t lo = 0, hi = 0, dataEnd = 0;
  const auto place = [&](const TFusedOperand& O, bool Write) {
    switch (O.Kind) {
      case TFusedOperand::Frame:
        lo = std::min<int64_t>(lo, O.Offset);
        hi = std::max<int64_t>(hi, int64_t{O.Offset} + G.Size);
        return true;
      case TFusedOperand::Data:
        dataEnd = std::max<int64_t>(dataEnd, int64_t{O.Offset} + G.Size);
        return O.Offset >= 0;
      case TFusedOperand::Code: return !Write && O.Offset >= 0 && int64_t{O.Offset} + G.Size <= codeSize;
      default: return false;
    }
  };
  if (!place(*R, false)) return false;
  // A place of the assignment's other than a frame or data place (a VAR's,
  // one pushed before the call) is checked by its address as it runs.
  TFusedOperand d;
  d.Kind = TFusedOperand::Var;
  if (G.Handler == fhResultAssign && D && (D->Kind == TFusedOperand::Frame || D->Kind == TFusedOperand::Data)) {
    if (!place(*D, true)) return false;
    d = *D;
  }
  if (lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize} || dataEnd > kMaxRegionSize) return false;
  G.R = *R;
  G.D = d;
  G.FrameLo = static_cast<int32_t>(lo);
  G.FrameHi = dataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(hi);
  G.DataEnd = static_cast<uint32_t>(dataEnd);
  G.Static = true;
  return true;
}

void DropUnknownResults(TCodeTranslation& T) {
  for (const TFusedOp& f : T.Ops)
    if ((f.Handler == fhResultAssign || f.Handler == fhResultIfTest) && !f.Static) T.At[f.Return] = 0;
}

}  // namespace zefa
