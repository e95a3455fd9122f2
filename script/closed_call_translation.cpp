// The proof, made once at load, that a call's callee is closed
// (TClosedCall): every sequence its entry reaches is walked with the SP
// it runs at (off the callee's BP), and each store a sequence can make,
// by its translated steps (an fkExpr run's record holds them all, as the
// plain instructions make them), is to a fixed place below BP, to the
// data area, or through a VAR parameter's slot above the saved slots;
// each push keeps below BP. Anything else, or a sequence the walk does not
// know, leaves the callee as it is. And, for each call's sequence of
// pushes whose callee is closed, whether it settles what the proof asks of
// the call (Known): the places it pushes for the VARs the callee writes
// through, and those a result step after the call compares.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/classes/extended_float.h"
#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

namespace zefa {

namespace {

// The most sequences a closed callee's walk takes: a short callee's.
constexpr size_t kMaxClosedOps = 64;

struct TCallee {
  bool Closed = false;
  uint32_t Bytes = 0;
  uint64_t VarSlots = 0;
  std::vector<uint32_t> Returns;  // the RETURNs it reaches (1 + their index)
};

// The bytes a record's step E writes at its place T (0 for a push).
uint32_t WrittenLen(const TExprStep& E) {
  uint32_t len = 0;
  switch (E.Kind) {
    case esPush: return 0;
    case esInt: return 4;
    case esExt:
    case esIntToExt: return kExtendedSize;
    case esCmp:
    case esStrCmp: return 1;
    case esCur: return 8;
    case esConv: return E.Op == opCur2Ext || E.Op == opDbl2Ext ? kExtendedSize : 8;
    case esLogic:
    case esUnary: LogicKind(E.Op, len); return len;
    case esCompound: return E.Op <= opMulIntAssign ? 4 : E.Op <= opDivExtAssign ? kExtendedSize : 8;
    case esAssign: return E.Size;
  }
  return UINT32_MAX;
}

// Whether a store of Len bytes at the place P keeps to what a closed
// callee may write, with the VAR slots it writes through added to Var; a
// run's VAR place (RunVar) is that of its PUSHVAR in the record R (N steps).
bool Writable(TFusedOperand P, uint32_t Len, const TExprStep* R, uint32_t N, uint64_t& Var) {
  if (P.Kind >= TFusedOperand::RunVar && P.Kind < TFusedOperand::RunVar + kRunVarPlaces) {
    const TExprStep* const v =
        std::find_if(R, R + N, [&](const TExprStep& E) { return E.Kind == esPush && E.Place == P.Kind; });
    if (v == R + N || v->T.Kind != TFusedOperand::Var) return false;
    P = v->T;
  }
  switch (P.Kind) {
    case TFusedOperand::Frame: return int64_t{P.Offset} + Len <= 0;
    case TFusedOperand::Data: return true;
    case TFusedOperand::Var: {
      const int64_t k = (int64_t{P.Offset} - 12) / 4;
      if (P.Slot != TFusedOperand::Frame || P.Offset < 12 || P.Offset % 4 != 0 || k >= 64) return false;
      Var |= uint64_t{1} << k;
      return true;
    }
    default: return false;
  }
}

// Whether the fkExpr run F, started at Sp off BP, stores only where a
// closed callee may, its stack slots all below BP.
bool RunWrites(const TCodeTranslation& T, const TFusedOp& F, int64_t Sp, uint64_t& Var) {
  const TExprStep* const end = &T.Steps[F.FirstStep + F.StepCount];
  const TExprStep* const record = end + 1;
  const uint32_t n = end->RecordAt;
  for (const TExprStep* e = record; e != record + n; ++e) {
    int32_t at;
    if (StepSlot(*e, at) && Sp + at + 4 > 0) return false;
    const uint32_t len = WrittenLen(*e);
    if (len && !Writable(e->T, len, record, n, Var)) return false;
  }
  return true;
}

// The walk of the callee entered at the sequence Entry (1 + its index)
// with a frame of Size bytes.
TCallee Walk(const TCodeTranslation& T, uint32_t Entry, uint32_t Size) {
  TCallee c;
  bool returns = false;
  std::unordered_map<uint32_t, int64_t> seen;
  std::vector<std::pair<uint32_t, int64_t>> work{{Entry, -int64_t{Size}}};
  const auto fail = [] { return TCallee{}; };
  while (!work.empty()) {
    const auto [k, sp] = work.back();
    work.pop_back();
    if (!k || sp > 0 || sp < -int64_t{kMaxRegionSize}) return fail();
    if (const auto it = seen.find(k); it != seen.end()) {
      if (it->second != sp) return fail();
      continue;
    }
    if (seen.size() >= kMaxClosedOps) return fail();
    seen.emplace(k, sp);
    const TFusedOp& f = T.Ops[k - 1];
    switch (f.Kind) {
      case fkReturn:
        if (returns && f.Size != c.Bytes) return fail();
        returns = true;
        c.Bytes = f.Size;
        c.Returns.push_back(k);
        break;
      case fkJump: work.emplace_back(f.TargetOp, sp); break;
      case fkCopyParam:
        if (!Writable(f.D, f.Size, nullptr, 0, c.VarSlots) || f.D.Kind != TFusedOperand::Frame) return fail();
        work.emplace_back(f.NextOp, sp);
        break;
      case fkMove:
        if (!Writable(f.D, f.Size, nullptr, 0, c.VarSlots)) return fail();
        work.emplace_back(f.NextOp, sp);
        break;
      case fkPushes:
        // Pushes for the sequence after them (not a call's).
        if (f.Handler != fkPushes && f.Handler != fhPush) return fail();
        work.emplace_back(f.NextOp, sp - 4 * int64_t{f.PushCount});
        break;
      case fkIntBinary:
      case fkExtBinary:
      case fkIntTest:
      case fkExtTest: {
        // The pushes, the operation's two pops and the push of its result
        // (its slot), then the ASSIGN's two pops or the IFTEST's one. An
        // operand not pushed is one that a sequence before pushed; an
        // ASSIGN's place must be one of the pushes.
        const bool test = f.Kind == fkIntTest || f.Kind == fkExtTest;
        const int64_t top = sp - 4 * int64_t{f.PushCount} + 4;
        const uint32_t len = test ? 1 : f.Kind == fkIntBinary ? 4 : kExtendedSize;
        if (f.PushCount != __builtin_popcount(f.Pushed) || top + 4 > 0 ||
            !Writable(f.T, len, nullptr, 0, c.VarSlots) ||
            (f.HasDest && (!(f.Pushed & 1) || !Writable(f.D, len, nullptr, 0, c.VarSlots))))
          return fail();
        const int64_t after = test ? top + 4 : f.HasDest ? top + 8 : top;
        work.emplace_back(f.NextOp, after);
        if (test) work.emplace_back(f.TargetOp, after);
        break;
      }
      case fkExpr: {
        const uint8_t h = f.Handler;
        if (h != fkExpr && h != fhExprEnd && h != fhExprInline && h != fhExprReturn && h != fhExprJumpReturn &&
            h != fhVarDblAssign && h != fhVarDblMixed)
          return fail();
        if (!RunWrites(T, f, sp, c.VarSlots)) return fail();
        const int64_t end = sp + f.EndSp;
        if (f.Op == 0) {
          work.emplace_back(f.NextOp, end);
        } else if (f.Op == opIfTest) {
          work.emplace_back(f.NextOp, end + 4);
          work.emplace_back(f.TargetOp, end + 4);
        } else if (f.Op == opJump) {
          work.emplace_back(f.TargetOp, end);
        } else {
          return fail();
        }
        break;
      }
      default: return fail();
    }
  }
  // The slots written through lie within the arguments the RETURN pops
  // and the three slots above them (a function's result's is the first).
  if (!returns || (c.VarSlots && 4 * (64 - __builtin_clzll(c.VarSlots)) > 12 + int64_t{c.Bytes})) return fail();
  c.Closed = true;
  return c;
}

bool Same(const TFusedOperand& A, const TFusedOperand& B) {
  return A.Kind == B.Kind && A.Offset == B.Offset &&
         (A.Kind == TFusedOperand::Frame || A.Kind == TFusedOperand::Data || A.Kind == TFusedOperand::Code);
}

// Whether the result step A after a closed call finds in the slots
// Slot(0) to Slot(2) (the places their pushes left there, or null) the
// places it compares them with.
template <class TSlot>
bool KnowsSlots(const TFusedOp& A, const TSlot& Slot) {
  const auto is = [&](int j, const TFusedOperand& O) {
    const TFusedOperand* const s = Slot(j);
    return s && Same(*s, O);
  };
  switch (A.Handler) {
    case fhResultIntAssign:
    case fhResultExtAssign: return is(0, A.R) && is(1, A.L) && is(2, A.D);
    case fhResultDblOp: {
      const TDoubleResult& q = *A.Double;
      return is(0, q.Result) && (q.Pushed ? is(1, A.D) : is(1, A.L) && is(2, A.D));
    }
    case fhResultAssign: return is(0, A.R) && (A.D.Kind == TFusedOperand::Var || is(1, A.D));
    case fhResultIfTest: return is(0, A.R);
    default: return false;
  }
}

}  // namespace

void ClosedCallees(TCodeTranslation& T) {
  std::unordered_map<uint32_t, TCallee> callees;
  size_t calls = 0;
  for (const TFusedOp& f : T.Ops) calls += f.Kind == fkCallEnter;
  T.ClosedCalls.clear();
  T.ClosedCalls.reserve(calls);
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkCallEnter) continue;
    f.Closed = nullptr;
    auto it = callees.find(f.Next);
    if (it == callees.end()) it = callees.emplace(f.Next, Walk(T, f.NextOp, f.Size)).first;
    if (!it->second.Closed) continue;
    TClosedCall c;
    c.Return = f.Return;
    c.Bytes = it->second.Bytes;
    c.VarSlots = it->second.VarSlots;
    c.After = f.Return < T.At.size() && T.At[f.Return] ? &T.Ops[T.At[f.Return] - 1] : nullptr;
    c.Go = c.After ? c.After->Handler : kClosedNext;
    const uint8_t* const known = std::find(std::begin(kKnownResultHandlers), std::end(kKnownResultHandlers), c.Go);
    if (c.After && known != std::end(kKnownResultHandlers))
      c.Go = static_cast<uint8_t>(kKnownResults + (known - std::begin(kKnownResultHandlers)));
    T.ClosedCalls.push_back(c);
    f.Closed = &T.ClosedCalls.back();
  }
  // The sequences of pushes into a closed call that settle what its proof
  // asks of the call (Known): they push the arguments and, where a
  // result step follows the call, the slots it compares hold, as the
  // pushes (or, with none, the run before them) leave them, the places it
  // compares them with; and each slot the callee writes
  // through holds a place of the data area or the code, or of the frame,
  // which the check of the sequence (or of the run) then finds at or above
  // the SP it starts at, above every slot it pushes.
  std::unordered_map<const TFusedOp*, TFusedOp*> runs;
  for (TFusedOp& f : T.Ops)
    if (f.Handler == fhExprCall) runs[f.NextPtr] = &f;
  for (TFusedOp& g : T.Ops) {
    g.Known = false;
    if (g.Handler != fhCallPushes && g.Handler != fhCallPushWords) continue;
    TCallPart& zero = T.CallParts[g.FirstStep + g.Size + g.PushCount + g.StepCount];
    zero.Known = nullptr;
    const TFusedOp* const call = g.NextPtr;
    if (!call || call->Kind != fkCallEnter || !call->Closed) continue;
    const TClosedCall& c = *call->Closed;
    // The run before the pushes where they are none, whose check covers them.
    TFusedOp* checked = &g;
    if (!g.PushCount) {
      const auto run = runs.find(&g);
      if (run == runs.end()) continue;
      checked = run->second;
    }
    // The place the slot At bytes off the SP before the pushes holds.
    const auto place = [&](int64_t At) -> const TFusedOperand* {
      if (g.PushCount) {
        const TCallPart* const parts = g.Parts + g.Size;
        for (uint32_t i = 0; i < g.PushCount; ++i)
          if (parts[i].At == At) return &parts[i].Place;
        return nullptr;
      }
      // The last step of the run's record that writes the slot.
      const TFusedOp& f = *checked;
      const TExprStep* const end = &T.Steps[f.FirstStep + f.StepCount];
      const TExprStep* const record = end + 1;
      const int64_t slot = f.EndSp + At;
      const TFusedOperand* p = nullptr;
      for (const TExprStep* e = record; e != record + end->RecordAt; ++e) {
        int32_t at;
        if (StepSlot(*e, at) && at == slot) p = &e->T;
      }
      return slot < 0 ? p : nullptr;
    };
    // A result step's slots lie above the arguments; any other sequence
    // there asks only that the pushes made the arguments.
    const int64_t args = -4 * int64_t{g.PushCount};
    const bool result = c.After && c.Go >= kKnownResults;
    if (result ? !KnowsSlots(*c.After, [&](int j) { return place(args + c.Bytes + 4 * j); })
               : c.Bytes > (g.PushCount ? -args : -int64_t{checked->EndSp}))
      continue;
    bool fixed = true;
    int64_t lo = checked->FrameLo, hi = checked->FrameHi;
    const auto cover = [&](int64_t Lo, int64_t Hi) {
      if (lo > hi) lo = Lo, hi = Hi;
      lo = std::min(lo, Lo);
      hi = std::max(hi, Hi);
    };
    if (result) {
      // The result step's own check, of its places above the slots it
      // pops, made with the pushes': those slots are theirs, below the SP
      // they start at.
      const TFusedOp& a = *c.After;
      const int room = a.Handler == fhResultIfTest ? 1 : a.Handler == fhResultAssign ? 2 : 3;
      for (int j = 0; j < room && fixed; ++j) fixed = place(args + c.Bytes + 4 * j) != nullptr;
      if (!fixed || a.FrameHi == std::numeric_limits<int32_t>::max()) continue;
      if (a.FrameLo <= a.FrameHi) cover(a.FrameLo, a.FrameHi);
    }
    for (uint64_t m = c.VarSlots; m && fixed; m &= m - 1) {
      const TFusedOperand* const p = place(args + 4 * __builtin_ctzll(m));
      fixed = p && (p->Kind == TFusedOperand::Frame || p->Kind == TFusedOperand::Data ||
                    p->Kind == TFusedOperand::Code);
      if (fixed && p->Kind == TFusedOperand::Frame) cover(p->Offset, int64_t{p->Offset} + 4);
    }
    if (!fixed || lo < -int64_t{kMaxRegionSize} || hi > std::numeric_limits<int32_t>::max()) continue;
    checked->FrameLo = static_cast<int32_t>(lo);
    checked->FrameHi = static_cast<int32_t>(hi);
    g.Known = true;
    zero.Known = &c;
  }
  // Only the RETURNs of a callee that such a sequence calls look for a
  // closed call's frame: those of any other keep the way they had.
  std::unordered_set<uint32_t> settled;
  for (const TFusedOp& g : T.Ops)
    if ((g.Handler == fhCallPushes || g.Handler == fhCallPushWords) && g.Known) settled.insert(g.NextPtr->Next);
  for (const uint32_t at : settled)
    for (const uint32_t r : callees[at].Returns) T.Ops[r - 1].Handler = fhClosedReturn;
}

}  // namespace zefa
