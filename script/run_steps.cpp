// The translated runs that the loop calls out of itself, so that their
// cases leave the loop's registers alone: an fkExpr run's steps (the
// passes of FOR loops made out of the loop are in run_loop_passes.cpp).
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "runtime/classes/currency_arith.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"

namespace zefa::vmrun {

// Writes the address slots below S0 that the record's steps From up to End
// write, in their order (see TExprStep::Record).
void ReplaySlots(const TExprStep* From, const TExprStep* End, uint8_t* S0, const uint32_t* abase) {
  for (const TExprStep* e = From; e != End; ++e) {
    int32_t at;
    if (!StepSlot(*e, at)) continue;
    const uint32_t a = abase[e->T.Kind] + static_cast<uint32_t>(e->T.Offset);
    Store(S0 + at, e->Run == xsPushZero ? 0u : e->Run == xsPushVar ? abase[e->Place] : a);
  }
}

namespace {

// The place P (address A) that the PUSHVAR step E found, bound for the
// steps of its run that take it.
[[gnu::always_inline]] inline void BindVar(const TExprStep* E, uint8_t* P, uint32_t A, uintptr_t AtDelta,
                                          uintptr_t AddrDelta) {
  const auto* const users = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(E) + AddrDelta);
  // The place it bound last (in its own entry, where a push has no
  // operand bound), which no other step binds: the same place needs no
  // binding again.
  auto* const last = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(E) + AtDelta);
  if (last[kBoundLastSet] && Load<uint8_t*>(last) == P && Load<uint32_t>(last + sizeof(P)) == A) return;
  Store(last, P);
  Store(last + sizeof(P), A);
  last[kBoundLastSet] = 1;
  const auto bind = [&](const TExprStep* S, size_t At) {
    const auto o = Load<TFusedOperand>(reinterpret_cast<const uint8_t*>(S) + At);
    const uintptr_t to = reinterpret_cast<uintptr_t>(S) + At;
    Store(reinterpret_cast<uint8_t*>(to + AtDelta),
          reinterpret_cast<uintptr_t>(P) + static_cast<uintptr_t>(static_cast<intptr_t>(o.Offset)));
    Store(reinterpret_cast<uint8_t*>(to + AddrDelta), A + static_cast<uint32_t>(o.Offset));
  };
  static constexpr size_t kAt[4] = {offsetof(TExprStep, L), offsetof(TExprStep, R), offsetof(TExprStep, T),
                                    offsetof(TExprStep, D)};
  const uint8_t n = users[kBoundCountAt];
  if (n != kBoundWalk) {
    for (uint8_t i = 0; i < n; ++i) {
      const auto u = Load<uint16_t>(users + 2 * i);
      bind(E + (u >> 2), kAt[u & 3]);
    }
    return;
  }
  for (const TExprStep* s = E + 1;; ++s) {
    for (size_t at : kAt)
      if (Load<TFusedOperand>(reinterpret_cast<const uint8_t*>(s) + at).Kind == E->Place) bind(s, at);
    if (s->Run == xsEnd) return;
  }
}

// Whether the PUSHVAR step E bound the place P (address A) last, so that
// the steps taking it need no binding again.
[[gnu::always_inline]] inline bool BoundLast(const TExprStep* E, uint8_t* P, uint32_t A, uintptr_t AtDelta) {
  const auto* const last = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(E) + AtDelta);
  return last[kBoundLastSet] && Load<uint8_t*>(last) == P && Load<uint32_t>(last + sizeof(P)) == A;
}

// The binding of a VAR's place that an x87 chain pushes between its steps
// (ZF_CHAIN_ON) where it differs from the last: out of line, so that the
// chain keeps its value in the register on the common path.
[[gnu::noinline]] void ChainBindVar(const TExprStep* E, uint8_t* P, uint32_t A, uintptr_t AtDelta,
                                    uintptr_t AddrDelta) {
  BindVar(E, P, A, AtDelta, AddrDelta);
}

}  // namespace

// The steps of fkExpr runs (see RunExprSteps in runner_internal.h), out
// of the loop, so that their cases leave the loop's registers alone.
const TExprStep kWentOn{};

