#include "script/code_translation.h"

#include <algorithm>
#include <limits>

#include "runtime/classes/extended_float.h"
#include "script/code_decoder.h"
#include "script/fused_operands.h"
#include "script/module_io.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

namespace zefa {

namespace {

using code_decoding::TDecoder;
using code_decoding::TInst;

bool IntOperation(uint8_t Op) { return Op >= opAddInt && Op <= opShrInt; }
bool ExtOperation(uint8_t Op) { return Op >= opAddExt && Op <= opDivExt; }
bool IntComparison(uint8_t Op) { return Op >= opEqBol + 6 && Op < opEqBol + 12; }
bool ExtComparison(uint8_t Op) { return Op >= opEqBol + 12 && Op < opEqBol + 18; }
// Comparisons of booleans, integers, extended, currency and chars (not strings).
bool ValueComparison(uint8_t Op) { return Op >= opEqBol && Op < opEqBol + 30; }
// The bytes a comparison reads of each operand.
uint32_t ComparedLen(uint8_t Op) {
  static constexpr uint32_t kLen[5] = {1, 4, kExtendedSize, 8, 1};
  return kLen[(Op - opEqBol) / 6];
}
bool CurOperation(uint8_t Op) { return Op >= opAddCur && Op <= opDivCur; }
bool CompoundAssignment(uint8_t Op) { return Op >= opAddIntAssign && Op <= opDivCurAssign; }
// The conversions of eight-byte values a run makes: an integer to a
// currency or a double, a currency or a double to an extended, and an
// extended to a currency or a double.
bool EightByteConversion(uint8_t Op) {
  return Op == opInt2Cur || Op == opInt2Dbl || Op == opCur2Ext || Op == opDbl2Ext || Op == opExt2Cur ||
         Op == opExt2Dbl;
}

// The sequence that starts at At, if one does.
bool Match(const TDecoder& D, int64_t Size, int64_t At, TFusedOp& F) {
  TInst in[5];
  int count = 0;
  for (int64_t p = At; count < 5 && D.Decode(p, in[count]); ++count) p = in[count].Next;
  // COPYPARAMDATA n, From, To, or COPYPARAMSTR From, To (Op: the handle shared)
  if (count >= 1 && (in[0].Op == opCopyParamData || in[0].Op == opCopyParamStr)) {
    const bool str = in[0].Op == opCopyParamStr;
    TInst to = in[0];
    to.Mode = in[0].Mode2;
    to.V = in[0].V2;
    if (in[0].U > 4096 || !AddressOperand(in[0], F.L) || !AddressOperand(to, F.D)) return false;
    F.Kind = fkCopyParam;
    F.Op = str ? opCopyParamStr : 0;
    F.Size = str ? 4 : in[0].U;
    F.Next = static_cast<uint32_t>(in[0].Next);
    return true;
  }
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
    // DBL2EXT and EXT2DBL with their operand on the stack: runs take the others.
    const bool conv = op.Op == opInt2Ext || (k == 0 && (op.Op == opDbl2Ext || op.Op == opExt2Dbl));
    if (!intOp && !extOp && !intCmp && !extCmp && !conv) continue;
    // The pushes fill the operands from the last one back: R, L, D (S
    // stands as L for the conversion).
    const int operands = conv ? 2 : 3;
    if (k > operands) continue;
    const uint32_t len = (intOp || intCmp || op.Op == opInt2Ext) ? 4 : op.Op == opDbl2Ext ? 8 : 10;
    const uint32_t result = (intCmp || extCmp) ? 1 : intOp ? 4 : op.Op == opExt2Dbl ? 8 : 10;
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

// An fkExpr run at At: pushes of frame, data and code places and the
// operations, comparisons, conversions, ASSIGNs and compound assignments
// that take them, followed on the stack at translation, up to the last of
// these before an instruction it does not take, or up to an IFTEST or a
// JUMP, which ends it. Made for runs of two operations or more, and for a
// run of one that no other sequence takes; its steps go to Steps. A run
// this leaves out, a statement of one operation or ASSIGN or a test with
// its IFTEST, is found as rfShort, its steps laid out only with LayShort
// (see AddLoopRuns).
enum TRunFound { rfNone, rfRun, rfShort };
TRunFound MatchExpr(const TDecoder& D, int64_t Size, int64_t At, TFusedOp& F, std::vector<TExprStep>& Steps,
                    bool LayShort = false) {
  constexpr int kMaxSteps = 48, kMaxDepth = 16;
  static_assert(kMaxSteps <= kMaxLoopExprSteps);
  constexpr int32_t kNone = int32_t{1} << 30;
  TFusedOperand stack[kMaxDepth];
  int depth = 0, deepest = 0, operations = 0;
  std::vector<TExprStep> run;
  // The run up to its last operation or ASSIGN, and the place lengths then.
  size_t keep = 0;
  int keepOperations = 0, keepDepth = 0;
  int64_t keepNext = At;
  int64_t lo = kNone, hi = -kNone, dataEnd = 0, keepLo = kNone, keepHi = -kNone, keepDataEnd = 0;
  // The same at the last end of a statement (nothing left on the stack).
  size_t whole = 0;
  int wholeOperations = 0;
  int64_t wholeNext = At, wholeLo = kNone, wholeHi = -kNone, wholeDataEnd = 0;
  // A place read or written Len bytes: within the code for a constant, its
  // range noted for the run's checks otherwise.
  const auto note = [&](const TFusedOperand& O, uint32_t Len) {
    switch (O.Kind) {
      case TFusedOperand::Frame:
        lo = std::min<int64_t>(lo, O.Offset);
        hi = std::max<int64_t>(hi, int64_t{O.Offset} + std::max<uint32_t>(Len, 4));
        return true;
      case TFusedOperand::Data: dataEnd = std::max<int64_t>(dataEnd, int64_t{O.Offset} + Len); return true;
      case TFusedOperand::Code: return int64_t{O.Offset} + Len <= Size;
      default: return false;
    }
  };
  // The run's PUSHVARs, by their place's number: the step of each. A step
  // that reads or writes such a place tells its push how many bytes and
  // whether it writes; a place of another kind is noted.
  size_t varStep[kRunVarPlaces] = {};
  int vars = 0;
  const auto use = [&](const TFusedOperand& O, uint32_t Len, bool Write) {
    if (O.Kind < TFusedOperand::RunVar) return note(O, Len);
    TExprStep& push = run[varStep[O.Kind - TFusedOperand::RunVar]];
    push.Size = std::max(push.Size, Len);
    push.Write = push.Write || Write;
    return true;
  };
  // The IFTEST, LOOPTEST or JUMP that ends the run: its opcode, target and tested place.
  uint8_t end = 0;
  int64_t endAt = 0, endTarget = 0;
  TFusedOperand tested;
  int64_t p = At;
  TInst in;
  uint32_t logic = 0;  // the bytes a step of a LogicKind reads of an operand
  while (static_cast<int>(run.size()) < kMaxSteps && D.Decode(p, in)) {
    TExprStep e;
    e.Op = in.Op;
    e.At = static_cast<uint32_t>(p);
    e.Sp = -4 * depth;
    bool ok = true;
    if (in.Op == opPushAddr || in.Op == opPushConst) {
      TFusedOperand o;
      if (depth == kMaxDepth || !PushOperand(in, 0, Size, o) || o.Kind == TFusedOperand::Stack || !note(o, 4))
        break;
      e.Kind = esPush;
      e.T = o;
      stack[depth++] = o;
      deepest = std::max(deepest, depth);
    } else if (in.Op == opPushDefault) {
      // A value, not an address: as a stack place it fails every step that
      // would take it (a LOOPTEST reads it from the stack as its counter).
      if (depth == kMaxDepth) break;
      e.Kind = esPush;
      TFusedOperand zero;
      zero.Kind = TFusedOperand::Stack;
      stack[depth++] = zero;
      deepest = std::max(deepest, depth);
    } else if (in.Op == opPushVar) {
      // The address its slot holds, pushed; the steps that take it name it
      // by the place's number.
      TFusedOperand o;
      if (depth == kMaxDepth || vars == kRunVarPlaces || !PushOperand(in, 0, Size, o) ||
          (o.Slot != TFusedOperand::Frame && o.Slot != TFusedOperand::Data))
        break;
      TFusedOperand slot;
      slot.Kind = o.Slot;
      slot.Offset = o.Offset;
      if (!note(slot, 4)) break;
      e.Kind = esPush;
      e.T = o;
      e.Place = static_cast<uint8_t>(TFusedOperand::RunVar + vars);
      varStep[vars++] = run.size();
      TFusedOperand place;
      place.Kind = static_cast<TFusedOperand::TKind>(e.Place);
      stack[depth++] = place;
      deepest = std::max(deepest, depth);
    } else if (IntOperation(in.Op) || ExtOperation(in.Op) || in.Op == opInt2Ext || ValueComparison(in.Op) ||
               CurOperation(in.Op) || EightByteConversion(in.Op) || LogicKind(in.Op, logic) != esPush) {
      // An operation or conversion of operand size len giving a result of
      // size result, its operands taken from the run's stack.
      bool conv;
      uint32_t len, result;
      if (const TExprStepKind k = LogicKind(in.Op, len); k != esPush) {
        // Booleans, a NOT or negation (one operand, as a conversion), strings.
        conv = k == esUnary;
        result = k == esStrCmp ? 1 : len;
        e.Kind = k;
      } else if (IntOperation(in.Op) || ExtOperation(in.Op) || in.Op == opInt2Ext) {
        conv = in.Op == opInt2Ext;
        len = ExtOperation(in.Op) ? 10 : 4;
        result = IntOperation(in.Op) ? 4 : 10;
        e.Kind = conv ? esIntToExt : IntOperation(in.Op) ? esInt : esExt;
      } else {
        const bool cmp = ValueComparison(in.Op);
        conv = EightByteConversion(in.Op);
        len = cmp                                          ? ComparedLen(in.Op)
              : in.Op == opInt2Cur || in.Op == opInt2Dbl   ? 4
              : in.Op == opExt2Cur || in.Op == opExt2Dbl   ? kExtendedSize
                                                           : 8;
        result = cmp ? 1 : in.Op == opCur2Ext || in.Op == opDbl2Ext ? kExtendedSize : 8;
        e.Kind = cmp ? esCmp : conv ? esConv : esCur;
      }
      const int operands = conv ? 1 : 2;
      TFusedOperand t;
      if (depth < operands || !AddressOperand(in, t) || t.Kind == TFusedOperand::Stack) break;
      e.L = stack[depth - operands];
      if (!conv) e.R = stack[depth - 1];
      e.T = t;
      ok = use(e.L, len, false) && (conv || use(e.R, len, false)) && t.Kind != TFusedOperand::Code && note(t, result);
      depth -= operands;
      stack[depth++] = t;
      ++operations;
    } else if (CompoundAssignment(in.Op)) {
      const uint32_t len = in.Op <= opMulIntAssign ? 4 : in.Op <= opDivExtAssign ? kExtendedSize : 8;
      if (depth < 2) break;
      e.Kind = esCompound;
      e.T = stack[depth - 2];
      e.L = stack[depth - 1];
      ok = e.T.Kind != TFusedOperand::Code && use(e.T, len, true) && use(e.L, len, false);
      depth -= 2;
      ++operations;
    } else if (in.Op == opAssign) {
      if (depth < 2 || in.U > 4096) break;
      e.Kind = esAssign;
      e.T = stack[depth - 2];
      e.L = stack[depth - 1];
      e.Size = in.U;
      ok = e.T.Kind != TFusedOperand::Code && use(e.T, in.U, true) && use(e.L, in.U, false);
      depth -= 2;
    } else if (((in.Op == opIfTest || in.Op == opLoopTest) && depth >= 1) || in.Op == opJump) {
      // The run ends here, its pushes up to here included. IFTEST tests a
      // boolean; LOOPTEST reads a count, the pass counter below its address.
      if (in.Op != opJump) {
        tested = stack[depth - 1];
        // A VAR's place, which the run finds as it goes, is tested by the
        // plain instruction: the run's end knows places by their bases.
        if (tested.Kind >= TFusedOperand::RunVar || !use(tested, in.Op == opIfTest ? 1 : 4, false)) break;
      }
      end = in.Op;
      endAt = p;
      endTarget = in.Target;
      keep = run.size();
      keepOperations = operations;
      keepDepth = depth;
      keepNext = in.Next;
      keepLo = lo, keepHi = hi, keepDataEnd = dataEnd;
      break;
    } else if (in.Op == opCall && operations > 0) {
      // A call whose arguments the run computes: its pushes up to the
      // call included, left on the stack for it (TranslateRunCalls).
      keep = run.size();
      keepOperations = operations;
      keepDepth = depth;
      keepNext = p;
      keepLo = lo, keepHi = hi, keepDataEnd = dataEnd;
      break;
    } else {
      break;
    }
    if (!ok) break;
    run.push_back(e);
    p = in.Next;
    if (e.Kind != esPush) {
      keep = run.size();
      keepOperations = operations;
      keepDepth = depth;
      keepNext = p;
      keepLo = lo, keepHi = hi, keepDataEnd = dataEnd;
      if (depth == 0) {
        whole = keep;
        wholeOperations = operations;
        wholeNext = p;
        wholeLo = lo, wholeHi = hi, wholeDataEnd = dataEnd;
      }
    }
  }
  // A run cut short by its room ends with its last whole statement, so
  // that the next one starts a run of its own rather than leaving the
  // addresses of a statement's first half on the stack for plain
  // instructions.
  if (!end && static_cast<int>(run.size()) == kMaxSteps && whole > 0 && whole < keep) {
    keep = whole;
    keepOperations = wholeOperations;
    keepDepth = 0;
    keepNext = wholeNext;
    keepLo = wholeLo, keepHi = wholeHi, keepDataEnd = wholeDataEnd;
  }
  // Whether the kept run holds an operation no other sequence takes: an
  // integer or extended comparison is taken with the IFTEST right after it.
  bool uncovered = false;
  for (size_t i = 0; i < keep; ++i) {
    const TExprStep& e = run[i];
    const bool tested = end == opIfTest && i + 1 == keep && (IntComparison(e.Op) || ExtComparison(e.Op));
    uncovered = uncovered || e.Kind == esCompound || e.Kind == esCur || e.Kind == esConv || e.Kind >= esLogic ||
                (e.Kind == esCmp && !tested);
  }
  // The sequences of one operation, and of a comparison with its IFTEST,
  // run faster than a run of steps: a run takes two operations besides a
  // comparison its IFTEST tests, or one that no sequence takes.
  int counted = keepOperations;
  if (end == opIfTest && keep > 0 && run[keep - 1].Kind == esCmp &&
      (IntComparison(run[keep - 1].Op) || ExtComparison(run[keep - 1].Op)))
    --counted;
  // A LOOPTEST has no sequence of its own: a run ending in one is taken
  // with no operation at all. (A run up to a call is taken as any other:
  // with one operation, the sequences of a push and of an operation run
  // the call's arguments as fast.)
  if (end == opLoopTest) uncovered = true;
  const bool taken = !((keepOperations < 1 && end != opLoopTest) || (counted < 2 && !uncovered));
  if ((!taken && keep == 0 && !end) || keepLo < -int64_t{kMaxRegionSize} || keepHi > int64_t{kMaxRegionSize} ||
      keepDataEnd > kMaxRegionSize)
    return rfNone;
  F = TFusedOp{};
  F.Kind = fkExpr;
  F.Op = end;
  F.Target = endTarget;
  F.Return = static_cast<uint32_t>(endAt);
  F.T = tested;
  F.Static = true;
  F.FrameLo = static_cast<int32_t>(keepLo);
  F.FrameHi = static_cast<int32_t>(keepHi);
  F.DataEnd = static_cast<uint32_t>(keepDataEnd);
  F.Depth = 4 * deepest;
  F.EndSp = -4 * keepDepth;
  F.Next = static_cast<uint32_t>(keepNext);
  if (!taken && !LayShort) return rfShort;
  run.resize(keep);
  LayOutRun(run, F, Steps);
  return taken ? rfRun : rfShort;
}

// A move to a VAR whose slot is a frame or data place, from a frame, data
// or code place: the ranges of the slot and the source, for fhMoveVar.
bool FindVarMoveRange(TFusedOp& F) {
  if (F.Kind != fkMove || F.Static || F.D.Kind != TFusedOperand::Var) return false;
  int64_t lo = int64_t{1} << 30, hi = -lo, dataEnd = 0;
  const auto note = [&](TFusedOperand::TKind K, int32_t Off, uint32_t Len) {
    switch (K) {
      case TFusedOperand::Frame:
        lo = std::min<int64_t>(lo, Off);
        hi = std::max<int64_t>(hi, int64_t{Off} + Len);
        return true;
      case TFusedOperand::Data: dataEnd = std::max<int64_t>(dataEnd, int64_t{Off} + Len); return true;
      case TFusedOperand::Code: return true;
      default: return false;
    }
  };
  if (F.D.Slot == TFusedOperand::Code || !note(F.D.Slot, F.D.Offset, 4) || !note(F.R.Kind, F.R.Offset, F.Size))
    return false;
  if (dataEnd > kMaxRegionSize || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize}) return false;
  F.FrameLo = static_cast<int32_t>(lo);
  F.FrameHi = static_cast<int32_t>(hi);
  F.DataEnd = static_cast<uint32_t>(dataEnd);
  return true;
}

// Whether the sequence takes every operand from its own pushes of frame,
// data and code places, and the ranges the run checks then.
void FindStaticRange(TFusedOp& F) {
  constexpr int32_t kNone = int32_t{1} << 30;
  // Made with their ranges, or with none.
  if (F.Kind == fkPushes || F.Kind == fkExpr || F.Kind == fkNativeStub || F.Kind == fkLongCall ||
      F.Kind == fkPushStr || F.Kind == fkFreeStr)
    return;
  F.Static = false;
  F.FrameLo = kNone;
  F.FrameHi = -kNone;
  F.DataEnd = 0;
  const TFusedOperand* ops[4] = {};
  uint32_t lens[4] = {};
  int n = 0;
  switch (F.Kind) {
    case fkMove:
      ops[n] = &F.D, lens[n++] = F.Size;
      ops[n] = &F.R, lens[n++] = F.Size;
      break;
    case fkForHead:
      ops[n] = &F.L, lens[n++] = 4;
      ops[n] = &F.R, lens[n++] = 4;
      break;
    case fkCopyParam:
      ops[n] = &F.D, lens[n++] = F.Size;
      ops[n] = &F.L, lens[n++] = 4;
      break;
    case fkIntBinary: case fkExtBinary: case fkIntTest: case fkExtTest: case fkIntToExt: {
      const bool conv = F.Kind == fkIntToExt, test = F.Kind == fkIntTest || F.Kind == fkExtTest;
      const uint32_t len = (F.Kind == fkIntBinary || F.Kind == fkIntTest || conv) ? 4 : 10;
      const uint32_t result = test ? 1 : F.Kind == fkIntBinary ? 4 : 10;
      const uint8_t all = static_cast<uint8_t>((F.HasDest ? 1 : 0) | 2 | (conv ? 0 : 4));
      if (F.Pushed != all) return;
      if (F.HasDest) ops[n] = &F.D, lens[n++] = result;
      ops[n] = &F.L, lens[n++] = len;
      if (!conv) ops[n] = &F.R, lens[n++] = len;
      ops[n] = &F.T, lens[n++] = result;
      break;
    }
    default: return;
  }
  int64_t lo = kNone, hi = -kNone, dataEnd = 0;
  for (int i = 0; i < n; ++i) {
    const TFusedOperand& o = *ops[i];
    switch (o.Kind) {
      case TFusedOperand::Frame:
        lo = std::min<int64_t>(lo, o.Offset);
        hi = std::max<int64_t>(hi, int64_t{o.Offset} + lens[i]);
        break;
      case TFusedOperand::Data: dataEnd = std::max<int64_t>(dataEnd, int64_t{o.Offset} + lens[i]); break;
      case TFusedOperand::Code: break;
      default: return;
    }
  }
  // Far frame offsets (which fail anyway) are left to the general checks.
  if (dataEnd > kMaxRegionSize || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize}) return;
  F.Static = true;
  F.FrameLo = static_cast<int32_t>(lo);
  F.FrameHi = static_cast<int32_t>(hi);
  F.DataEnd = static_cast<uint32_t>(dataEnd);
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

void DropParkedTranslation(const TCodeTranslation* Translation) {
  std::erase_if(ParkedTranslations(), [&](const auto& P) { return P.get() == Translation; });
}

std::shared_ptr<const TCodeTranslation> TranslateCode(const std::vector<uint8_t>& Code, uint64_t Version,
                                                      uint32_t DataSize) {
  auto t = std::make_shared<TCodeTranslation>();
  t->Source = Code;
  t->Version = Version;
  t->DataSize = DataSize;
  const auto size = static_cast<int64_t>(Code.size());
  if (Code.empty() || Code.size() > kMaxTranslatedCode) return t;
  t->At.assign(Code.size(), 0);
  const TDecoder d(Code.data(), size);
  // Every position is tried: which are instruction starts depends on where
  // the run enters, and a sequence is right wherever it is entered.
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    if (op != opPushAddr && op != opPushVar && op != opPushConst && !IntOperation(op) && !ExtOperation(op) &&
        !IntComparison(op) && !ExtComparison(op) && op != opInt2Ext && op != opDbl2Ext && op != opExt2Dbl &&
        op != opCopyParamData && op != opCopyParamStr)
      continue;
    TFusedOp f{};
    if (!Match(d, size, at, f)) continue;
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  // Longer expressions replace the sequence at their start; the runs this
  // leaves out are kept for AddLoopRuns.
  std::vector<TFusedOp> shorts;
  std::vector<int64_t> shortAt;
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    if (op != opPushAddr && op != opPushConst && op != opPushVar) continue;
    TFusedOp f{};
    const TRunFound found = MatchExpr(d, size, at, f, t->Steps);
    if (found == rfShort) {
      shorts.push_back(f);
      shortAt.push_back(at);
    }
    if (found != rfRun) continue;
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
  // A CALL whose target is an ENTER: the call and the callee's frame. And
  // RETURN, RETURNRES and JUMP, which the sequences before them and, for a
  // JUMP, at its target go straight into.
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    TInst in, enter;
    if ((op != opCall && op != opReturn && op != opReturnRes && op != opJump) || t->At[static_cast<size_t>(at)] ||
        !d.Decode(at, in))
      continue;
    TFusedOp f{};
    f.Op = op;
    if (op == opCall) {
      if (in.CodeTarget >= Code.size() || Code[in.CodeTarget] != opEnter || !d.Decode(in.CodeTarget, enter))
        continue;
      f.Kind = fkCallEnter;
      f.Size = enter.U;
      f.Return = static_cast<uint32_t>(in.Next);
      f.Next = static_cast<uint32_t>(enter.Next);
      f.Target = -1;
    } else {
      f.Kind = op == opJump ? fkJump : fkReturn;
      f.Size = in.U;
      f.Next = static_cast<uint32_t>(in.Next);
      f.Target = op == opJump ? in.Target : -1;
    }
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  // A library module's native stub: ENTER n, the staging of its arguments
  // from frame slots above the return slots, the native call with its
  // result slot in the frame, and the RETURN. And every LONGCALL, which
  // runs such a stub of the module it calls as one step.
  for (int64_t at = 0; at < size; ++at) {
    const uint8_t op = Code[static_cast<size_t>(at)];
    TInst in;
    if ((op != opEnter && op != opLongCall && op != opPushStr && op != opFreeStr) || t->At[static_cast<size_t>(at)] ||
        !d.Decode(at, in))
      continue;
    TFusedOp f{};
    if (op == opPushStr || op == opFreeStr) {
      // Its text is read again as the run reaches it (a native's slot may
      // lie there). Its place is a frame or data place.
      if (!AddressOperand(in, f.T) || f.T.Kind == TFusedOperand::Stack) continue;
      f.Kind = op == opPushStr ? fkPushStr : fkFreeStr;
      f.Op = op;
      f.Size = in.U;
      f.Target = in.Inline;
      // A short text with 16 bytes of code from it on: read as two words.
      if (op == opPushStr && in.U <= 16 && in.Inline + 16 <= size) f.Pushed = kStrWideConst;
      f.Next = static_cast<uint32_t>(in.Next);
      f.Static = true;
      constexpr int32_t kNone = int32_t{1} << 30;
      f.FrameLo = f.T.Kind == TFusedOperand::Frame ? f.T.Offset : kNone;
      f.FrameHi = f.T.Kind == TFusedOperand::Frame ? f.T.Offset + 4 : -kNone;
      f.DataEnd = f.T.Kind == TFusedOperand::Data ? static_cast<uint32_t>(f.T.Offset) + 4 : 0;
      if (f.FrameLo < -int32_t{kMaxRegionSize} || f.FrameHi > int32_t{kMaxRegionSize} || f.DataEnd > kMaxRegionSize)
        continue;
      t->Ops.push_back(f);
      t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
      // An ASSIGNSTR straight before it: the two as one sequence there
      // (fhAssignFreeStr), the FREESTR keeping its own.
      const auto before = static_cast<size_t>(at - 1);
      if (op == opFreeStr && at > 0 && Code[before] == opAssignStr && !t->At[before]) {
        f.Op = opAssignStr;
        f.Target = -1;
        t->Ops.push_back(f);
        t->At[before] = static_cast<uint32_t>(t->Ops.size());
      }
      continue;
    }
    if (op == opLongCall) {
      f.Kind = fkLongCall;
      f.Op = opLongCall;
      f.Size = in.M;
      f.Target = in.CodeTarget;
      f.Return = static_cast<uint32_t>(in.Next);
      f.Next = static_cast<uint32_t>(in.Next);
      f.FirstStep = static_cast<uint32_t>(t->Sites.size());
      t->Sites.emplace_back();
      t->Ops.push_back(f);
      t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
      continue;
    }
    constexpr int32_t kNone = int32_t{1} << 30;
    int64_t lo = kNone, hi = -kNone, staged = 0;
    const size_t first = t->Args.size();
    // NOPs (the room left for ENTER's frame size) do nothing.
    const auto skipNops = [&](int64_t P) {
      while (P < size && Code[static_cast<size_t>(P)] == opNop) ++P;
      return P;
    };
    int64_t p = skipNops(in.Next);
    TInst a;
    bool ok = in.U <= 4096;
    while (ok && d.Decode(p, a) && (a.Op == opLoadData || a.Op == opLoadVar)) {
      TFusedOperand o;
      // LOADDATA's byte count is its index operand after the address.
      const uint32_t len = a.Op == opLoadData ? a.U : 4;
      if (!AddressOperand(a, o) || o.Kind != TFusedOperand::Frame || o.Offset < 12 || len == 0 || len > 1024) {
        ok = false;
        break;
      }
      lo = std::min<int64_t>(lo, o.Offset);
      hi = std::max<int64_t>(hi, int64_t{o.Offset} + 4);
      staged += (len + 3) / 4;
      t->Args.push_back(TNativeArg{o.Offset, len, a.Op == opLoadVar});
      p = skipNops(a.Next);
    }
    TInst call, ret;
    if (!ok || staged > kStageDwords || !d.Decode(p, call) ||
        (call.Op != opCallExternalFunc && call.Op != opCallExternalProc) || !d.Decode(skipNops(call.Next), ret) ||
        (ret.Op != opReturn && ret.Op != opReturnRes)) {
      t->Args.resize(first);
      continue;
    }
    TNativeStub stub;
    if (call.Op == opCallExternalFunc) {
      stub.ResultKind = Code[static_cast<size_t>(p + 1)];
      f.HasDest = stub.ResultKind < 14;
      TFusedOperand o;
      if (!AddressOperand(call, o) || o.Kind != TFusedOperand::Frame || o.Offset < 12) {
        t->Args.resize(first);
        continue;
      }
      f.D = o;
      if (f.HasDest) {
        lo = std::min<int64_t>(lo, o.Offset);
        hi = std::max<int64_t>(hi, int64_t{o.Offset} + 4);
      }
    }
    if (hi > int64_t{kMaxRegionSize}) {
      t->Args.resize(first);
      continue;
    }
    f.Kind = fkNativeStub;
    f.Op = call.Op;
    f.Size = in.U;
    f.FrameLo = lo == kNone ? 12 : static_cast<int32_t>(lo);
    f.FrameHi = hi == -kNone ? 12 : static_cast<int32_t>(hi);
    stub.FirstArg = static_cast<uint32_t>(first);
    stub.ArgCount = static_cast<uint32_t>(t->Args.size() - first);
    stub.StagedDwords = static_cast<uint32_t>(staged);
    stub.Words = std::all_of(t->Args.begin() + static_cast<std::ptrdiff_t>(first), t->Args.end(),
                             [](const TNativeArg& A) { return !A.Direct && A.Len == 4; });
    stub.Var = std::any_of(t->Args.begin() + static_cast<std::ptrdiff_t>(first), t->Args.end(),
                           [](const TNativeArg& A) { return A.Direct; });
    stub.NativeSlot = static_cast<uint32_t>(call.Next - 4);
    stub.ReturnBytes = ret.U;
    f.FirstStep = static_cast<uint32_t>(t->Stubs.size());
    t->Stubs.push_back(stub);
    f.Target = -1;
    f.Next = static_cast<uint32_t>(ret.Next);
    t->Ops.push_back(f);
    t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
  }
  // Pushes that start no sequence, two to four in a row, run as one step
  // when each is of a frame, data or code place (a VAR's slot in the frame
  // or the data area); a run ends before a position where a sequence starts.
  {
    const std::vector<uint32_t> starts = t->At;
    constexpr int32_t kNone = int32_t{1} << 30;
    for (int64_t at = 0; at < size; ++at) {
      if (starts[static_cast<size_t>(at)]) continue;
      TFusedOp f{};
      f.Kind = fkPushes;
      f.Static = true;
      int64_t lo = kNone, hi = -kNone, dataEnd = 0;
      TFusedOperand* items[4] = {&f.D, &f.L, &f.R, &f.T};
      int count = 0;
      int64_t p = at;
      TInst in;
      while (count < 4 && p < size && (p == at || !starts[static_cast<size_t>(p)]) && d.Decode(p, in) &&
             (in.Op == opPushAddr || in.Op == opPushVar || in.Op == opPushConst)) {
        TFusedOperand o;
        if (!PushOperand(in, in.Op == opPushConst ? in.U : 0, size, o)) break;
        const TFusedOperand::TKind place = o.Kind == TFusedOperand::Var ? o.Slot : o.Kind;
        if (place == TFusedOperand::Stack) break;
        // A frame place's address must be in the stack (a stricter check than
        // the address's own, which falls back to the plain pushes), a VAR's
        // slot also readable.
        if (place == TFusedOperand::Frame) {
          lo = std::min<int64_t>(lo, o.Offset);
          hi = std::max<int64_t>(hi, int64_t{o.Offset} + 4);
        } else if (o.Kind == TFusedOperand::Var) {
          dataEnd = std::max<int64_t>(dataEnd, int64_t{o.Offset} + 4);
        }
        *items[count++] = o;
        p = in.Next;
      }
      // A lone push runs as a step when a sequence follows it, straight on into that.
      const bool lone = count == 1 && p < size && starts[static_cast<size_t>(p)];
      if ((count < 2 && !lone) || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize} ||
          dataEnd > kMaxRegionSize)
        continue;
      f.PushCount = static_cast<uint8_t>(count);
      f.FrameLo = static_cast<int32_t>(lo);
      f.FrameHi = static_cast<int32_t>(hi);
      f.DataEnd = static_cast<uint32_t>(dataEnd);
      f.Next = static_cast<uint32_t>(p);
      t->Ops.push_back(f);
      t->At[static_cast<size_t>(at)] = static_cast<uint32_t>(t->Ops.size());
    }
  }
  // Each sequence goes straight on into the one that follows it, past the
  // NOPs that fill a forward jump's operand to its four bytes (a NOP does
  // nothing; NOPs up to the code's end leave the position out of range).
  const auto pastNops = [&](int64_t P) {
    while (P >= 0 && P < size && Code[static_cast<size_t>(P)] == opNop) ++P;
    return P;
  };
  for (TFusedOp& f : t->Ops) {
    FindStaticRange(f);
    f.Next = static_cast<uint32_t>(pastNops(f.Next));
    if (f.Next < Code.size()) f.NextOp = t->At[f.Next];
    // A LONGCALL's target lies in another module; a PUSHSTR's is its text.
    if (f.Kind == fkLongCall || f.Kind == fkPushStr) continue;
    f.Target = pastNops(f.Target);
    if (f.Target >= 0 && f.Target < size) f.TargetOp = t->At[static_cast<size_t>(f.Target)];
  }
  AddLoopRuns(*t, shorts, shortAt, [&](int64_t At, TFusedOp& F) { MatchExpr(d, size, At, F, t->Steps, true); });
  for (TFusedOp& f : t->Ops) {
    f.Handler = f.Kind;
    if (f.Kind == fkFreeStr && f.Op == opAssignStr) f.Handler = fhAssignFreeStr;
    if (f.Kind == fkIntBinary && f.Static && f.HasDest)
      f.Handler = f.Op == opAddInt ? fhStaticAddInt : f.Op == opSubInt ? fhStaticSubInt : fhStaticIntAssign;
    if (f.Kind == fkIntBinary && f.Static && !f.HasDest && f.PushCount == 2) f.Handler = fhStaticIntOp;
    if (f.Kind == fkIntTest && f.Static && f.PushCount == 2) f.Handler = fhStaticIntTest;
    if (f.Kind == fkExtTest && f.Static && f.PushCount == 2) f.Handler = fhStaticExtTest;
    if (f.Kind == fkPushes && f.PushCount == 1) f.Handler = fhPush;
    if (FindVarMoveRange(f)) f.Handler = fhMoveVar;
    if (f.Kind == fkExpr && f.Op) f.Handler = fhExprEnd;
    if (f.Kind == fkExpr && InlineSteps(t->Steps.data() + f.FirstStep, f.StepCount)) f.Handler = fhExprInline;
    // A call whose callee copies value parameters first, one after
    // another, from and to its frame: what the copies' checks ask of the
    // frame but its top end holds by the callee's frame size.
    if (f.Kind == fkCallEnter && f.NextOp) {
      const auto fits = [&f](const TFusedOp& C) {
        return C.Kind == fkCopyParam && C.Static && C.L.Kind == TFusedOperand::Frame &&
               C.D.Kind == TFusedOperand::Frame && C.DataEnd == 0 && int64_t{C.FrameLo} >= -int64_t{f.Size};
      };
      uint32_t copies = 0;
      int32_t hi = 0;
      bool strings = false;
      for (uint32_t k = f.NextOp; k && copies < UINT8_MAX && fits(t->Ops[k - 1]); k = t->Ops[k - 1].NextOp) {
        hi = copies ? std::max(hi, t->Ops[k - 1].FrameHi) : t->Ops[k - 1].FrameHi;
        strings = strings || t->Ops[k - 1].Op;
        ++copies;
      }
      if (copies) {
        f.Handler = strings ? fhCallEnterShare : fhCallEnterCopy;
        f.PushCount = static_cast<uint8_t>(copies);
        f.FrameHi = hi - 12;
      }
    }
    // The sum of two function results: its three addresses come from the stack.
    if (f.Kind == fkIntBinary && f.PushCount == 0 && f.HasDest && f.T.Kind == TFusedOperand::Frame &&
        (f.Op == opAddInt || f.Op == opSubInt))
      f.Handler = fhStackIntAssign;
    // And of two extended ones.
    if (f.Kind == fkExtBinary && f.PushCount == 0 && f.HasDest && f.T.Kind == TFusedOperand::Frame)
      f.Handler = fhStackExtAssign;
    // An ENDFOR's target is its FOR head (see above), which NOPs never precede.
    if (f.Kind == fkEndFor && f.TargetOp && t->Ops[f.TargetOp - 1].Static) {
      const TFusedOp& head = t->Ops[f.TargetOp - 1];
      f.Handler = head.Op == opBeginForTo ? fhStaticLoop : fhStaticLoopDown;
      // A body of one static sum or difference with its assignment, or of
      // one run of operations, which ends at this ENDFOR: the loop runs
      // whole passes at a time.
      if (head.NextOp && t->Ops[head.NextOp - 1].NextOp == static_cast<uint32_t>(&f - t->Ops.data()) + 1) {
        const TFusedOp& body = t->Ops[head.NextOp - 1];
        if (body.Kind == fkIntBinary && body.Static && body.HasDest && (body.Op == opAddInt || body.Op == opSubInt))
          f.Handler = fhLoopIntAssign;
        if (body.Kind == fkExpr && body.EndSp == 0 && body.Op == 0 && !body.Dynamic) f.Handler = fhLoopExpr;
      }
    }
  }
  AddCallResultSteps(*t);
  TranslateRunCalls(*t);
  static const void* const* const cases = ExprStepCases();
  for (TExprStep& e : t->Steps) {
    e.Handler = cases[e.Run];
    const uint8_t run = LoudRun(e.Run);
    if ((run == xsInt || run == xsIntSet) && (e.Op == opDivInt || e.Op == opModInt))
      e.Handler = cases[DivModCase(e.Run, e.Op == opModInt)];
    if (const int c = CurrencyCase(e); c >= 0) e.Handler = cases[c];
    if (const int c = LogicCase(e); c >= 0) e.Handler = cases[c];
  }
  LinkRuns(*t);
  JoinPushes(*t);
  MarkDoubleSteps(*t);
  for (TFusedOp& f : t->Ops) {
    if (f.Handler == fkExpr && !f.Chains && f.NextOp && t->Ops[f.NextOp - 1].Kind == fkReturn)
      f.Handler = fhExprReturn;
    const bool toReturn = f.TargetOp && t->Ops[f.TargetOp - 1].Kind == fkReturn;
    if (f.Handler == fhExprEnd && f.Op == opJump && !f.Chains && toReturn) f.Handler = fhExprJumpReturn;
    if (f.Handler == fkJump && toReturn) f.Handler = fhJumpReturn;
    f.NextPtr = f.NextOp ? &t->Ops[f.NextOp - 1] : nullptr;
    f.TargetPtr = f.TargetOp ? &t->Ops[f.TargetOp - 1] : nullptr;
    if (f.Kind == fkExpr) f.StepPtr = t->Steps.data() + f.FirstStep;
    if (f.Kind == fkNativeStub) {
      TNativeStub& stub = t->Stubs[f.FirstStep];
      stub.Args = t->Args.data() + stub.FirstArg;
      f.Stub = &stub;
    }
    if (f.Kind == fkLongCall) f.Site = &t->Sites[f.FirstStep];
    // A data place beyond the area: the frame bound that no run meets
    // stands for it, so that the run checks the frame alone.
    if (f.DataEnd > DataSize) f.FrameHi = std::numeric_limits<int32_t>::max();
  }
  JoinNativeResultAssigns(*t);
  MarkStackPushAssigns(*t);
  TranslateCallPushes(*t);
  DropUnknownResults(*t);
  BindDoubleResults(*t);
  PrepareBinding(*t);
  MarkHeldBodies(*t);
  MarkHeldLoops(*t);
  MarkVarAssigns(*t);
  MarkVarDoubleAssigns(*t);
  MarkIntStepJoins(*t);
  MarkStringTests(*t);
  JoinRunCalls(*t);
  ClosedCallees(*t);
  return t;
}

}  // namespace zefa
