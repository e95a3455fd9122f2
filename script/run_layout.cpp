// How a run of steps (fkExpr) is laid out for the step runner, once its
// instructions are decoded: each step's case, the stores of address slots
// that a later step writes again left out, an integer operation and the
// ASSIGN of its result combined, pushes in a row joined, and after the
// steps that run the run's record (see TExprStep::Record); and, once the
// runs are linked, pushes joined with the step after them (JoinPushes).
#include <vector>

#include "script/code_translation.h"
#include "script/translation_passes.h"
#include "runtime/classes/extended_float.h"
#include "script/opcodes.h"

namespace zefa {

namespace {

TExprStepRun StepRun(const TExprStep& E) {
  switch (E.Kind) {
    case esPush:
      return E.Op == opPushDefault ? xsPushZero : E.T.Kind == TFusedOperand::Var ? xsPushVar : xsPush;
    case esInt: return E.Op == opAddInt ? xsAddInt : E.Op == opSubInt ? xsSubInt : E.Op == opMulInt ? xsMulInt : xsInt;
    case esExt: return E.Op == opAddExt ? xsAddExt : E.Op == opSubExt ? xsSubExt : E.Op == opMulExt ? xsMulExt : xsDivExt;
    case esIntToExt: return xsIntToExt;
    case esCmp:
      return E.Op >= opEqBol + 6 && E.Op < opEqBol + 12    ? xsCmpInt
             : E.Op >= opEqBol + 12 && E.Op < opEqBol + 18 ? xsCmpExt
                                                           : xsCmp;
    case esCur: return xsCur;
    // A conversion's kind by its sizes; its opcode tells the step which one.
    case esConv:
      return E.Op == opInt2Cur || E.Op == opInt2Dbl   ? xsIntToCur
             : E.Op == opCur2Ext || E.Op == opDbl2Ext ? xsCurToExt
                                                      : xsExtToCur;
    case esLogic:
    case esUnary:
    case esStrCmp: return xsCmp;  // its own case (LogicCase)
    case esCompound:
      return E.Op <= opMulIntAssign ? xsIntCompound : E.Op <= opDivExtAssign ? xsExtCompound : xsCurCompound;
    default: return E.Size == 4 ? xsAssign4 : E.Size == kExtendedSize ? xsAssign10 : xsAssign;
  }
}


// Of a run's steps (as the code has them), those whose address slot below
// the run's start a later step of the run writes again: pushes and
// operations other than a VAR's push and a PUSHDEFAULT (which the run
// keeps as they are). The steps are straight-line code and no step reads
// such a slot, so that only where the run stops early could the value be
// seen, and the run writes it then (ReplaySlots).
std::vector<bool> LeftOut(const std::vector<TExprStep>& Run) {
  std::vector<bool> out(Run.size());
  for (size_t i = 0; i < Run.size(); ++i) {
    int32_t at, later;
    if (!StepSlot(Run[i], at) || Run[i].Run == xsPushVar || Run[i].Run == xsPushZero) continue;
    for (size_t j = i + 1; j < Run.size() && !out[i]; ++j) out[i] = StepSlot(Run[j], later) && later == at;
  }
  return out;
}

}  // namespace

TExprStepKind LogicKind(uint8_t Op, uint32_t& Len) {
  if (Op >= opOrBol && Op <= opAndBol) return Len = 1, esLogic;
  if (Op >= opEqBol + 30 && Op < opEqBol + 36) return Len = 4, esStrCmp;
  if (Op < opNotBol || Op > opNegCur) return esPush;
  Len = Op == opNotBol ? 1 : Op == opNegExt ? kExtendedSize : Op == opNegCur ? 8 : 4;
  return esUnary;
}

int LogicCase(const TExprStep& E) {
  if (E.Kind == esStrCmp) return kCaseStrCmp + (E.Run >= kQuietRuns ? 1 : 0);
  if (E.Kind != esLogic && E.Kind != esUnary) return -1;
  const int op = E.Kind == esLogic ? E.Op - opOrBol : 3 + (E.Op - opNotBol);
  return kCaseLogic + (E.Run >= kQuietRuns ? kLogicOps : 0) + op;
}

void LayOutRun(std::vector<TExprStep>& Run, TFusedOp& F, std::vector<TExprStep>& Steps) {
  const size_t keep = Run.size();
  for (size_t i = 0; i < keep; ++i) {
    TExprStep& e = Run[i];
    e.Run = StepRun(e);
    e.RecordAt = static_cast<uint16_t>(i);
    F.Dynamic = F.Dynamic || e.Run == xsPushVar || e.Run == xsPushZero;
    // A comparison's relation (TRelation).
    if (e.Kind == esCmp) e.Size = static_cast<uint32_t>((e.Op - opEqBol) % 6);
  }
  // The steps that run: a push of an address whose slot a later step
  // writes again is left out, and an operation or conversion whose result
  // address a later step overwrites so runs quiet (LeftOut). The rest
  // write the slots as the plain instructions leave them at the run's end.
  const std::vector<bool> leftOut = LeftOut(Run);
  F.FirstStep = static_cast<uint32_t>(Steps.size());
  for (size_t i = 0; i < keep; ++i) {
    TExprStep e = Run[i];
    if (leftOut[i]) {
      if (e.Run == xsPush) continue;
      e.Run = static_cast<TExprStepRun>(e.Run + kQuietRuns);
    }
    Steps.push_back(e);
  }
  // An integer operation and the ASSIGN 4 of its result after it run as
  // one step, and so do an extended one and the ASSIGN 10 of its result.
  size_t to = F.FirstStep;
  for (size_t i = F.FirstStep; i < Steps.size(); ++i) {
    TExprStep e = Steps[i];
    const uint8_t kind = LoudRun(e.Run);
    if (i + 1 < Steps.size() && e.Kind == esInt &&
        (kind == xsAddInt || kind == xsSubInt || kind == xsMulInt || kind == xsInt)) {
      const TExprStep& a = Steps[i + 1];
      if (a.Run == xsAssign4 && a.L.Kind == e.T.Kind && a.L.Offset == e.T.Offset) {
        static_assert(xsSubIntSet - xsSubInt == xsAddIntSet - xsAddInt && xsIntSet - xsInt == xsAddIntSet - xsAddInt);
        e.Run = static_cast<TExprStepRun>(e.Run + (xsAddIntSet - xsAddInt));
        e.D = a.T;
        ++i;
      }
    }
    // And a currency result's step the ASSIGN 8 of it.
    if (i + 1 < Steps.size() && JoinCurrencyStore(e, Steps[i + 1])) ++i;
    // An extended to a double likewise, which keeps the double out of a
    // read straight after its store.
    else if (i + 1 < Steps.size() && e.Kind == esConv && e.Op == opExt2Dbl && Steps[i + 1].Run == xsAssign &&
             Steps[i + 1].Size == 8 && Steps[i + 1].L.Kind == e.T.Kind && Steps[i + 1].L.Offset == e.T.Offset) {
      e.D = Steps[i + 1].T;
      e.Size = 8;
      ++i;
    }
    else if (i + 1 < Steps.size() && e.Kind == esExt) {
      const TExprStep& a = Steps[i + 1];
      if (a.Run == xsAssign10 && a.L.Kind == e.T.Kind && a.L.Offset == e.T.Offset) {
        static_assert(xsSubExtSet - xsSubExt == xsAddExtSet - xsAddExt &&
                      xsMulExtSet - xsMulExt == xsAddExtSet - xsAddExt &&
                      xsDivExtSet - xsDivExt == xsAddExtSet - xsAddExt);
        e.Run = static_cast<TExprStepRun>(e.Run + (xsAddExtSet - xsAddExt));
        e.D = a.T;
        ++i;
      }
    }
    Steps[to++] = e;
  }
  Steps.resize(to);
  // An extended operation whose result (or, with its ASSIGN, the variable
  // it assigns) the next operation takes as an operand, with only pushes
  // between them, makes those pushes and that operation too, with its
  // result still in the x87 register (xsExtThen), rather than have it read
  // back straight after its ten-byte store, which waits for the store to
  // finish; where the next is one such too, the chain goes on, and an
  // extended compound assignment by the result, or of that variable, ends
  // it. (The x87 makes an operation in a few instructions, where the ten
  // bytes take some fifty; a chain reads its result from the register
  // only.) Which operands come from the register is found here (Chain). A
  // chain begins only where the next step takes the result itself: the
  // variable assigned is worth holding over to a later statement only in a
  // chain already going (a first operation would read back what a
  // ten-byte store just wrote).
  const auto isSet = [](const TExprStep& E) {
    const uint8_t run = LoudRun(E.Run);
    return E.Kind == esExt && run >= xsAddExtSet && run <= xsDivExtSet;
  };
  const auto same = [](const TFusedOperand& A, const TFusedOperand& B) {
    return A.Kind == B.Kind && A.Offset == B.Offset;
  };
  bool going = false;  // whether Steps[i] goes on a chain
  for (size_t i = F.FirstStep; i + 1 < Steps.size(); ++i) {
    TExprStep& e = Steps[i];
    const bool chained = going;
    going = false;
    size_t next = i + 1;
    // (A VAR's push between them too: the chain makes it, as the next
    // statement's assignment to a VAR parameter or a function's result
    // begins with one.)
    while (next < Steps.size() && (Steps[next].Run == xsPush || Steps[next].Run == xsPushVar)) ++next;
    if (next >= Steps.size()) break;
    TExprStep& n = Steps[next];
    const uint8_t run = LoudRun(e.Run);
    const bool set = isSet(e);
    const bool compound = n.Run == xsExtCompound;
    // An extended comparison that takes a conversion's result ends the
    // chain the conversion begins. (After an operation, its other operand
    // loaded on the x87 costs more than the comparison of ten bytes.)
    const bool compared = n.Kind == esCmp && LoudRun(n.Run) == xsCmpExt;
    // A conversion to an extended that the next operation takes: the chain
    // begins with its value in the register.
    const bool head = e.Kind == esIntToExt || (e.Kind == esConv && (e.Op == opCur2Ext || e.Op == opDbl2Ext));
    if (head) {
      if ((n.Kind != esExt && !compared) ||
          ((same(n.L, e.T) ? kChainLQ : 0) | (same(n.R, e.T) ? kChainRQ : 0)) == 0)
        continue;
      e.Chain = kChainHead;
      n.Chain = static_cast<uint8_t>((same(n.L, e.T) ? kChainLQ : 0) | (same(n.R, e.T) ? kChainRQ : 0) |
                                     (isSet(n) ? kChainSet : 0));
      going = !compared;
      i = next - 1;
      continue;
    }
    // An extended to a double that takes an operation's result ends a
    // chain there, or makes one of the two.
    if (n.Kind == esConv && n.Op == opExt2Dbl && e.Kind == esExt && ((run >= xsAddExt && run <= xsDivExt) || set)) {
      if (!same(n.L, e.T) && !(set && same(n.L, e.D))) continue;
      e.Run = static_cast<TExprStepRun>(xsExtThen + (e.Run >= kQuietRuns ? kQuietRuns : 0));
      e.Chain = static_cast<uint8_t>(e.Chain | (set ? kChainSet : 0));
      n.Chain = kChainLQ;
      i = next - 1;
      continue;
    }
    if (e.Kind != esExt || !((run >= xsAddExt && run <= xsDivExt) || set) || (!compound && n.Kind != esExt)) continue;
    const auto from = [&](const TFusedOperand& O, uint8_t Q, bool Assigned) -> uint8_t {
      return same(O, e.T) || (Assigned && set && same(O, e.D)) ? Q : 0;
    };
    const TFusedOperand& l = compound ? n.T : n.L;
    const TFusedOperand& r = compound ? n.L : n.R;
    if ((from(l, kChainLQ, true) | from(r, kChainRQ, true)) == 0) continue;
    if (!chained && (from(l, kChainLQ, false) | from(r, kChainRQ, false)) == 0) continue;
    // A compound assignment ends a chain already going, never makes one of
    // a single operation: its operands were most often written by the
    // ten-byte arithmetic just before (a reload that waits), and the
    // target it writes from the x87 is read back at once by what follows.
    if (compound && !chained) continue;
    e.Run = static_cast<TExprStepRun>(xsExtThen + (e.Run >= kQuietRuns ? kQuietRuns : 0));
    e.Chain = static_cast<uint8_t>(e.Chain | (set ? kChainSet : 0));
    n.Chain = static_cast<uint8_t>(from(l, kChainLQ, true) | from(r, kChainRQ, true) | (isSet(n) ? kChainSet : 0));
    going = !compound;
    i = next - 1;
  }
  // Each extended operation a chain goes on into: its case in the chain.
  for (size_t i = F.FirstStep; i < Steps.size(); ++i) {
    TExprStep& e = Steps[i];
    if (e.Kind != esExt || (e.Chain & (kChainLQ | kChainRQ)) == 0 || e.Op < opAddExt || e.Op > opDivExt) continue;
    e.Chain = static_cast<uint8_t>(e.Chain | ChainForm(e.Op - opAddExt, 0) |
                                   (LoudRun(e.Run) == xsExtThen ? kChainThen : 0));
  }
  F.StepCount = static_cast<uint32_t>(Steps.size() - F.FirstStep);
  // Pushes in a row run as one step: a run is entered at its first step and
  // left early only at an operation.
  for (size_t i = F.FirstStep; i < Steps.size(); ++i) {
    size_t n = 1;
    while (n < 3 && i + n < Steps.size() && Steps[i].Run == xsPush && Steps[i + n].Run == xsPush) ++n;
    if (n > 1) {
      Steps[i].Run = n == 2 ? xsPush2 : xsPush3;
      i += n - 1;
    }
  }
  TExprStep last;  // xsEnd, after the last of the record
  last.RecordAt = static_cast<uint16_t>(keep);
  Steps.push_back(last);
  // The record after it, each step that runs pointing at its own entry.
  const size_t record = Steps.size();
  Steps.insert(Steps.end(), Run.begin(), Run.end());
  for (size_t i = F.FirstStep; i < record; ++i)
    Steps[i].Record = static_cast<int32_t>(record + Steps[i].RecordAt - i);
}

// Whether the loop runs an fkExpr run's Count steps itself (fhExprInline):
// pushes of static places, integer operations and comparisons and
// integer compound assignments, of which only a division by zero fails.
// (A run that short with an ASSIGN is a sequence of its own kind.)
bool InlineSteps(const TExprStep* Steps, uint32_t Count) {
  if (Count == 0 || Count > kMaxInlineSteps) return false;
  for (uint32_t i = 0; i < Count; ++i) {
    switch (LoudRun(Steps[i].Run)) {
      case xsPush:
      case xsPush2:
      case xsPush3:
      case xsAddInt:
      case xsSubInt:
      case xsMulInt:
      case xsInt:
      case xsCmpInt:
      case xsIntCompound: break;
      default: return false;
    }
  }
  return true;
}

void JoinPushes(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  for (const TFusedOp& f : T.Ops) {
    if (f.Kind != fkExpr) continue;
    // The run's end step may follow its last pushes too.
    const size_t end = size_t{f.FirstStep} + f.StepCount;
    for (size_t i = f.FirstStep; i < end;) {
      const uint8_t run = T.Steps[i].Run;
      const size_t n = run == xsPush ? 1 : run == xsPush2 ? 2 : run == xsPush3 ? 3 : 0;
      if (n == 0) {
        ++i;
        continue;
      }
      if (n < 3 && i + n < T.Steps.size()) {
        const void* const next = T.Steps[i + n].Handler;
        const int16_t* const joins = n == 1 ? kJoinOne : kJoinTwo;
        const int count = n == 1 ? kJoinOneCount : kJoinTwoCount;
        for (int k = 0; k < count; ++k)
          if (cases[joins[k]] == next) {
            T.Steps[i].Handler = cases[(n == 1 ? kCaseJoined : kCaseJoinedTwo) + k];
            break;
          }
      }
      i += n;
    }
  }
}

}  // namespace zefa