[[gnu::noinline, gnu::aligned(64)]] const TExprStep* RunExprSteps(const TExprStep* e, uint8_t* s0, TPlaceBases& Bases) {
  uint8_t** const pbase = Bases.Bytes;
  uint32_t* const abase = Bases.Addr;
  // An operand's place and its address, as the run's steps are bound
  // (see TCodeTranslation::Bound).
  const uintptr_t atDelta = Bases.AtDelta, addrDelta = Bases.AddrDelta;
#define STEP_AT(O) Load<uint8_t*>(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&(O)) + atDelta))
#define STEP_ADDR(O) Load<uint32_t>(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&(O)) + addrDelta))
#define STEP_LINK(O) \
  Load<const TExprStep*>(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&(O)) + atDelta))
  // Each step goes straight on into the next one's case, which its
  // translation found here (ExprStepCases): the loud cases, then the quiet
  // ones (a kind that writes no slot has one case for both).
  static const void* const kSteps[kStepCases] = {
      &&X_Push,   &&X_AddInt, &&X_SubInt, &&X_MulInt,    &&X_Int,     &&X_AddExt,  &&X_SubExt,
      &&X_MulExt, &&X_DivExt, &&X_IntToExt, &&X_Assign4, &&X_Assign10, &&X_Assign, &&X_End,
      &&X_Push2,  &&X_Push3,
      &&X_CmpInt, &&X_Cmp,    &&X_Cur,    &&X_IntToCur,  &&X_CurToExt, &&X_IntCompound, &&X_ExtCompound,
      &&X_CurCompound, &&X_PushVar, &&X_PushZero, &&X_ExtToCur,
      &&X_AddIntSet, &&X_SubIntSet, &&X_MulIntSet, &&X_IntSet,
      &&X_CmpExt, &&X_AddExtSet, &&X_SubExtSet, &&X_MulExtSet, &&X_DivExtSet, &&X_ExtThen,
      &&X_Push,   &&X_AddIntQ, &&X_SubIntQ, &&X_MulIntQ, &&X_IntQ,    &&X_AddExtQ, &&X_SubExtQ,
      &&X_MulExtQ, &&X_DivExtQ, &&X_IntToExtQ, &&X_Assign4, &&X_Assign10, &&X_Assign, &&X_End,
      &&X_Push2,  &&X_Push3,
      &&X_CmpIntQ, &&X_CmpQ,  &&X_CurQ,   &&X_IntToCurQ, &&X_CurToExtQ, &&X_IntCompound, &&X_ExtCompound,
      &&X_CurCompound, &&X_PushVar, &&X_PushZero, &&X_ExtToCurQ,
      &&X_AddIntSetQ, &&X_SubIntSetQ, &&X_MulIntSetQ, &&X_IntSetQ,
      &&X_CmpExtQ, &&X_AddExtSetQ, &&X_SubExtSetQ, &&X_MulExtSetQ, &&X_DivExtSetQ, &&X_ExtThenQ,
      // After them, the DIV and MOD cases (DivModCase), the control steps of
      // runs that go on into one another (TControlStep), and the currency
      // steps' cases (CurrencyCase).
      &&X_DivInt, &&X_ModInt, &&X_DivIntQ, &&X_ModIntQ,
      &&X_DivIntSet, &&X_ModIntSet, &&X_DivIntSetQ, &&X_ModIntSetQ,
      &&C_Next, &&C_If, &&C_LoopTest, &&C_Jump, &&C_NextGo, &&C_IfGo, &&C_LoopTestGo, &&C_JumpGo,
      &&C_JumpNode, &&C_PassUp, &&C_PassDown, &&C_Leave,
      &&C_IfEq, &&C_IfNe, &&C_IfLt, &&C_IfGt, &&C_IfLe, &&C_IfGe, &&C_NextPassUp, &&C_NextPassDown,
      &&X_AddCur, &&X_SubCur, &&X_MulCur, &&X_DivCur, &&X_AddCurQ, &&X_SubCurQ, &&X_MulCurQ, &&X_DivCurQ,
      &&X_AddCurSet, &&X_SubCurSet, &&X_MulCurSet, &&X_DivCurSet,
      &&X_AddCurSetQ, &&X_SubCurSetQ, &&X_MulCurSetQ, &&X_DivCurSetQ,
      &&X_CmpCur, &&X_CmpCurQ, &&X_Assign8, &&X_IntToCurSet, &&X_IntToCurSetQ, &&X_ExtToCurSet, &&X_ExtToCurSetQ,
      &&X_AddCurCompound, &&X_SubCurCompound, &&X_MulCurCompound, &&X_DivCurCompound,
      &&C_IfExtEq, &&C_IfExtNe, &&C_IfExtLt, &&C_IfExtGt, &&C_IfExtLe, &&C_IfExtGe,
      // A push joined with the step after it (kJoinOne), then two (kJoinTwo).
      &&J1_X_AddInt, &&J1_X_SubInt, &&J1_X_MulInt, &&J1_X_AddIntSet, &&J1_X_SubIntSet,
      &&J1_X_MulIntQ, &&J1_X_AddIntSetQ, &&J1_X_SubIntSetQ,
      &&J1_X_DivInt, &&J1_X_ModInt, &&J1_X_DivIntQ, &&J1_X_ModIntQ, &&J1_X_DivIntSetQ, &&J1_X_ModIntSetQ,
      &&J1_X_CmpInt, &&J1_C_IfGo, &&J1_C_LoopTestGo,
      &&J1_C_IfEq, &&J1_C_IfNe, &&J1_C_IfLt, &&J1_C_IfGt, &&J1_C_IfLe, &&J1_C_IfGe,
      &&J2_X_MulInt, &&J2_X_AddIntSet, &&J2_X_SubIntSet, &&J2_X_MulIntSet, &&J2_X_Assign4, &&J2_X_DivInt,
      &&J2_X_DivIntSet, &&J2_X_ModIntSet, &&C_IfOrBol, &&C_IfXorBol, &&C_IfAndBol, &&X_StrCmp, &&X_StrCmpQ,
      &&X_OrBol, &&X_XorBol, &&X_AndBol, &&X_NotBol, &&X_NotInt, &&X_NegInt, &&X_NegExt, &&X_NegCur,
      &&X_OrBolQ, &&X_XorBolQ, &&X_AndBolQ, &&X_NotBolQ, &&X_NotIntQ, &&X_NegIntQ, &&X_NegExtQ, &&X_NegCurQ,
      &&C_NativeCall, &&C_HeldPassUp, &&C_HeldPassDown, &&C_HeldNextPassUp, &&C_HeldNextPassDown,
      // DOUBLE statements by operation and side, then tests (kCaseDouble).
      &&C_Dbl_0_1, &&C_Dbl_0_2, &&C_Dbl_1_1, &&C_Dbl_1_2, &&C_Dbl_2_1, &&C_Dbl_2_2, &&C_Dbl_3_1, &&C_Dbl_3_2,
#define ZF_DBL_RELS(Name) &&Name##_0, &&Name##_1, &&Name##_2, &&Name##_3, &&Name##_4, &&Name##_5
      ZF_DBL_RELS(C_DblIf_1), ZF_DBL_RELS(C_DblIf_2),
      ZF_DBL_RELS(C_DblIfPair_1), ZF_DBL_RELS(C_DblIfPair_2),
      // Ways into a LOOP head that the held-value passes make (kCaseHeldJump).
      &&C_HeldJumpNode, &&C_HeldJumpGo, &&C_HeldNextGo, &&C_HeldTestGo,
      // First entries into a static FOR head (kCaseForEnter).
      &&C_ForEnterUp, &&C_ForEnterDown, &&C_HeldForEnterUp, &&C_HeldForEnterDown};
