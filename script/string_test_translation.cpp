// A string compared with a constant (W = 'pen', ' ' < D) as one step
// (fhStrTest, see MarkStringTests): the compiler pushes the variable, makes
// the constant a pool string in a temporary, compares, frees the
// temporary and tests the result. The step compares the variable's text
// with the constant's bytes in the code, and leaves the pool as making
// and freeing the constant's string leaves it (TStringPool::PassText).
#include <algorithm>
#include <limits>

#include "script/code_decoder.h"
#include "script/code_translation.h"
#include "script/fused_operands.h"
#include "script/opcodes.h"

namespace zefa {

namespace {

using code_decoding::TDecoder;
using code_decoding::TInst;

bool IsStrRelation(uint8_t Op) { return Op >= opEqBol + 30 && Op < opEqBol + 36; }

// Whether the places [A, A + La) and [B, B + Lb) of the kinds Ka and Kb
// may overlap (places of different kinds never do).
bool Overlap(TFusedOperand::TKind Ka, int32_t A, uint32_t La, TFusedOperand::TKind Kb, int32_t B, uint32_t Lb) {
  return Ka == Kb && int64_t{A} < int64_t{B} + Lb && int64_t{B} < int64_t{A} + La;
}

// The variable a push names: a frame or data place, or a VAR whose slot
// is one.
bool VarOperand(const TInst& I, TFusedOperand& O) {
  if (I.Op != opPushAddr && I.Op != opPushVar) return false;
  if (!PushOperand(I, 4, 0, O)) return false;
  const TFusedOperand::TKind k = O.Kind == TFusedOperand::Var ? O.Slot : O.Kind;
  return k == TFusedOperand::Frame || k == TFusedOperand::Data;
}

}  // namespace

void MarkStringTests(TCodeTranslation& T) {
  const std::vector<uint8_t>& code = T.Source;
  const auto size = static_cast<int64_t>(code.size());
  if (T.At.size() != code.size()) return;
  const TDecoder d(code.data(), size);
  const auto pastNops = [&](int64_t P) {
    while (P >= 0 && P < size && code[static_cast<size_t>(P)] == opNop) ++P;
    return P;
  };
  for (int64_t at = 0; at < size; ++at) {
    const uint32_t k = T.At[static_cast<size_t>(at)];
    if (!k) continue;
    TFusedOp& f = T.Ops[k - 1];
    if (f.Handler != fhPush && f.Handler != fkPushStr) continue;
    TInst first, second, rel, free, test;
    if (!d.Decode(at, first) || !d.Decode(first.Next, second)) continue;
    TFusedOperand var{}, tmp{}, result{};
    uint8_t pushed = 0;
    const TInst* str = nullptr;
    int64_t relAt = second.Next;
    if (f.Handler == fhPush && second.Op == opPushStr && VarOperand(first, var)) {
      pushed = kStrPushesVar;
      str = &second;
    } else if (f.Handler == fkPushStr && first.Op == opPushStr) {
      str = &first;
      if (VarOperand(second, var)) {
        pushed = kStrPushesVar | kStrConstFirst;
      } else {
        var.Kind = TFusedOperand::Stack;
        relAt = second.At;
      }
    } else {
      continue;
    }
    if (!d.Decode(relAt, rel) || !IsStrRelation(rel.Op) || !AddressOperand(rel, result) ||
        !d.Decode(rel.Next, free) || free.Op != opFreeStr || free.Mode != str->Mode || free.V != str->V ||
        !AddressOperand(*str, tmp) || str->Inline + int64_t{str->U} > size)
      continue;
    // The constant's place and the result's are frame or data places, apart
    // from each other and from the variable's place or slot, which the
    // step reads after the constant is made.
    if (tmp.Kind == TFusedOperand::Stack || result.Kind == TFusedOperand::Stack ||
        Overlap(tmp.Kind, tmp.Offset, 4, result.Kind, result.Offset, 1))
      continue;
    if (var.Kind != TFusedOperand::Stack) {
      const TFusedOperand::TKind vk = var.Kind == TFusedOperand::Var ? var.Slot : var.Kind;
      if (Overlap(vk, var.Offset, 4, tmp.Kind, tmp.Offset, 4)) continue;
    }
    int64_t lo = int64_t{1} << 30, hi = -lo, dataEnd = 0;
    const auto note = [&](TFusedOperand::TKind K, int32_t Off, uint32_t Len) {
      if (K == TFusedOperand::Frame) {
        lo = std::min<int64_t>(lo, Off);
        hi = std::max<int64_t>(hi, int64_t{Off} + Len);
      } else if (K == TFusedOperand::Data) {
        dataEnd = std::max<int64_t>(dataEnd, int64_t{Off} + Len);
      }
    };
    note(tmp.Kind, tmp.Offset, 4);
    note(result.Kind, result.Offset, 1);
    if (var.Kind != TFusedOperand::Stack) note(var.Kind == TFusedOperand::Var ? var.Slot : var.Kind, var.Offset, 4);
    if (dataEnd > kMaxRegionSize || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize}) continue;
    // The IFTEST that tests the result, where one follows and jumps within
    // the code; else the result's address stays pushed.
    int64_t next = free.Next, target = -1;
    if (d.Decode(free.Next, test) && test.Op == opIfTest) {
      target = pastNops(test.Target);
      if (target >= 0 && target < size) {
        next = test.Next;
      } else {
        target = -1;
      }
    }
    next = pastNops(next);
    if (next > std::numeric_limits<uint32_t>::max()) continue;
    f.Handler = fhStrTest;
    f.Op = rel.Op;
    f.L = var;
    f.T = tmp;
    f.D = result;
    if (str->U <= 16 && str->Inline + 16 <= size) pushed |= kStrWideConst;
    f.Pushed = pushed;
    f.Size = str->U;
    f.Target = str->Inline;
    f.EndSp = target >= 0 ? 0 : -4;
    f.Return = target >= 0 ? static_cast<uint32_t>(target) : 0;
    f.TargetOp = target >= 0 ? T.At[static_cast<size_t>(target)] : 0;
    f.TargetPtr = f.TargetOp ? &T.Ops[f.TargetOp - 1] : nullptr;
    f.Next = static_cast<uint32_t>(next);
    f.NextOp = next < size ? T.At[static_cast<size_t>(next)] : 0;
    f.NextPtr = f.NextOp ? &T.Ops[f.NextOp - 1] : nullptr;
    f.Static = true;
    f.FrameLo = static_cast<int32_t>(lo);
    f.FrameHi = static_cast<int32_t>(hi);
    f.DataEnd = static_cast<uint32_t>(dataEnd);
    // A data place beyond the area: the frame bound that no run meets.
    if (f.DataEnd > T.DataSize) f.FrameHi = std::numeric_limits<int32_t>::max();
  }
}

}  // namespace zefa
