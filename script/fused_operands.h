// The address operands of decoded instructions as fused operands: what a
// push or an operation names, as the translations of the code take them.
#pragma once
#include <cstdint>

#include "script/code_decoder.h"
#include "script/code_translation.h"
#include "script/runner.h"

namespace zefa {

// The address operand of an operation or push as a fused operand; false
// for what the fused step does not take (another module's data, an
// offset no address can hold).
inline bool AddressOperand(const code_decoding::TInst& I, TFusedOperand& O) {
  switch (I.Mode) {
    case 0: O.Kind = TFusedOperand::Frame; O.Offset = UnZigZag(I.V); return true;
    case 1: O.Kind = TFusedOperand::Stack; O.Offset = UnZigZag(I.V); return true;
    case 2:
      if (I.V >= kMaxRegionSize) return false;
      O.Kind = TFusedOperand::Data;
      O.Offset = static_cast<int32_t>(I.V);
      return true;
    default: return false;
  }
}

// What a push instruction pushes; Len bytes are read at a constant.
inline bool PushOperand(const code_decoding::TInst& I, uint32_t Len, int64_t CodeSize, TFusedOperand& O) {
  switch (I.Op) {
    case opPushAddr: return AddressOperand(I, O);
    case opPushVar: {
      TFusedOperand slot;
      if (!AddressOperand(I, slot)) return false;
      O.Kind = TFusedOperand::Var;
      O.Slot = slot.Kind;
      O.Offset = slot.Offset;
      return true;
    }
    case opPushConst:
      if (I.Inline + Len > CodeSize) return false;
      O.Kind = TFusedOperand::Code;
      O.Offset = static_cast<int32_t>(I.Inline);
      return true;
    default: return false;
  }
}

}  // namespace zefa