#undef ZF_DBL_RELS
  static_assert(xsPush == 0 && xsInt == 4 && xsDivExt == 8 && xsAssign4 == 10 && xsEnd == 13 && xsPush3 == 15 &&
                xsCmpInt == 16 && xsCurCompound == 23 && xsPushVar == 24 && xsPushZero == 25 && xsExtToCur == 26 &&
                xsAddIntSet == 27 && xsIntSet == 30 && xsCmpExt == 31 && xsDivExtSet == 35 && xsExtThen == 36 &&
                xsCount == 37 && kQuietRuns == xsCount && kCaseDivMod == 74 && kCaseControl == 82 && csCount == 20 &&
                kCaseCurrency == 102 && kCurrencyCases == 27 && kCaseExtIf == 129 && kCaseJoined == 135 &&
                kJoinOneCount == 23 && kCaseJoinedTwo == 158 && kJoinTwoCount == 8 && kCaseLogicIf == 166 &&
                kCaseStrCmp == 169 && kCaseLogic == 171 && kLogicOps == 8 && kCaseNativeCall == 187 &&
                kCaseHeldPass == 188 && kCaseDouble == 192 && kCaseDoubleIf == 200 &&
                kCaseDoubleIfPair == 212 && kCaseHeldJump == 224 && kCaseForEnter == 228 && kStepCases == 232);
  static_assert(kJoinOne[3] == xsAddIntSet && kJoinOne[5] == kQuietRuns + xsMulInt && kJoinOne[8] == kCaseDivMod &&
                kJoinOne[12] == kCaseDivMod + 6 && kJoinOne[14] == xsCmpInt && kJoinOne[15] == kCaseControl + csIfGo &&
                kJoinOne[17] == kCaseControl + csIfEq && csIfGe == csIfEq + 5 && kJoinTwo[3] == xsMulIntSet &&
                kJoinTwo[4] == xsAssign4 && kJoinTwo[5] == kCaseDivMod && kJoinTwo[7] == kCaseDivMod + 5);
  static_assert(relEQ == 0 && relNE == 1 && relLT == 2 && relGT == 3 && relLE == 4 && relGE == 5);
#define ZF_STEP()       \
  do {                  \
    ++e;                \
    goto* e->Handler;   \
  } while (0)
  // A step that the plain instruction makes instead: the slots the steps
  // before it left out written first.
#define ZF_STOP()                                                 \
  do {                                                            \
    ReplaySlots(RecordStart(e), RecordOf(e), s0, abase);          \
    Bases.S0 = s0;                                                \
    Bases.Left = left;                                            \
    return e;                                                     \
  } while (0)
  // The address slot a loud step writes: the result's in place of the
  // first operand's (SLOT_OP), or of the one operand's (SLOT_CONV).
#define SLOT_OP Store(s0 + e->Sp + 4, STEP_ADDR(e->T));
#define SLOT_CONV Store(s0 + e->Sp, STEP_ADDR(e->T));
  if (!e) [[unlikely]] {
    Bases.Cases = kSteps;
    return nullptr;
  }
  int64_t left = Bases.Left;

  goto* e->Handler;
X_Push:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  ZF_STEP();
  // The address the slot holds: the place the steps after it take, where
  // they read or write it as the plain instructions could.
X_PushVar: {
  const uint32_t a = Load<uint32_t>(pbase[e->T.Slot] + e->T.Offset);
  uint8_t* p = nullptr;
  if (e->Size) {
    const TZCPURunner::TRegion* const regs = Bases.Regs;
    p = MemAbove(regs, a, e->Size, e->Write, s0 - regs[kStackRegion].Base);
    if (!p) ZF_STOP();
  }
  abase[e->Place] = a;
  BindVar(e, p, a, atDelta, addrDelta);
  Store(s0 + e->Sp - 4, a);
  ZF_STEP();
}
X_PushZero:
  Store(s0 + e->Sp - 4, uint32_t{0});
  ZF_STEP();
X_Push3:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  ++e;
X_Push2:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  Store(s0 + e[1].Sp - 4, STEP_ADDR(e[1].T));
  ++e;
  ZF_STEP();
  // Integer operations: the value v stored in T, and for those with their
  // ASSIGN (SET_D) in D too, as the ASSIGN copies it there.
