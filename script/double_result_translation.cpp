// A DOUBLE function's result taken by the caller's operation, as one step:
// the caller widens the result (DBL2EXT), makes an extended sum,
// difference, product or quotient of it and its other operand, and
// narrows that back into its variable (EXT2DBL; ASSIGN 8). Where the
// call's pushes settle the places that the stack holds when the callee
// returns, and every place of the code after it is a frame, data or code
// place, the widening's step makes all of it (fhResultDblOp), comparing
// each slot with its place's address for the checks of the addresses.
#include <algorithm>
#include <limits>

#include "runtime/classes/extended_float.h"
#include "script/code_decoder.h"
#include "script/code_translation.h"
#include "script/fused_operands.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

namespace zefa {

bool KnowDoubleResult(TCodeTranslation& T, TFusedOp& G, const TFusedOperand* const Slots[3]) {
  if (G.Kind != fkIntToExt || G.Op != opDbl2Ext || G.HasDest || G.PushCount || G.T.Kind != TFusedOperand::Frame)
    return false;
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  const code_decoding::TDecoder d(T.Source.data(), codeSize);
  code_decoding::TInst in;
  TDoubleResult q;
  int64_t at = G.Next;
  TFusedOperand l, r, o;
  // PUSH O [; DBL2EXT W]: the result on the left.
  if (!d.Decode(at, in)) return false;
  if (in.Op == opPushAddr || in.Op == opPushConst) {
    code_decoding::TInst w;
    q.Widened = d.Decode(in.Next, w) && w.Op == opDbl2Ext;
    if (!PushOperand(in, q.Widened ? 8 : kExtendedSize, codeSize, o)) return false;
    q.Pushed = true;
    q.Other = o;
    l = G.T;
    r = o;
    at = in.Next;
    if (q.Widened) {
      if (!AddressOperand(w, r)) return false;
      at = w.Next;
    }
    if (!d.Decode(at, in)) return false;
  } else {
    if (!Slots[1]) return false;
    l = *Slots[1];
    r = G.T;
  }
  // OP To; EXT2DBL Narrow; ASSIGN 8.
  if (in.Op < opAddExt || in.Op > opDivExt || !AddressOperand(in, q.To)) return false;
  q.Op = in.Op;
  q.OpAt = static_cast<uint32_t>(at);
  if (!d.Decode(in.Next, in) || in.Op != opExt2Dbl || !AddressOperand(in, q.Narrow)) return false;
  q.NarrowAt = static_cast<uint32_t>(in.At);
  if (!d.Decode(in.Next, in) || in.Op != opAssign || in.U != 8) return false;
  q.After = static_cast<uint32_t>(in.Next);
  const TFusedOperand* const dest = Slots[q.Pushed ? 1 : 2];
  if (!Slots[0] || !dest) return false;
  q.Result = *Slots[0];
  // Each place with the bytes read or written there: the frame's range,
  // the data's end; a code place only read, within the code.
  int64_t lo = int64_t{1} << 40, hi = -lo, dataEnd = 0;
  const auto place = [&](const TFusedOperand& O, uint32_t Len, bool Write) {
    switch (O.Kind) {
      case TFusedOperand::Frame:
        lo = std::min<int64_t>(lo, O.Offset);
        hi = std::max<int64_t>(hi, int64_t{O.Offset} + Len);
        return true;
      case TFusedOperand::Data:
        dataEnd = std::max<int64_t>(dataEnd, int64_t{O.Offset} + Len);
        return O.Offset >= 0;
      case TFusedOperand::Code: return !Write && O.Offset >= 0 && int64_t{O.Offset} + Len <= codeSize;
      default: return false;
    }
  };
  if (!place(q.Result, 8, false) || !place(G.T, kExtendedSize, true) || !place(l, kExtendedSize, false) ||
      !place(r, kExtendedSize, !q.Pushed || q.Widened) || !place(q.To, kExtendedSize, true) ||
      !place(q.Narrow, 8, true) || !place(*dest, 8, true))
    return false;
  if (q.Widened && !place(q.Other, 8, false)) return false;
  if (lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize} || dataEnd > kMaxRegionSize) return false;
  G.L = l;
  G.R = r;
  G.D = *dest;
  G.FrameLo = static_cast<int32_t>(lo);
  G.FrameHi = dataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(hi);
  G.DataEnd = static_cast<uint32_t>(dataEnd);
  G.FirstStep = static_cast<uint32_t>(T.Doubles.size());
  G.Handler = fhResultDblOp;
  T.Doubles.push_back(q);
  return true;
}

void BindDoubleResults(TCodeTranslation& T) {
  for (TFusedOp& f : T.Ops) {
    if (f.Handler != fhResultDblOp) continue;
    TDoubleResult& q = T.Doubles[f.FirstStep];
    q.AfterPtr = q.After < T.At.size() && T.At[q.After] ? &T.Ops[T.At[q.After] - 1] : nullptr;
    f.Double = &q;
  }
}

}  // namespace zefa
