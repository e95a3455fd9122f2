#include "script/code_translation.h"

#include "script/module_io.h"
#include "script/opcodes.h"
#include "script/runner.h"

namespace zefa {

namespace {

// One instruction as the interpreter would read it at a position.
struct TInst {
  uint8_t Op = 0;
  int64_t At = 0, Next = 0;
  uint32_t U = 0;            // the first index operand
  uint8_t Mode = 0;          // the address operand
  uint32_t V = 0;
  bool HasAddr = false;
  int64_t Target = 0;        // s: the byte after the opcode + the offset
  int64_t Inline = 0;        // x: where the inline bytes start
};

class TDecoder {
 public:
  TDecoder(const uint8_t* Code, int64_t Size) : c_(Code), n_(Size) {}

  // False when the instruction at At runs past the end of the code or is
  // no instruction.
  bool Decode(int64_t At, TInst& I) const {
    if (At < 0 || At >= n_) return false;
    I = TInst{};
    I.At = At;
    I.Op = c_[At];
    const char* ops = OpcodeInfo(I.Op).Operands;
    if (!OpcodeInfo(I.Op).Mnemonic) return false;
    int64_t p = At + 1;
    bool firstU = true;
    uint32_t lastU = 0;
    for (const char* o = ops; *o; ++o) {
      uint32_t v;
      switch (*o) {
        case 'u': case 't': case 'm':
          if (!Index(p, v)) return false;
          if (*o == 'u' && firstU) {
            I.U = v;
            firstU = false;
          }
          lastU = v;
          break;
        case 's': {
          const int64_t base = p;
          if (!Index(p, v)) return false;
          I.Target = base + UnZigZag(v);
          break;
        }
        case 'a': {
          if (p >= n_) return false;
          const uint8_t b = c_[p++];
          uint32_t a = b & 63;
          if (a == 63 && !Index(p, a)) return false;
          I.Mode = b >> 6;
          I.V = a;
          I.HasAddr = true;
          if (I.Mode == 3 && !Index(p, v)) return false;
          break;
        }
        case 'b': if (++p > n_) return false; break;
        case 'p': if ((p += 4) > n_) return false; break;
        case 'x':
          I.Inline = p;
          if ((p += lastU) > n_) return false;
          break;
        default: return false;
      }
    }
    I.Next = p;
    return true;
  }