#define SET_D Store(STEP_AT(e->D), v);
#define ZF_EXPR_INT(Label, Slot, Set, Expr)                                              \
  Label : {                                                                              \
    const uint32_t x = Load<uint32_t>(STEP_AT(e->L)), y = Load<uint32_t>(STEP_AT(e->R)); \
    const auto v = static_cast<uint32_t>(Expr);                                          \
    Slot Store(STEP_AT(e->T), v);                                                        \
    Set ZF_STEP();                                                                       \
  }
  ZF_EXPR_INT(X_AddInt, SLOT_OP, , x + y)
  ZF_EXPR_INT(X_SubInt, SLOT_OP, , x - y)
  ZF_EXPR_INT(X_MulInt, SLOT_OP, , x * y)
  ZF_EXPR_INT(X_AddIntQ, , , x + y)
  ZF_EXPR_INT(X_SubIntQ, , , x - y)
  ZF_EXPR_INT(X_MulIntQ, , , x * y)
  ZF_EXPR_INT(X_AddIntSet, SLOT_OP, SET_D, x + y)
  ZF_EXPR_INT(X_SubIntSet, SLOT_OP, SET_D, x - y)
  ZF_EXPR_INT(X_MulIntSet, SLOT_OP, SET_D, x * y)
  ZF_EXPR_INT(X_AddIntSetQ, , SET_D, x + y)
  ZF_EXPR_INT(X_SubIntSetQ, , SET_D, x - y)
  ZF_EXPR_INT(X_MulIntSetQ, , SET_D, x * y)
#undef ZF_EXPR_INT
#define ZF_EXPR_OTHER(Label, Slot, Set)                                                   \
  Label : {                                                                               \
    const uint32_t x = Load<uint32_t>(STEP_AT(e->L)), y = Load<uint32_t>(STEP_AT(e->R));  \
    if (y == 0 && (e->Op == opDivInt || e->Op == opModInt)) ZF_STOP();                    \
    const uint32_t v = OtherIntOp(e->Op, x, y);                                           \
    Slot Store(STEP_AT(e->T), v);                                                         \
    Set ZF_STEP();                                                                        \
  }
  ZF_EXPR_OTHER(X_Int, SLOT_OP, )
  ZF_EXPR_OTHER(X_IntQ, , )
  ZF_EXPR_OTHER(X_IntSet, SLOT_OP, SET_D)
  ZF_EXPR_OTHER(X_IntSetQ, , SET_D)
#undef ZF_EXPR_OTHER
#define ZF_EXPR_DIV(Label, Slot, Set, Mod)                                                \
  Label : {                                                                               \
    const auto x = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->L)));                   \
    const auto y = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->R)));                   \
    if (y == 0) ZF_STOP();                                                                \
    const auto v = static_cast<uint32_t>(DivIntNonZero(x, y, Mod));                       \
    Slot Store(STEP_AT(e->T), v);                                                         \
    Set ZF_STEP();                                                                        \
  }
  ZF_EXPR_DIV(X_DivInt, SLOT_OP, , false)
  ZF_EXPR_DIV(X_ModInt, SLOT_OP, , true)
  ZF_EXPR_DIV(X_DivIntQ, , , false)
  ZF_EXPR_DIV(X_ModIntQ, , , true)
  ZF_EXPR_DIV(X_DivIntSet, SLOT_OP, SET_D, false)
  ZF_EXPR_DIV(X_ModIntSet, SLOT_OP, SET_D, true)
  ZF_EXPR_DIV(X_DivIntSetQ, , SET_D, false)
  ZF_EXPR_DIV(X_ModIntSetQ, , SET_D, true)
#undef ZF_EXPR_DIV
#undef SET_D
  // The sum, difference or product on the ten bytes where it can be; for
  // those with their ASSIGN (SET_BITS, SET_LD), the value stored in D too,
  // after T, as the ASSIGN copies it there.
#define SET_BITS b.Store(STEP_AT(e->D));
#define SET_LD StoreExtended(STEP_AT(e->D), v);
#define ZF_EXPR_EXT(Label, Slot, Div, Bytes, Expr, SetBits, SetLd)                      \
  Label : {                                                                             \
    extended_arith::TExtBits b;                                                         \
    if (Bytes) [[likely]] {                                                             \
      Slot b.Store(STEP_AT(e->T));                                                      \
      SetBits ZF_STEP();                                                                \
    }                                                                                   \
    const long double x = LoadExtended(STEP_AT(e->L)), y = LoadExtended(STEP_AT(e->R)); \
    if (Div && y == 0) ZF_STOP();                                                       \
    const long double v = (Expr);                                                       \
    if (!IsFiniteExt(v)) ZF_STOP();                                                     \
    Slot StoreExtended(STEP_AT(e->T), v);                                               \
    SetLd ZF_STEP();                                                                    \
  }
