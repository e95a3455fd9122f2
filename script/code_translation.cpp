#include "script/code_translation.h"

#include <algorithm>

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
  TInst in[5];
  int count = 0;
  for (int64_t p = At; count < 5 && D.Decode(p, in[count]); ++count) p = in[count].Next;
  if (count < 2) return false;
  const auto isPush = [](const TInst& I) {
    return I.Op == opPushAddr || I.Op == opPushVar || I.Op == opPushConst;
  };
  // PUSH Limit; PUSH V; FOR
  if (count >= 3 && (in[2].Op == opBeginForTo || in[2].Op == opBeginForDownTo) &&
      PushOperand(in[0], 4, Size, F.L) && in[1].Op != opPushConst && PushOperand(in[1], 4, Size, F.R)) {
    F.Kind = fkForHead;
    F.Op = in[2].Op;
    F.Target = in[2].Target;
    F.Next = static_cast<uint32_t>(in[2].Next);
    return true;
  }
  // PUSH D; PUSH S; ASSIGN n
  if (count >= 3 && in[2].Op == opAssign && in[0].Op != opPushConst && in[2].U <= 4096 &&
      PushOperand(in[0], in[2].U, Size, F.D) && PushOperand(in[1], in[2].U, Size, F.R)) {
    F.Kind = fkMove;
    F.Size = in[2].U;
    F.Next = static_cast<uint32_t>(in[2].Next);
    return true;
  }
  // The operations, with as many of their pushes as stand before them.
  for (int k = std::min(3, count - 1); k >= 0; --k) {
    bool pushes = true;
    for (int i = 0; i < k; ++i) pushes = pushes && isPush(in[i]);
    if (!pushes) continue;
    const TInst& op = in[k];
    const bool intOp = IntOperation(op.Op), extOp = ExtOperation(op.Op);
    const bool intCmp = IntComparison(op.Op), extCmp = ExtComparison(op.Op);
    const bool conv = op.Op == opInt2Ext;
    if (!intOp && !extOp && !intCmp && !extCmp && !conv) continue;
    // The pushes fill the operands from the last one back: R, L, D (S
    // stands as L for the conversion).
    const int operands = conv ? 2 : 3;
    if (k > operands) continue;
    const uint32_t len = (intOp || intCmp || conv) ? 4 : 10;
    const uint32_t result = (intCmp || extCmp) ? 1 : intOp ? 4 : 10;
    TFusedOp g{};
    g.Op = op.Op;
    g.Kind = intOp ? fkIntBinary : extOp ? fkExtBinary : intCmp ? fkIntTest : extCmp ? fkExtTest : fkIntToExt;
    if (!AddressOperand(op, g.T)) continue;
    bool ok = true;
    for (int i = 0; i < k && ok; ++i) {
      const int role = operands - k + i;  // 0 D, 1 L, 2 R (conversion: 0 D, 1 L)
      TFusedOperand* o = role == 0 ? &g.D : (conv || role == 1) ? &g.L : &g.R;
      const uint8_t bit = role == 0 ? 1 : (conv || role == 1) ? 2 : 4;
      ok = PushOperand(in[i], role == 0 ? result : len, Size, *o) && !(role == 0 && in[i].Op == opPushConst);
      g.Pushed |= bit;
    }
    if (!ok) continue;
    g.PushCount = static_cast<uint8_t>(k);
    if (k + 1 >= count) continue;
    const TInst& after = in[k + 1];
    if (intCmp || extCmp) {
      if (k == operands || after.Op != opIfTest) continue;
      g.Target = after.Target;
      g.Next = static_cast<uint32_t>(after.Next);
    } else if (after.Op == opAssign && after.U == result) {
      g.HasDest = true;
      g.Size = result;
      g.Next = static_cast<uint32_t>(after.Next);
    } else {
      if (g.Pushed & 1) continue;  // a pushed D needs its ASSIGN
      g.Next = static_cast<uint32_t>(op.Next);
    }
    F = g;
    return true;
  }
  return false;
}

}  // namespace

namespace {
std::vector<std::shared_ptr<const TCodeTranslation>>& ParkedTranslations() {
  static std::vector<std::shared_ptr<const TCodeTranslation>> parked;
  return parked;
}
}  // namespace

void ParkTranslation(std::shared_ptr<const TCodeTranslation> Translation) {
  Translation->Parked = true;
  ParkedTranslations().push_back(std::move(Translation));
}

void ReleaseTranslation(const TCodeTranslation* Translation) {
  if (--Translation->Users > 0 || !Translation->Parked) return;
  std::erase_if(ParkedTranslations(), [&](const auto& P) { return P.get() == Translation; });
}

std::shared_ptr<const TCodeTranslation> TranslateCode(const std::vector<uint8_t>& Code, uint64_t Version) {
  auto t = std::make_shared<TCodeTranslation>();
  t->Source = Code;
  t->Version = Version;
  const auto size = static_cast<int64_t>(Code.size());
  if (Code.empty() || Code.size() > kMaxTranslatedCode) return t;
  t->At.assign(Code.size(), 0);
  const TDecoder d(Code.data(), size);
  // Every position is tried: which are instruction starts depends on where
  // the run enters, and a sequence is right wherever it is entered.
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    if (op != opPushAddr && op != opPushVar && op != opPushConst && !IntOperation(op) && !ExtOperation(op) &&
        !IntComparison(op) && !ExtComparison(op) && op != opInt2Ext)
      continue;
    TFusedOp f{};
    if (!Match(d, size, at, f)) continue;
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  // The end of a FOR loop goes back to its head, found above.
  for (int64_t at = 0; at < size; ++at) {
    TInst end;
    if (Code[static_cast<size_t>(at)] != opEndFor || t->At[static_cast<size_t>(at)] || !d.Decode(at, end)) continue;
    if (end.Target < 0 || end.Target >= size) continue;
    const uint32_t head = t->At[static_cast<size_t>(end.Target)];
    if (!head || t->Ops[head - 1].Kind != fkForHead) continue;
    TFusedOp f{};
    f.Kind = fkEndFor;
    f.Op = opEndFor;
    f.Target = end.Target;
    f.Next = static_cast<uint32_t>(end.Next);
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  // Each sequence goes straight on into the one that follows it, past the
  // NOPs that fill a forward jump's operand to its four bytes (a NOP does
  // nothing; NOPs up to the code's end leave the position out of range).
  const auto pastNops = [&](int64_t P) {
    while (P >= 0 && P < size && Code[static_cast<size_t>(P)] == opNop) ++P;
    return P;
  };
  for (TFusedOp& f : t->Ops) {
    f.Next = static_cast<uint32_t>(pastNops(f.Next));
    f.Target = pastNops(f.Target);
    if (f.Next < Code.size()) f.NextOp = t->At[f.Next];
    if (f.Target >= 0 && f.Target < size) f.TargetOp = t->At[static_cast<size_t>(f.Target)];
  }
  return t;
}

}  // namespace zefa
