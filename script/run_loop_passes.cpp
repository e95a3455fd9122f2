// The passes of FOR loops that the loop makes out of itself, so that their
// cases leave the loop's registers alone: loops whose body is one fkExpr
// run (fhLoopExpr; those of extended arithmetic first offered to the
// held-value passes of run_held_passes.cpp) or one integer sum or
// difference with its assignment (fhLoopIntAssign).
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "runtime/classes/currency_arith.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"

namespace zefa::vmrun {

namespace {

// The stack slots below S0 (SP) that the head's re-entry and then the
// steps of the run's record from First up to End write, in their order:
// the head's two addresses, the pushes, and the addresses of the
// operations' results.
void WriteExprSlots(const TExprLoop& L, const TExprStep* First, const TExprStep* End, uint8_t* S0,
                    const uint32_t* abase) {
  Store(S0 - 4, L.LimitAddr);
  Store(S0 - 8, L.VarAddr);
  ReplaySlots(First, End, S0, abase);
}

// A step of an fkExpr run as RunExprLoop runs it: its places found, its
// pushes left out.
struct TValueStep {
  const void* Run;  // its case in RunExprLoop
  uint8_t Op;
  uint32_t Size;
  const uint8_t* L;
  const uint8_t* R;
  uint8_t* T;
  const TExprStep* Step;
  // An extended operation's with the ASSIGN 10 of its result after it:
  // that ASSIGN's place, which the step writes after T.
  uint8_t* D;
};

}  // namespace

// The passes of a FOR loop whose body is one fkExpr run (fhLoopExpr), at
// most Passes of them, on the places of the kinds' bases, S0 the stack at
// SP. A pass makes the loads and stores of the head's re-entry and the
// steps' operations on their places, in their order; the stack slots below
// SP, which no place of the loop can reach (see ZF_STATIC_OK), are written
// once, as the plain run leaves them where the passes end. Ran is set to
// the steps taken: 2 a pass begun (the ENDFOR's and the head's), plus 3
// for the pass that found the loop done. Returns null, or the step of the
// run's record whose operation would fail, which then runs as its plain
// instruction. Serial is the translation's (TCodeTranslation::Serial), by
// which the held-value passes keep their plan of the run.
template <bool Up>
[[gnu::noinline, gnu::aligned(64)]] const TExprStep* RunExprLoop(uint64_t Serial, const TExprStep* First,
                                                                 uint8_t* S0, uint8_t* const* pbase,
                                                                 const uint32_t* abase,
                                                                 const TExprLoop& Loop, int64_t Passes, int64_t& Ran) {
  // The run's steps as the code has them (its record), the pushes left
  // out, and an extended operation with the ASSIGN 10 of its result after
  // it as one step. (The record holds none of the combined steps.)
  static const void* const kSteps[xsCount] = {
      &&V_End,    &&V_AddInt, &&V_SubInt, &&V_MulInt,    &&V_Int,     &&V_AddExt,  &&V_SubExt,
      &&V_MulExt, &&V_DivExt, &&V_IntToExt, &&V_Assign4, &&V_Assign10, &&V_Assign, &&V_End,
      &&V_End,    &&V_End,
      &&V_CmpInt, &&V_Cmp,    &&V_Cur,    &&V_IntToCur,  &&V_CurToExt, &&V_IntCompound, &&V_ExtCompound,
      &&V_CurCompound, &&V_End, &&V_End, &&V_ExtToCur,
      &&V_End, &&V_End, &&V_End, &&V_End,
      &&V_CmpExt, &&V_End, &&V_End, &&V_End, &&V_End, &&V_End};
  const TExprStep* last = First;
  while (last->Run != xsEnd) ++last;
  const TExprStep* const record = RecordStart(last);
  const TExprStep* const end = RecordOf(last);
  {
    const TExprStep* failed;
    if (RunHeldPasses<Up>(Serial, record, end, S0, pbase, abase, Loop, Passes, Ran, failed)) return failed;
  }
  TValueStep steps[kMaxLoopExprSteps + 1];
  int n = 0;
  for (const TExprStep* r = record; r != end; ++r) {
    if (r->Kind == esPush) continue;
    if (n == kMaxLoopExprSteps) {
      Ran = 0;
      return nullptr;
    }
    const TExprStep& e = *r;
    const void* run = kSteps[e.Run];
    if (e.Run == xsInt && (e.Op == opDivInt || e.Op == opModInt)) run = e.Op == opDivInt ? &&V_DivInt : &&V_ModInt;
    if (e.Kind >= esLogic) run = &&V_Logic;
    uint8_t* d = nullptr;
    if (e.Kind == esExt && r + 1 != end && r[1].Run == xsAssign10 && r[1].L.Kind == e.T.Kind &&
        r[1].L.Offset == e.T.Offset) {
      static const void* const kSet[4] = {&&V_AddExtSet, &&V_SubExtSet, &&V_MulExtSet, &&V_DivExtSet};
      static_assert(xsSubExt == xsAddExt + 1 && xsMulExt == xsAddExt + 2 && xsDivExt == xsAddExt + 3);
      run = kSet[e.Run - xsAddExt];
      ++r;
      d = pbase[r->T.Kind] + r->T.Offset;
    }
    steps[n++] = TValueStep{run, e.Op, e.Size, pbase[e.L.Kind] + e.L.Offset, pbase[e.R.Kind] + e.R.Offset,
                            pbase[e.T.Kind] + e.T.Offset, &e, d};
  }
  steps[n] = TValueStep{&&V_End, 0, 0, nullptr, nullptr, nullptr, end, nullptr};
  // A quotient that the next step takes as an operand makes that step's
  // operation too (as xsExtThen does in the step runner).
  for (int j = 0; j + 1 < n; ++j) {
    if (steps[j].Run != &&V_DivExt || steps[j + 1].Step->Kind != esExt) continue;
    if (steps[j + 1].L == steps[j].T || steps[j + 1].R == steps[j].T) {
      steps[j].Run = &&V_DivExtThen;
      ++j;
    }
  }
  const TValueStep* v;
  // The passes left to begin.
  int64_t left = Passes;
  uint8_t* const var = Loop.Var;
  const uint8_t* const limitAt = Loop.Limit;
  // An operation that would fail: the slots as the plain run leaves them there.
#define ZF_FAIL()                                          \
  do {                                                     \
    WriteExprSlots(Loop, record, v->Step, S0, abase);      \
    Ran = 2 * (Passes - left);                             \
    return v->Step;                                        \
  } while (0)
#define ZF_NEXT_STEP() \
  do {                 \
    ++v;               \
    goto* v->Run;      \
  } while (0)
V_End: {
  if (left == 0) {
    WriteExprSlots(Loop, record, end, S0, abase);
    Ran = 2 * Passes;
    return nullptr;
  }
  const auto limit = static_cast<int32_t>(Load<uint32_t>(limitAt));
  const auto cur = static_cast<int32_t>(Load<uint32_t>(var));
  if (Up ? cur >= limit : cur <= limit) {
    if (left != Passes) WriteExprSlots(Loop, record, end, S0, abase);
    Store(S0 - 4, Loop.LimitAddr);
    Store(S0 - 8, Loop.VarAddr);
    Ran = 2 * (Passes - left) + 3;
    return nullptr;
  }
  --left;
  Store(var, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
  v = steps;
  goto* v->Run;
}
#define ZF_VALUE_INT(Label, Expr)                                         \
  Label : {                                                               \
    const uint32_t x = Load<uint32_t>(v->L), y = Load<uint32_t>(v->R);    \
    Store(v->T, static_cast<uint32_t>(Expr));                             \
    ZF_NEXT_STEP();                                                       \
  }
  ZF_VALUE_INT(V_AddInt, x + y)
  ZF_VALUE_INT(V_SubInt, x - y)
  ZF_VALUE_INT(V_MulInt, x * y)
#undef ZF_VALUE_INT
V_Int: {
  const uint32_t x = Load<uint32_t>(v->L), y = Load<uint32_t>(v->R);
  if (y == 0 && (v->Op == opDivInt || v->Op == opModInt)) ZF_FAIL();
  Store(v->T, OtherIntOp(v->Op, x, y));
  ZF_NEXT_STEP();
}
#define ZF_VALUE_DIV(Label, Mod)                                                                           \
  Label : {                                                                                                \
    const auto x = static_cast<int32_t>(Load<uint32_t>(v->L)), y = static_cast<int32_t>(Load<uint32_t>(v->R)); \
    if (y == 0) ZF_FAIL();                                                                                 \
    Store(v->T, static_cast<uint32_t>(DivIntNonZero(x, y, Mod)));                                          \
    ZF_NEXT_STEP();                                                                                        \
  }
  ZF_VALUE_DIV(V_DivInt, false)
  ZF_VALUE_DIV(V_ModInt, true)
#undef ZF_VALUE_DIV
#define ZF_VALUE_EXT(Label, Bytes, Expr, Set)                             \
  Label : {                                                               \
    extended_arith::TExtBits b;                                           \
    if (Bytes) [[likely]] {                                               \
      b.Store(v->T);                                                      \
      if (Set) b.Store(v->D);                                             \
      ZF_NEXT_STEP();                                                     \
    }                                                                     \
    const long double x = LoadExtended(v->L), y = LoadExtended(v->R);     \
    if (v->Step->Run == xsDivExt && y == 0) ZF_FAIL();                    \
    const long double r = (Expr);                                         \
    if (!IsFiniteExt(r)) ZF_FAIL();                                       \
    StoreExtended(v->T, r);                                               \
    if (Set) StoreExtended(v->D, r);                                      \
    ZF_NEXT_STEP();                                                       \
  }
  ZF_VALUE_EXT(V_AddExt, extended_arith::Add(v->L, v->R, false, b), x + y, false)
  ZF_VALUE_EXT(V_SubExt, extended_arith::Add(v->L, v->R, true, b), x - y, false)
  ZF_VALUE_EXT(V_MulExt, extended_arith::Mul(v->L, v->R, b), x * y, false)
  ZF_VALUE_EXT(V_DivExt, extended_arith::Div(v->L, v->R, b), x / y, false)
  ZF_VALUE_EXT(V_AddExtSet, extended_arith::Add(v->L, v->R, false, b), x + y, true)
  ZF_VALUE_EXT(V_SubExtSet, extended_arith::Add(v->L, v->R, true, b), x - y, true)
  ZF_VALUE_EXT(V_MulExtSet, extended_arith::Mul(v->L, v->R, b), x * y, true)
  ZF_VALUE_EXT(V_DivExtSet, extended_arith::Div(v->L, v->R, b), x / y, true)
#undef ZF_VALUE_EXT
V_DivExtThen: {
  // The passes are short, and what one pass stores the next reads soon
  // after: a quotient the ten-byte arithmetic gives is stored as a plain
  // quotient's step stores it, and the next step runs as its own case,
  // rather than have the x87's ten-byte stores stall the next pass.
  {
    extended_arith::TExtBits b;
    if (extended_arith::Div(v->L, v->R, b)) [[likely]] {
      b.Store(v->T);
      ZF_NEXT_STEP();
    }
  }
  const long double x = LoadExtended(v->L), y = LoadExtended(v->R);
  if (y == 0) ZF_FAIL();
  const long double q = x / y;
  if (!IsFiniteExt(q)) ZF_FAIL();
  StoreExtended(v->T, q);
  const uint8_t* const t = v->T;
  ++v;
  const long double l = v->L == t ? q : LoadExtended(v->L), r = v->R == t ? q : LoadExtended(v->R);
  if (v->Op == opDivExt && r == 0) ZF_FAIL();
  const long double w = ExtValue(v->Op, l, r);
  if (!IsFiniteExt(w)) ZF_FAIL();
  StoreExtended(v->T, w);
  if (v->D) StoreExtended(v->D, w);
  ZF_NEXT_STEP();
}
V_IntToExt:
  extended_arith::FromInt(static_cast<int32_t>(Load<uint32_t>(v->L))).Store(v->T);
  ZF_NEXT_STEP();
  // Both loads come before the stores: right for overlapping places too.
V_Assign4:
  Store(v->T, Load<uint32_t>(v->L));
  ZF_NEXT_STEP();
V_Assign10: {
  const uint64_t lo = Load<uint64_t>(v->L);
  const uint16_t hi = Load<uint16_t>(v->L + 8);
  Store(v->T, lo);
  Store(v->T + 8, hi);
  ZF_NEXT_STEP();
}
V_Assign:
  MoveBytes(v->T, v->L, v->Size);
  ZF_NEXT_STEP();
V_CmpInt: {
  const auto x = static_cast<int32_t>(Load<uint32_t>(v->L)), y = static_cast<int32_t>(Load<uint32_t>(v->R));
  *v->T = RelationHolds(v->Size, x, y);
  ZF_NEXT_STEP();
}
V_Cmp:
  *v->T = CompareValues(v->Op, v->L, v->R) ? 1 : 0;
  ZF_NEXT_STEP();
V_CmpExt:
  *v->T = ExtRelation(static_cast<uint8_t>(v->Size), v->L, v->R) ? 1 : 0;
  ZF_NEXT_STEP();
V_Cur: {
  int64_t r;
  if (!CurOp(v->Op, Load<int64_t>(v->L), Load<int64_t>(v->R), r)) ZF_FAIL();
  Store(v->T, r);
  ZF_NEXT_STEP();
}
V_Logic:
  if (!LogicStep(v->Op, v->L, v->R, v->T)) ZF_FAIL();
  ZF_NEXT_STEP();
  // Conversions of eight-byte values, as the step runner makes them.
V_IntToCur: {
  const auto i = static_cast<int32_t>(Load<uint32_t>(v->L));
  if (v->Op == opInt2Cur) Store(v->T, int64_t{i} * 10000);
  else Store(v->T, static_cast<double>(i));
  ZF_NEXT_STEP();
}
V_CurToExt:
  StoreExtended(v->T, v->Op == opCur2Ext ? static_cast<long double>(Load<int64_t>(v->L)) / 10000.0L
                                         : static_cast<long double>(Load<double>(v->L)));
  ZF_NEXT_STEP();
V_ExtToCur:
  if (v->Op == opExt2Cur) {
    int64_t r;
    if (!currency_arith::FromExtended(v->L, r)) ZF_FAIL();
    Store(v->T, r);
  } else {
    const long double x = LoadExtended(v->L);
    if (!IsFiniteExt(x) || std::fabs(x) > DBL_MAX) ZF_FAIL();
    Store(v->T, static_cast<double>(x));
  }
  ZF_NEXT_STEP();
V_IntCompound: {
  const uint32_t x = Load<uint32_t>(v->T), y = Load<uint32_t>(v->L);
  Store(v->T, v->Op == opAddIntAssign ? x + y : v->Op == opSubIntAssign ? x - y : x * y);
  ZF_NEXT_STEP();
}
V_ExtCompound:
  if (!ExtCompound(v->Op, v->T, v->L)) ZF_FAIL();
  ZF_NEXT_STEP();
V_CurCompound: {
  int64_t r;
  if (!CurOp(static_cast<uint8_t>(opAddCur + (v->Op - opAddCurAssign)), Load<int64_t>(v->T), Load<int64_t>(v->L), r))
    ZF_FAIL();
  Store(v->T, r);
  ZF_NEXT_STEP();
}
#undef ZF_NEXT_STEP
#undef ZF_FAIL
}

template const TExprStep* RunExprLoop<true>(uint64_t, const TExprStep*, uint8_t*, uint8_t* const*, const uint32_t*,
                                              const TExprLoop&, int64_t, int64_t&);
template const TExprStep* RunExprLoop<false>(uint64_t, const TExprStep*, uint8_t*, uint8_t* const*, const uint32_t*,
                                               const TExprLoop&, int64_t, int64_t&);

namespace {

// The passes of a FOR loop whose body is one static sum or difference with
// its assignment (fhLoopIntAssign), at most Passes of them, each with the
// loads and stores of the head's re-entry and the body in their order: the
// passes that ran whole, times 2, plus 1 when the next one found the loop
// done.
template <bool Up, bool Sub>
int64_t LoopPasses(uint8_t* pV, const uint8_t* pLimit, const uint8_t* pL, const uint8_t* pR, uint8_t* pT,
                   uint8_t* pD, int64_t Passes) {
  for (int64_t k = 0; k < Passes; ++k) {
    const auto limit = static_cast<int32_t>(Load<uint32_t>(pLimit));
    const auto cur = static_cast<int32_t>(Load<uint32_t>(pV));
    if (Up ? cur >= limit : cur <= limit) return 2 * k + 1;
    Store(pV, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
    const uint32_t x = Load<uint32_t>(pL), y = Load<uint32_t>(pR);
    Store(pT, Sub ? x - y : x + y);
    Store(pD, Load<uint32_t>(pT));
  }
  return 2 * Passes;
}

}  // namespace

// Runs them on the places of the kinds' bases, and writes the address
// slots below Top (the stack at SP), which no place of the passes can
// reach, once: as the last pass leaves them. Returns the steps taken (2 a
// pass, the one that found the loop done included), plus 1 when the loop
// is done. Out of the loop, so that it leaves the loop's registers alone.
[[gnu::noinline, gnu::aligned(64)]] int64_t RunLoopPasses(const TFusedOp& H, const TFusedOp& B,
                                                          uint8_t* const* pbase, const uint32_t* abase, uint8_t* Top,
                                                          int64_t Passes) {
#define PLACE(O) (pbase[(O).Kind] + (O).Offset)
#define ADDR(O) (abase[(O).Kind] + static_cast<uint32_t>((O).Offset))
  uint8_t* const pV = PLACE(H.R);
  const uint8_t* const pLimit = PLACE(H.L);
  const uint8_t* const pL = PLACE(B.L);
  const uint8_t* const pR = PLACE(B.R);
  uint8_t* const pT = PLACE(B.T);
  uint8_t* const pD = PLACE(B.D);
  const bool sub = B.Op == opSubInt;
  int64_t ran;
  if (H.Op == opBeginForTo)
    ran = sub ? LoopPasses<true, true>(pV, pLimit, pL, pR, pT, pD, Passes)
              : LoopPasses<true, false>(pV, pLimit, pL, pR, pT, pD, Passes);
  else
    ran = sub ? LoopPasses<false, true>(pV, pLimit, pL, pR, pT, pD, Passes)
              : LoopPasses<false, false>(pV, pLimit, pL, pR, pT, pD, Passes);
  if (ran >= 2) {
    Store(Top - 12, ADDR(B.R));
    Store(Top - 4, ADDR(B.D));
    Store(Top - 8, ADDR(B.T));
  }
  if (!(ran & 1)) return ran;
  Store(Top - 4, ADDR(H.L));
  Store(Top - 8, ADDR(H.R));
  return ran + 2;
#undef PLACE
#undef ADDR
}

}  // namespace zefa::vmrun