#define ZF_EXT_ADD extended_arith::Add(STEP_AT(e->L), STEP_AT(e->R), false, b)
#define ZF_EXT_SUB extended_arith::Add(STEP_AT(e->L), STEP_AT(e->R), true, b)
#define ZF_EXT_MUL extended_arith::Mul(STEP_AT(e->L), STEP_AT(e->R), b)
#define ZF_EXT_DIV extended_arith::Div(STEP_AT(e->L), STEP_AT(e->R), b)
  ZF_EXPR_EXT(X_AddExt, SLOT_OP, false, ZF_EXT_ADD, x + y, , )
  ZF_EXPR_EXT(X_SubExt, SLOT_OP, false, ZF_EXT_SUB, x - y, , )
  ZF_EXPR_EXT(X_MulExt, SLOT_OP, false, ZF_EXT_MUL, x * y, , )
  ZF_EXPR_EXT(X_DivExt, SLOT_OP, true, ZF_EXT_DIV, x / y, , )
  ZF_EXPR_EXT(X_AddExtQ, , false, ZF_EXT_ADD, x + y, , )
  ZF_EXPR_EXT(X_SubExtQ, , false, ZF_EXT_SUB, x - y, , )
  ZF_EXPR_EXT(X_MulExtQ, , false, ZF_EXT_MUL, x * y, , )
  ZF_EXPR_EXT(X_DivExtQ, , true, ZF_EXT_DIV, x / y, , )
  ZF_EXPR_EXT(X_AddExtSet, SLOT_OP, false, ZF_EXT_ADD, x + y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_SubExtSet, SLOT_OP, false, ZF_EXT_SUB, x - y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_MulExtSet, SLOT_OP, false, ZF_EXT_MUL, x * y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_DivExtSet, SLOT_OP, true, ZF_EXT_DIV, x / y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_AddExtSetQ, , false, ZF_EXT_ADD, x + y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_SubExtSetQ, , false, ZF_EXT_SUB, x - y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_MulExtSetQ, , false, ZF_EXT_MUL, x * y, SET_BITS, SET_LD)
  ZF_EXPR_EXT(X_DivExtSetQ, , true, ZF_EXT_DIV, x / y, SET_BITS, SET_LD)
#undef ZF_EXT_ADD
#undef ZF_EXT_SUB
#undef ZF_EXT_MUL
#undef ZF_EXT_DIV
#undef SET_BITS
#undef SET_LD
  // An operation kept on the x87 (a quotient first of all), then the
  // pushes after it, then the next step's operation, which takes the
  // result (q) from the register where its Chain tells; where that step is
  // one such too, the one after it likewise. An extended compound
  // assignment ends the chain. Each step stores its own slot and result
  // (and, with its ASSIGN, D) as its own case does, and is where an
  // operation that would fail stops the run.
  // The steps after a chain's first, their operand q in the register: the
  // pushes, then the next step's operation, which takes q where its Chain
  // tells; where that step is an xsExtThen too, the one after it likewise.
  // An extended compound assignment, a conversion to a double (with the
  // ASSIGN of it, where it has one), or an extended comparison (with its
  // IFTEST, where made with it) ends the chain.
  // The end step after an extended comparison made with its IFTEST: on
  // into the taken branch, or to the jump past it.
#define ZF_EXT_IF_ON(Holds)    \
  do {                         \
    ++e;                       \
    if (Holds) {               \
      s0 += e->Sp + 4;         \
      e = STEP_LINK(e->L);     \
      goto* e->Handler;        \
    }                          \
    goto C_IfJumps;            \
  } while (0)
  // An extended operation of a chain by its form (ChainForm): O its
  // operation, From where its operands come from. A quotient by zero
  // needs no test of its own on the x87: it is an infinity or (0 / 0) a
  // NaN, which the finite test stops at, and the plain instruction then
  // tells the division by zero.
#define ZF_CHAIN_FORM(O, From)                                                                     \
  case ChainForm(O, From): {                                                                       \
    const long double l = (From) & kChainLQ ? q : LoadExtended(STEP_AT(e->L));                     \
    const long double r = (From) & kChainRQ ? q : LoadExtended(STEP_AT(e->R));                     \
    const long double v = (O) == 0 ? l + r : (O) == 1 ? l - r : (O) == 2 ? l * r : l / r;          \
    if (!IsFiniteExt(v)) ZF_STOP();                                                                \
    if (e->Run < kQuietRuns) Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                               \
    StoreExtended(STEP_AT(e->T), v);                                                               \
    if (f & kChainSet) StoreExtended(STEP_AT(e->D), v);                                            \
    if (!(f & kChainThen)) ZF_STEP();                                                              \
    q = v;                                                                                         \
    continue;                                                                                      \
  }