 private:
  bool Index(int64_t& P, uint32_t& V) const {
    if (P >= n_) return false;
    const uint8_t b0 = c_[P];
    const int len = b0 < 0x80 ? 1 : b0 < 0xC0 ? 2 : b0 < 0xE0 ? 3 : 4;
    if (P + len > n_) return false;
    const uint8_t* q = c_ + P;
    switch (len) {
      case 1: V = b0; break;
      case 2: V = (uint32_t(b0 - 0x80) << 8) | q[1]; break;
      case 3: V = (uint32_t(b0 - 0xC0) << 16) | (uint32_t(q[1]) << 8) | q[2]; break;
      default: V = (uint32_t(b0 - 0xE0) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    }
    P += len;
    return true;
  }

  const uint8_t* c_;
  int64_t n_;
};

// The address operand of an operation or push as a fused operand; false
// for what the fused step does not take (another module's data, an
// offset no address can hold).
bool AddressOperand(const TInst& I, TFusedOperand& O) {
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
bool PushOperand(const TInst& I, uint32_t Len, int64_t CodeSize, TFusedOperand& O) {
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

bool IntOperation(uint8_t Op) { return Op >= opAddInt && Op <= opShrInt; }
bool ExtOperation(uint8_t Op) { return Op >= opAddExt && Op <= opDivExt; }
bool IntComparison(uint8_t Op) { return Op >= opEqBol + 6 && Op < opEqBol + 12; }
bool ExtComparison(uint8_t Op) { return Op >= opEqBol + 12 && Op < opEqBol + 18; }

// The sequence that starts at At, if one does.
bool Match(const TDecoder& D, int64_t Size, int64_t At, TFusedOp& F) {
  TInst a, b, c, d, e;
  if (!D.Decode(At, a) || !D.Decode(a.Next, b) || !D.Decode(b.Next, c)) return false;
  // PUSH Limit; PUSH V; FOR
  if ((c.Op == opBeginForTo || c.Op == opBeginForDownTo) && PushOperand(a, 4, Size, F.L) &&
      PushOperand(b, 4, Size, F.R) && b.Op != opPushConst) {
    F.Kind = fkForHead;
    F.Op = c.Op;
    F.Target = c.Target;
    F.Next = static_cast<uint32_t>(c.Next);
    return true;
  }
  // PUSH D; PUSH S; ASSIGN n
  if (c.Op == opAssign && a.Op != opPushConst && c.U <= 4096 && PushOperand(a, c.U, Size, F.D) &&
      PushOperand(b, c.U, Size, F.R)) {
    F.Kind = fkMove;
    F.Size = c.U;
    F.Next = static_cast<uint32_t>(c.Next);
    return true;
  }
  // [PUSH D;] PUSH S; INT2EXT T [; ASSIGN 10]
  const auto intToExt = [&](const TInst& S, const TInst& Conv) {
    if (Conv.Op != opInt2Ext || !PushOperand(S, 4, Size, F.L) || !AddressOperand(Conv, F.T)) return false;
    F.Kind = fkIntToExt;
    F.Op = Conv.Op;
    F.Next = static_cast<uint32_t>(Conv.Next);
    return true;
  };
  // [PUSH D;] PUSH L; PUSH R; OP T [; ASSIGN n] and PUSH L; PUSH R; CMP T; IFTEST
  const auto binary = [&](const TInst& L, const TInst& R, const TInst& Op) {
    const bool isInt = IntOperation(Op.Op) || IntComparison(Op.Op);
    const bool isExt = ExtOperation(Op.Op) || ExtComparison(Op.Op);
    if (!isInt && !isExt) return false;
    const uint32_t len = isInt ? 4 : 10;
    if (!PushOperand(L, len, Size, F.L) || !PushOperand(R, len, Size, F.R) || !AddressOperand(Op, F.T))
      return false;
    F.Op = Op.Op;
    F.Next = static_cast<uint32_t>(Op.Next);
    F.Kind = IntOperation(Op.Op) ? fkIntBinary : ExtOperation(Op.Op) ? fkExtBinary : isInt ? fkIntTest : fkExtTest;
    return true;
  };
  const bool withDest = (a.Op == opPushAddr || a.Op == opPushVar);
  if (withDest && D.Decode(c.Next, d)) {
    const TFusedOperand dest = [&] {
      TFusedOperand o;
      if (!PushOperand(a, 0, Size, o)) o.Kind = TFusedOperand::Code;  // marks "none"
      return o;
    }();
    if (dest.Kind != TFusedOperand::Code) {
      TFusedOp g = F;
      if (intToExt(b, c) && d.Op == opAssign && d.U == 10) {
        F.HasDest = true;
        F.D = dest;
        F.Size = 10;
        F.Next = static_cast<uint32_t>(d.Next);
        return true;
      }
      F = g;
      if (D.Decode(d.Next, e) && e.Op == opAssign && binary(b, c, d) &&
          (F.Kind == fkIntBinary || F.Kind == fkExtBinary) && e.U == (F.Kind == fkIntBinary ? 4u : 10u)) {
        F.HasDest = true;
        F.D = dest;
        F.Size = e.U;
        F.Next = static_cast<uint32_t>(e.Next);
        return true;
      }
      F = g;
    }
  }
  if (intToExt(a, b)) return true;
  if (!binary(a, b, c)) return false;
  if (F.Kind == fkIntTest || F.Kind == fkExtTest) {
    if (!D.Decode(c.Next, d) || d.Op != opIfTest) return false;
    F.Target = d.Target;
    F.Next = static_cast<uint32_t>(d.Next);
  }
  return true;
}

}  // namespace

std::shared_ptr<const TCodeTranslation> TranslateCode(const std::vector<uint8_t>& Code) {
  auto t = std::make_shared<TCodeTranslation>();
  t->Source = Code;
  const auto size = static_cast<int64_t>(Code.size());
  if (Code.empty() || Code.size() > kMaxTranslatedCode) return t;
  t->At.assign(Code.size(), 0);
  const TDecoder d(Code.data(), size);
  // Every position is tried: which are instruction starts depends on where
  // the run enters, and a sequence is right wherever it is entered.
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    if (op != opPushAddr && op != opPushVar && op != opPushConst) continue;
    TFusedOp f{};
    if (!Match(d, size, at, f)) continue;
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  return t;
}

}  // namespace zefa