#define ZF_CHAIN_FORMS(O) ZF_CHAIN_FORM(O, kChainLQ) ZF_CHAIN_FORM(O, kChainRQ) ZF_CHAIN_FORM(O, kChainLQ | kChainRQ)
#define ZF_CHAIN_ON                                                                                \
  for (;;) {                                                                                       \
    ++e;                                                                                           \
    while (e->Kind == esPush) {                                                                    \
      if (e->Run == xsPushVar) [[unlikely]] {                                                      \
        /* As X_PushVar makes it, the place checked here. */                                       \
        const uint32_t a_ = Load<uint32_t>(pbase[e->T.Slot] + e->T.Offset);                        \
        uint8_t* p_ = nullptr;                                                                     \
        if (e->Size) {                                                                             \
          const TZCPURunner::TRegion* const regs_ = Bases.Regs;                                    \
          p_ = MemAbove(regs_, a_, e->Size, e->Write, s0 - regs_[kStackRegion].Base);              \
          if (!p_) ZF_STOP();                                                                      \
        }                                                                                          \
        abase[e->Place] = a_;                                                                      \
        if (!BoundLast(e, p_, a_, atDelta)) ChainBindVar(e, p_, a_, atDelta, addrDelta);           \
        Store(s0 + e->Sp - 4, a_);                                                                 \
      } else                                                                                       \
        Store(s0 + e->Sp - 4, STEP_ADDR(e->T));                                                    \
      ++e;                                                                                         \
    }                                                                                              \
    const uint8_t f = e->Chain;                                                                    \
    switch (f & kChainFormMask) {                                                                  \
      ZF_CHAIN_FORMS(0)                                                                            \
      ZF_CHAIN_FORMS(1)                                                                            \
      ZF_CHAIN_FORMS(2)                                                                            \
      ZF_CHAIN_FORMS(3)                                                                            \
      default: break;                                                                              \
    }                                                                                              \
    if (e->Kind != esExt) [[unlikely]] {                                                           \
      if (e->Kind == esCompound) [[unlikely]] {                                                    \
        const long double l = f & kChainLQ ? q : LoadExtended(STEP_AT(e->T));                      \
        const long double r = f & kChainRQ ? q : LoadExtended(STEP_AT(e->L));                      \
        const auto op = static_cast<uint8_t>(opAddExt + (e->Op - opAddExtAssign));                 \
        const long double v = ExtValue(op, l, r);                                                  \
        if (!IsFiniteExt(v)) ZF_STOP();                                                            \
        StoreExtended(STEP_AT(e->T), v);                                                           \
        ZF_STEP();                                                                                 \
      }                                                                                            \
      if (e->Kind == esConv) [[unlikely]] {                                                        \
        const long double v = f & kChainLQ ? q : LoadExtended(STEP_AT(e->L));                      \
        if (!IsFiniteExt(v) || std::fabs(v) > DBL_MAX) ZF_STOP();                                  \
        if (e->Run < kQuietRuns) SLOT_CONV                                                         \
        StoreAsDouble(STEP_AT(e->T), v);                                                           \
        if (e->Size == 8) StoreAsDouble(STEP_AT(e->D), v);                                         \
        ZF_STEP();                                                                                 \
      }                                                                                            \
      {                                                                                            \
        const long double l = f & kChainLQ ? q : LoadExtended(STEP_AT(e->L));                      \
        const long double r = f & kChainRQ ? q : LoadExtended(STEP_AT(e->R));                      \
        const bool holds = LoadedRelation(e->Size, l, r);                                          \
        if (e->Run < kQuietRuns) Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                           \
        *STEP_AT(e->T) = holds;                                                                    \
        if (e->Handler != kSteps[kCaseExtIf + e->Size]) ZF_STEP();                                 \
        ZF_EXT_IF_ON(holds);                                                                       \
      }                                                                                            \
    }                                                                                              \
    const long double l = f & kChainLQ ? q : LoadExtended(STEP_AT(e->L));                          \
    const long double r = f & kChainRQ ? q : LoadExtended(STEP_AT(e->R));                          \
    const long double v = ExtValue(e->Op, l, r);                                                   \
    if (!IsFiniteExt(v)) ZF_STOP();                                                                \
    if (e->Run < kQuietRuns) Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                               \
    StoreExtended(STEP_AT(e->T), v);                                                               \
    if (f & kChainSet) StoreExtended(STEP_AT(e->D), v);                                            \
    if (LoudRun(e->Run) != xsExtThen) ZF_STEP();                                                   \
    q = v;                                                                                         \
  }
  // An operation kept on the x87 (a quotient first of all), then the steps
  // of its chain. Each step stores its own slot and result (and, with its
  // ASSIGN, D) as its own case does, and is where an operation that would
  // fail stops the run.
#define ZF_EXPR_THEN(Label, Slot)                                                                  \
  Label : {                                                                                        \
    const long double x = LoadExtended(STEP_AT(e->L)), y = LoadExtended(STEP_AT(e->R));            \
    long double q = ExtValue(e->Op, x, y);                                                         \
    if (!IsFiniteExt(q)) ZF_STOP();                                                                \
    Slot StoreExtended(STEP_AT(e->T), q);                                                          \
    if (e->Chain & kChainSet) StoreExtended(STEP_AT(e->D), q);                                     \
    ZF_CHAIN_ON                                                                                    \
  }
  ZF_EXPR_THEN(X_ExtThen, SLOT_OP)
  ZF_EXPR_THEN(X_ExtThenQ, )
#undef ZF_EXPR_THEN
#undef ZF_EXPR_EXT
  // Conversions to an extended; one that heads a chain goes on into it
  // with its value in the register, whose store gives the same ten bytes
  // (every integer is exact in an extended, its zero positive).
#define ZF_EXPR_TO_EXT(Label, Slot)                                                                   \
  Label : {                                                                                           \
    const auto i = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->L)));                               \
    if (e->Chain & kChainHead) {                                                                      \
      long double q = i;                                                                              \
      Slot StoreExtended(STEP_AT(e->T), q);                                                           \
      ZF_CHAIN_ON                                                                                     \
    }                                                                                                 \
    Slot extended_arith::FromInt(i).Store(STEP_AT(e->T));                                             \
    ZF_STEP();                                                                                        \
  }
  ZF_EXPR_TO_EXT(X_IntToExt, SLOT_CONV)
  ZF_EXPR_TO_EXT(X_IntToExtQ, )
#undef ZF_EXPR_TO_EXT
  // Both loads come before the stores: right for overlapping places too.
X_Assign4:
  Store(STEP_AT(e->T), Load<uint32_t>(STEP_AT(e->L)));
  ZF_STEP();
X_Assign10: {
  const uint8_t* const from = STEP_AT(e->L);
  const uint64_t lo = Load<uint64_t>(from);
  const uint16_t hi = Load<uint16_t>(from + 8);
  uint8_t* const to = STEP_AT(e->T);
  Store(to, lo);
  Store(to + 8, hi);
  ZF_STEP();
}
X_Assign:
  MoveBytes(STEP_AT(e->T), STEP_AT(e->L), e->Size);
  ZF_STEP();
  // Comparisons: both operands read, then the result's address and byte.
#define ZF_EXPR_CMP(Label, Slot)                                          \
  Label : {                                                               \
    const auto x = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->L)));   \
    const auto y = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->R)));   \
    Slot *STEP_AT(e->T) = RelationHolds(e->Size, x, y);                   \
    ZF_STEP();                                                            \
  }
  ZF_EXPR_CMP(X_CmpInt, SLOT_OP)
  ZF_EXPR_CMP(X_CmpIntQ, )
#undef ZF_EXPR_CMP
#define ZF_EXPR_CMP(Label, Slot)                                          \
  Label : {                                                               \
    const bool v = CompareValues(e->Op, STEP_AT(e->L), STEP_AT(e->R));    \
    Slot *STEP_AT(e->T) = v ? 1 : 0;                                      \
    ZF_STEP();                                                            \
  }
  ZF_EXPR_CMP(X_Cmp, SLOT_OP)
  ZF_EXPR_CMP(X_CmpQ, )
#undef ZF_EXPR_CMP
#define ZF_EXPR_CMP(Label, Slot)                                                               \
  Label : {                                                                                    \
    const bool v = ExtRelation(static_cast<uint8_t>(e->Size), STEP_AT(e->L), STEP_AT(e->R));  \
    Slot *STEP_AT(e->T) = v ? 1 : 0;                                                           \
    ZF_STEP();                                                                                 \
  }
  ZF_EXPR_CMP(X_CmpExt, SLOT_OP)
  ZF_EXPR_CMP(X_CmpExtQ, )
#undef ZF_EXPR_CMP
  // Currency: what would fail (an overflow, a division by zero, a product
  // or quotient out of range) runs as the plain instruction.
#define ZF_EXPR_CUR(Label, Slot)                                                                \
  Label : {                                                                                     \
    int64_t v;                                                                                  \
    if (!CurOp(e->Op, Load<int64_t>(STEP_AT(e->L)), Load<int64_t>(STEP_AT(e->R)), v)) ZF_STOP(); \
    Slot Store(STEP_AT(e->T), v);                                                               \
    ZF_STEP();                                                                                  \
  }
  ZF_EXPR_CUR(X_Cur, SLOT_OP)
  ZF_EXPR_CUR(X_CurQ, )
#undef ZF_EXPR_CUR
  // Conversions of eight-byte values, each kind of two opcodes alike in
  // their sizes: an integer to a currency or a double; a currency or a
  // double to an extended.
#define ZF_EXPR_CONV(Label, Slot)                                                  \
  Label : {                                                                        \
    const auto i = static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->L)));            \
    Slot if (e->Op == opInt2Cur) Store(STEP_AT(e->T), int64_t{i} * 10000);         \
    else Store(STEP_AT(e->T), static_cast<double>(i));                             \
    ZF_STEP();                                                                     \
  }
  ZF_EXPR_CONV(X_IntToCur, SLOT_CONV)
  ZF_EXPR_CONV(X_IntToCurQ, )
#undef ZF_EXPR_CONV
#define ZF_EXPR_CONV(Label, Slot)                                                                        \
  Label : {                                                                                              \
    const uint8_t* const from = STEP_AT(e->L);                                                           \
    long double q = e->Op == opCur2Ext ? static_cast<long double>(Load<int64_t>(from)) / 10000.0L       \
                                       : static_cast<long double>(Load<double>(from));                   \
    Slot StoreExtended(STEP_AT(e->T), q);                                                                \
    if (e->Chain & kChainHead) {                                                                         \
      ZF_CHAIN_ON                                                                                        \
    }                                                                                                    \
    ZF_STEP();                                                                                           \
  }
  ZF_EXPR_CONV(X_CurToExt, SLOT_CONV)
  ZF_EXPR_CONV(X_CurToExtQ, )
#undef ZF_EXPR_CONV
#undef ZF_CHAIN_ON
#undef ZF_CHAIN_FORMS
#undef ZF_CHAIN_FORM
  // An extended to a currency or a double. Where the rounding may differ
  // from long double's, or the value leaves the range (or is no number),
  // the plain instruction computes it (and tells the error).
#define ZF_EXPR_CONV(Label, Slot)                                                  \
  Label : {                                                                        \
    if (e->Op == opExt2Cur) {                                                      \
      int64_t v;                                                                   \
      if (!currency_arith::FromExtended(STEP_AT(e->L), v)) ZF_STOP();              \
      Slot Store(STEP_AT(e->T), v);                                                \
    } else {                                                                       \
      const long double v = LoadExtended(STEP_AT(e->L));                           \
      if (!IsFiniteExt(v) || std::fabs(v) > DBL_MAX) ZF_STOP();                    \
      Slot StoreAsDouble(STEP_AT(e->T), v);                                        \
      if (e->Size == 8) StoreAsDouble(STEP_AT(e->D), v);                           \
    }                                                                              \
    ZF_STEP();                                                                     \
  }
  ZF_EXPR_CONV(X_ExtToCur, SLOT_CONV)
  ZF_EXPR_CONV(X_ExtToCurQ, )
#undef ZF_EXPR_CONV
#include "script/run_currency_steps.inc"
#include "script/run_logic_steps.inc"
#include "script/run_double_steps.inc"
#undef SLOT_OP
#undef SLOT_CONV
  // Compound assignments: T op= L in place; they push nothing.
X_IntCompound: {
  uint8_t* const t = STEP_AT(e->T);
  const uint32_t x = Load<uint32_t>(t), y = Load<uint32_t>(STEP_AT(e->L));
  Store(t, e->Op == opAddIntAssign ? x + y : e->Op == opSubIntAssign ? x - y : x * y);
  ZF_STEP();
}
X_ExtCompound:
  if (!ExtCompound(e->Op, STEP_AT(e->T), STEP_AT(e->L))) ZF_STOP();
  ZF_STEP();
X_CurCompound: {
  uint8_t* const t = STEP_AT(e->T);
  int64_t v;
  if (!CurOp(static_cast<uint8_t>(opAddCur + (e->Op - opAddCurAssign)), Load<int64_t>(t),
             Load<int64_t>(STEP_AT(e->L)), v))
    ZF_STOP();
  Store(t, v);
  ZF_STEP();
}
  // A push or two, then the step after them straight on (kJoinOne,
  // kJoinTwo).
#define ZF_JOINED_ONE(Case)                      \
  J1_##Case:                                     \
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));        \
  ++e;                                           \
  goto Case;
#define ZF_JOINED_TWO(Case)                      \
  J2_##Case:                                     \
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));        \
  Store(s0 + e[1].Sp - 4, STEP_ADDR(e[1].T));    \
  e += 2;                                        \
  goto Case;
#define ZF_JOINED(Case) ZF_JOINED_ONE(Case) ZF_JOINED_TWO(Case)
  ZF_JOINED_ONE(X_AddInt)
  ZF_JOINED_ONE(X_SubInt)
  ZF_JOINED(X_MulInt)
  ZF_JOINED(X_AddIntSet)
  ZF_JOINED(X_SubIntSet)
  ZF_JOINED_TWO(X_MulIntSet)
  ZF_JOINED_ONE(X_MulIntQ)
  ZF_JOINED_ONE(X_AddIntSetQ)
  ZF_JOINED_ONE(X_SubIntSetQ)
  ZF_JOINED_TWO(X_Assign4)
  ZF_JOINED(X_DivInt)
  ZF_JOINED_ONE(X_ModInt)
  ZF_JOINED_ONE(X_DivIntQ)
  ZF_JOINED_ONE(X_ModIntQ)
  ZF_JOINED_TWO(X_DivIntSet)
  ZF_JOINED_TWO(X_ModIntSet)
  ZF_JOINED_ONE(X_DivIntSetQ)
  ZF_JOINED_ONE(X_ModIntSetQ)
  ZF_JOINED_ONE(X_CmpInt)
  ZF_JOINED_ONE(C_IfGo)
  ZF_JOINED_ONE(C_LoopTestGo)
  ZF_JOINED_ONE(C_IfEq)
  ZF_JOINED_ONE(C_IfNe)
  ZF_JOINED_ONE(C_IfLt)
  ZF_JOINED_ONE(C_IfGt)
  ZF_JOINED_ONE(C_IfLe)
  ZF_JOINED_ONE(C_IfGe)
#undef ZF_JOINED_ONE
#undef ZF_JOINED_TWO
#undef ZF_JOINED
#undef ZF_STEP
#undef ZF_STOP
#include "script/run_region_steps.inc"
  // An extended comparison (an xsCmpExt step, its relation in its name)
  // and the IFTEST after it that tests its result, the end step: the
  // comparison's result and slot written as its own step writes them.
#define ZF_EXT_IF(Label, Rel)                                                                  \
  Label : {                                                                                    \
    const bool holds = ExtRelation(Rel, STEP_AT(e->L), STEP_AT(e->R));                         \
    Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                                                    \
    *STEP_AT(e->T) = holds;                                                                    \
    ZF_EXT_IF_ON(holds);                                                                       \
  }
  ZF_EXT_IF(C_IfExtEq, relEQ)
  ZF_EXT_IF(C_IfExtNe, relNE)
  ZF_EXT_IF(C_IfExtLt, relLT)
  ZF_EXT_IF(C_IfExtGt, relGT)
  ZF_EXT_IF(C_IfExtLe, relLE)
  ZF_EXT_IF(C_IfExtGe, relGE)
#undef ZF_EXT_IF
#undef ZF_EXT_IF_ON
#undef STEP_AT
#undef STEP_ADDR
#undef STEP_LINK
}


}  // namespace zefa::vmrun

namespace zefa {

const void* const* ExprStepCases() {
  vmrun::TPlaceBases b{};
  vmrun::RunExprSteps(nullptr, nullptr, b);
  return b.Cases;
}

}  // namespace zefa
