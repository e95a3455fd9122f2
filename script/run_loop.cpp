// The run loop: the registers in locals, the dispatch by opcode and by
// translated sequence, the step and cancel checks, and the handlers of the
// common plain instructions. The handlers of the translated sequences come
// from run_fused_handlers.inc, inside this function; the rarer
// instructions run in TZCPURunner::Execute (runner.cpp).
#include <algorithm>
#include <cstring>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "script/natives.h"
#include "script/runner_internal.h"
#include "script/script_cancel.h"
#include "script/vm_handles.h"

namespace zefa {

using namespace vmrun;

namespace {

// A step reached its check: the limit fails, a cancel request interrupts,
// else the next check.
[[gnu::noinline]] int64_t StepCheck(int64_t Steps, int64_t MaxSteps, const TScriptLimits& Limits) {
  if (Steps > MaxSteps) Fail("Script stopped: step limit reached");
  if ((Steps & 1023) == 0 && Limits.CancelRequest.load(std::memory_order_relaxed)) ScriptInterrupt();
  return NextCheckAt(MaxSteps, Steps);
}

}  // namespace

// The registers of the run (code position, stack and frame pointers, the
// steps taken, the FOR re-entry flag) live in locals here and reach the
// members only around what can see them: the rarer instructions in Execute,
// native calls and the end of the run; the staged argument count goes to
// the native call itself. An
// error needs no write-back: nothing reads a runner's registers after it
// threw. Every instruction has its own handler and its own jump to the next
// one, so that each jump is predicted from where it stands.
[[gnu::aligned(64)]] void TZCPURunner::Run() {
  cmpFlag_ = 0;
  TScriptLimits& limits = ScriptLimits();
  const int64_t max = limits.MaxSteps;
  maxSteps_ = max > 0 ? max : std::numeric_limits<int64_t>::max();
  steps_ = 0;
  SwitchTo(SlotOf(module_));
  pos_ = module_->StartPos;
  sp_ = bp_ = stackSize_;
  staged_ = 0;
  reentry_ = false;
  stop_ = false;

  const TRegion* const regs = regs_;
  uint8_t* const ss = ss_;
  const int64_t ssize = stackSize_;
  const uint8_t* cs;
  const int64_t maxSteps = maxSteps_;
  int64_t csize, pos, sp, bp;
  // The step count at which step() next looks at the limit and the cancel
  // request (NextCheckAt), and the steps left until then: the steps taken
  // are check - left.
  int64_t check, left;
  uint32_t dreg;
  bool reentry;
  int staged = 0;
  uint8_t op = 0;
  // The current module's fused sequences by code position (null when it
  // has none), the one being run, and the module's code region.
  const uint32_t* fz = nullptr;
  const TFusedOp* fops = nullptr;
  const TFusedOp* fop = nullptr;
  // Where an fhCallPushes goes on after its pushes of places.
  const TCallPart* callPart = nullptr;
  uint32_t creg = 0;
  // The step of an fhExprInline run being run, and the loop's case of
  // each step kind that such a run holds (the kinds InlineSteps keeps out
  // never reach the loop).
  const TExprStep* xstep = nullptr;
  // Where the places of a static fused sequence are, by operand kind
  // (frame, -, data, code, -, the VAR places a run found), as bytes and as
  // VM addresses.
  TPlaceBases places{};
  places.Regs = regs;
  places.Stack = ss;
  places.StackEnd = ss + ssize;
  places.Runner = this;
  uint8_t** const pbase = places.Bytes;
  uint32_t* const abase = places.Addr;
  // The FOR re-entry flag across calls: ENTERs less RETURNs so far (it
  // may go below 0, where RETURNs outnumber ENTERs: only the difference
  // between an ENTER and its RETURN counts), and the deepest of the
  // forMarks_, kNoMark for none. An ENTER that meets a set flag marks its
  // depth; the RETURN back to that depth sets the flag again. So a call
  // made outside a FOR head's limit touches no memory for it.
  constexpr int64_t kNoMark = std::numeric_limits<int64_t>::min();
  int64_t depth = 0, markTop = kNoMark;
  // A RETURN's byte count.
  uint32_t retN = 0;
  // No closed call's frame is known at a run's start (knownBp_).
  knownBp_ = -1;

#define ZF_SAVE() (pos_ = pos, sp_ = sp, bp_ = bp, steps_ = check - left, reentry_ = reentry)
#define ZF_MODULE()                                                                                  \
  do {                                                                                               \
    const TModSlot& slot_ = mods_[cur_];                                                             \
    cs = slot_.Code;                                                                                 \
    csize = slot_.CodeSize;                                                                          \
    dreg = slot_.DataRegion;                                                                         \
    creg = slot_.CodeRegion;                                                                         \
    fz = slot_.FusedAt;                                                                              \
    fops = slot_.FusedOps;                                                                           \
    places.Translation = slot_.Translation;                                                          \
    if (slot_.Translation) {                                                                         \
      places.AtDelta = slot_.Translation->AtDelta;                                                   \
      places.AddrDelta = slot_.Translation->AddrDelta;                                               \
    }                                                                                                \
    places.View = slot_.View;                                                                        \
    pbase[TFusedOperand::Data] = slot_.Data;                                                         \
    abase[TFusedOperand::Data] = dreg << kRegionBits;                                                \
    pbase[TFusedOperand::Code] = const_cast<uint8_t*>(cs);                                           \
    abase[TFusedOperand::Code] = creg << kRegionBits;                                                \
  } while (0)
  // After BP changed.
#define ZF_FRAME()                                                                        \
  (pbase[TFusedOperand::Frame] = ss + bp,                                                  \
   abase[TFusedOperand::Frame] = (kStackRegion << kRegionBits) + static_cast<uint32_t>(bp))
  // After a call built its callee's frame (at BP): what the sequence of
  // pushes that made it settled, K (TCallPart::Known), null for nothing.
#define ZF_KNOW(K) (knownBp_ = bp, known_ = (K))
#define ZF_LOAD()                                                                  \
  do {                                                                             \
    ZF_MODULE();                                                                   \
    pos = pos_, sp = sp_, bp = bp_, reentry = reentry_;                            \
    ZF_FRAME();                                                                    \
    check = NextCheckAt(maxSteps, steps_), left = check - steps_;                  \
  } while (0)
  ZF_LOAD();

  // The loop's helpers are macros over functions that take the registers
  // as values or as references that inlining removes: a lambda capturing
  // them by reference would keep them in memory for the whole loop.
#define inCode(At) InCode(At, csize)
#define byte() CodeByte(cs, csize, pos)
#define index() CodeIndex(cs, csize, pos)
#define mem(A, Len, Write) RegionMem(regs, A, Len, Write)
#define get32(A) Load<uint32_t>(mem(A, 4, false))
#define put32(A, V) Store<uint32_t>(mem(A, 4, true), static_cast<uint32_t>(V))
#define address()                                                          \
  ({                                                                       \
    const uint8_t b_ = byte();                                             \
    uint32_t v_ = b_ & 63;                                                 \
    if (v_ == 63) v_ = index();                                            \
    uint32_t a_;                                                           \
    switch (b_ >> 6) {                                                     \
      case 0: a_ = MakeAddr(kStackRegion, bp + UnZig(v_)); break;          \
      case 1: a_ = MakeAddr(kStackRegion, sp + UnZig(v_)); break;          \
      case 2: a_ = MakeAddr(dreg, v_); break;                              \
      default: {                                                           \
        const uint32_t off_ = index();                                     \
        a_ = UsedData(v_, off_);                                           \
      }                                                                    \
    }                                                                      \
    a_;                                                                    \
  })
#define push(V) StackPush(ss, sp, V)
#define pop() StackPop(ss, ssize, sp)
#define step()                                                    \
  do {                                                            \
    if (--left <= 0) [[unlikely]] {                               \
      const int64_t s_ = check - left;                            \
      check = StepCheck(s_, maxSteps, limits);                    \
      left = check - s_;                                          \
    }                                                             \
  } while (0)
#define enterFor()                                                \
  do {                                                            \
    if (reentry) [[unlikely]] {                                   \
      forMarks_.push_back(depth);                                 \
      markTop = depth;                                            \
      reentry = false;                                            \
    }                                                             \
    ++depth;                                                      \
  } while (0)
#define returnFor()                                               \
  do {                                                            \
    reentry = --depth == markTop;                                 \
    if (reentry) [[unlikely]] {                                   \
      forMarks_.pop_back();                                       \
      markTop = forMarks_.empty() ? kNoMark : forMarks_.back();   \
    }                                                             \
  } while (0)
#define stage(V)                                                  \
  do {                                                            \
    if (staged >= kStageDwords) Fail("Too many native arguments"); \
    stage_[staged++] = (V);                                       \
    places.Staged = 1;                                            \
  } while (0)

  static_assert(opPushAddr == 1 && opPushVar == 3 && opPushConst == 5 && opPushDefault == 8 && opPop == 9 &&
                opEnter == 10);
  static_assert(opLoadVar == 17 && opLoadData == 18 && opReturn == 19 && opReturnRes == 20 && opCall == 21);
  static_assert(opCallExternalFunc == 22 && opCallExternalProc == 23 && opJump == 31 && opEqBol + 6 == 39);
  static_assert(opLongCall == 24 && opLongJump == 32 && opCopyParamData == 11 && opFreeStr == 15);
  static_assert(opAddInt == 72 && opOrInt == 77 && opShrInt == 81 && opAssign == 119 && opRightAssign == 121);
  static_assert(opBeginForTo == 136 && opEndFor == 138 && opLoopTest == 139 && opIfTest == 140 && opNop == 141 &&
                opTerminate == 142);
  static_assert(opPushStr == 6 && opPushMethodStr == 7 && opCopyParamStr == 12 && opCopyParamStrDef == 14);
  static_assert(opAssignStr == 122 && opLeftAssignStr == 123 && opRightAssignStr == 124 && opAddStr == 143);
  static const void* const kHandlers[256] = {
      &&L_Other, &&L_PushAddr, &&L_Other, &&L_PushVar, &&L_Other, &&L_PushConst, &&L_PushStr, &&L_PushStr,
      &&L_PushDefault, &&L_Pop, &&L_Enter, &&L_CopyParamData, &&L_CopyParamStr, &&L_Other, &&L_CopyParamStr, &&L_FreeStr,
      &&L_Other, &&L_LoadVar, &&L_LoadData, &&L_Return, &&L_ReturnRes, &&L_Call, &&L_CallFunc, &&L_CallProc,
      &&L_LongCall, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Jump,
      &&L_LongCall, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_EqInt,
      &&L_NeInt, &&L_LtInt, &&L_GtInt, &&L_LeInt, &&L_GeInt, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_AddInt, &&L_SubInt, &&L_MulInt, &&L_Other, &&L_Other, &&L_OrInt, &&L_XorInt, &&L_AndInt,
      &&L_ShlInt, &&L_ShrInt, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Assign,
      &&L_LeftAssign, &&L_RightAssign, &&L_AssignStr, &&L_AssignStr, &&L_AssignStr, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_ForTo, &&L_ForDownTo, &&L_EndFor, &&L_LoopTest, &&L_IfTest, &&L_Nop, &&L_Terminate, &&L_AddStr,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
  };

  // The handlers, then the result steps' entries of kKnownResultHandlers,
  // then kClosedNext.
  static const void* const kFused[kClosedNext + 1] = {
      &&L_FusedMove,    &&L_FusedIntBinary,   &&L_FusedExtBinary,   &&L_FusedIntTest, &&L_FusedExtTest,
      &&L_FusedIntToExt, &&L_FusedForHead,    &&L_FusedEndFor,      &&L_FusedPushes,  &&L_FusedCopyParam,
      &&L_FusedExpr,    &&L_FusedCallEnter,   &&L_FusedReturn,      &&L_FusedJump,
      &&L_FusedLongCall, &&L_FusedNativeStub, &&L_FusedPushStr, &&L_FusedFreeStr,
      &&L_StaticAddInt,
      &&L_StaticSubInt, &&L_StaticLoop,       &&L_StackIntAssign,   &&L_StaticIntOp,  &&L_StaticIntTest,
      &&L_StaticLoopDown, &&L_FusedPush,        &&L_MoveVar,          &&L_CallEnterCopy, &&L_LoopIntAssign,
      &&L_LoopExpr,       &&L_ExprEnd,         &&L_ExprInline,       &&L_StaticIntAssign, &&L_CallPushes,
      &&L_StackExtAssign, &&L_StaticExtTest, &&L_AssignFreeStr, &&L_CallEnterShare,
      &&L_ResultIntAssign, &&L_ResultExtAssign, &&L_CallPushWords, &&L_ExprReturn,
      &&L_ExprJumpReturn, &&L_JumpReturn, &&L_HeldBody, &&L_StackPushIntAssign, &&L_FreeStrReturn,
      &&L_PushesLongCall, &&L_PushLongCall, &&L_VarExtAssign, &&L_StackConv, &&L_ResultDblOp, &&L_VarDblAssign,
      &&L_VarDblMixed, &&L_StrTest, &&L_ResultAssign, &&L_ResultIfTest, &&L_ExprCall, &&L_ClosedReturn,
      &&L_StaticIntOpTest, &&L_VarIntAssign, &&L_ResultIntAssignKnown, &&L_ResultExtAssignKnown, &&L_ResultDblOpKnown,
      &&L_ResultAssignKnown, &&L_ResultIfTestKnown, &&L_ClosedNext};
  // Loud, then quiet (see kQuietRuns).
  static const void* const kInline[2 * xsCount] = {
      &&I_Push,    &&I_AddInt, &&I_SubInt, &&I_MulInt, &&I_Int, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other,  &&I_End,   &&I_Push2, &&I_Push3, &&I_CmpInt, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&I_IntCompound, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&I_Push,    &&I_AddIntQ, &&I_SubIntQ, &&I_MulIntQ, &&I_IntQ, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other,  &&I_End,   &&I_Push2, &&I_Push3, &&I_CmpIntQ, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&I_IntCompound, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other,
      &&L_Other,   &&L_Other,  &&L_Other, &&L_Other, &&L_Other, &&L_Other};
  static_assert(xsPush == 0 && xsMulInt == 3 && xsInt == 4 && xsEnd == 13 && xsPush3 == 15 && xsCmpInt == 16 &&
                xsIntCompound == 21 && xsCount == 37 && kQuietRuns == xsCount);
  static_assert(fkPushes == 8 && fkCopyParam == 9 && fkExpr == 10 && fkCallEnter == 11 && fkReturn == 12 &&
                fkJump == 13 && fkLongCall == 14 && fkNativeStub == 15 && fkPushStr == 16 && fkFreeStr == 17 &&
                fhStaticAddInt == 18 && fhStaticSubInt == 19 && fhStaticLoop == 20 &&
                fhStackIntAssign == 21 && fhStaticIntOp == 22 && fhStaticIntTest == 23 && fhStaticLoopDown == 24 &&
                fhPush == 25 && fhMoveVar == 26 && fhCallEnterCopy == 27 && fhLoopIntAssign == 28 &&
                fhLoopExpr == 29 && fhExprEnd == 30 && fhExprInline == 31 && fhStaticIntAssign == 32 &&
                fhCallPushes == 33 && fhStackExtAssign == 34 && fhStaticExtTest == 35 && fhAssignFreeStr == 36 &&
                fhCallEnterShare == 37 && fhResultIntAssign == 38 && fhResultExtAssign == 39 && fhCallPushWords == 40 &&
                fhExprReturn == 41 && fhExprJumpReturn == 42 && fhJumpReturn == 43 && fhHeldBody == 44 &&
                fhStackPushIntAssign == 45 && fhFreeStrReturn == 46 && fhPushesLongCall == 47 && fhPushLongCall == 48 &&
                fhVarExtAssign == 49 && fhStackConv == 50 && fhResultDblOp == 51 && fhVarDblAssign == 52 &&
                fhVarDblMixed == 53 && fhStrTest == 54 && fhResultAssign == 55 && fhResultIfTest == 56 && fhExprCall == 57 &&
                fhClosedReturn == 58 && fhStaticIntOpTest == 59 && fhVarIntAssign == 60 && fhCount == 61);
  static_assert(fkMove == 0 && fkIntBinary == 1 && fkExtBinary == 2 && fkIntTest == 3 && fkExtTest == 4 &&
                fkIntToExt == 5 && fkForHead == 6 && fkEndFor == 7 && fkCount == 18);

#define ZF_NEXT()                                                \
  do {                                                           \
    if (!inCode(pos)) Fail("Code position out of range");        \
    if (fz) {                                                    \
      if (const uint32_t f_ = fz[pos]) {                         \
        fop = fops + (f_ - 1);                                   \
        goto* kFused[fop->Handler];                                 \
      }                                                          \
    }                                                            \
    op = cs[pos++];                                              \
    goto* kHandlers[op];                                         \
  } while (0)

  // On at Pos, straight into the sequence Link (1 + its index) when there is one there.
#define ZF_CONTINUE(Pos, Link)                  \
  do {                                          \
    pos = (Pos);                                \
    if (const TFusedOp* l_ = (Link)) {          \
      fop = l_;                                 \
      goto* kFused[l_->Handler];                \
    }                                           \
    ZF_NEXT();                                  \
  } while (0)

  // A fused sequence whose checks fail runs as its plain instructions.
#define ZF_PLAIN()       \
  do {                   \
    op = cs[pos++];      \
    goto* kHandlers[op]; \
  } while (0)

  // The places of fused operands (see FusedOperandAt), from a view of the
  // registers made where they are used.
  const int64_t slim = std::min<int64_t>(ssize, kMaxRegionSize);
#define memAbove(A, Len, Write, Floor) MemAbove(regs, A, Len, Write, Floor)
#define operand(V, O, At, Len, Write, Floor, A) FusedOperandAt(V, O, At, Len, Write, Floor, A)

  // A static sequence's checks (see TFusedOp::Static): its places are
  // then base + offset by kind. The pushes are the last ones of the sequence, so
  // the floor below which a frame place may not lie is SP. Whether its
  // data places lie within the module's data area the translation settled
  // (TCodeTranslation::DataSize): where they do not, FrameHi fails.
  const int64_t frameEnd = slim;
#define ZF_STATIC_OK(F) (bp + (F).FrameLo >= sp && bp + (F).FrameHi <= frameEnd)
#define ZF_VIEW() const TFusedView<TRegion> view{regs, ss, slim, bp, dreg, creg, cs}
#define ZF_AT(O) (pbase[(O).Kind] + (O).Offset)
#define ZF_ADDR(O) (abase[(O).Kind] + static_cast<uint32_t>((O).Offset))

  ZF_NEXT();
#include "script/run_fused_handlers.inc"
#include "script/run_string_handlers.inc"
#include "script/run_ext_handlers.inc"
#include "script/run_call_handlers.inc"
#include "script/run_var_handlers.inc"
#include "script/run_conv_handlers.inc"
#include "script/run_int_handlers.inc"

L_Nop:
  ZF_NEXT();
L_PushAddr:
  push(address());
  ZF_NEXT();
L_PushVar:
  push(get32(address()));
  ZF_NEXT();
L_PushConst: {
  const uint32_t n = index();
  if (pos + n > csize) Fail("Code position out of range");
  push(MakeAddr(mods_[cur_].CodeRegion, pos));
  pos += n;
  ZF_NEXT();
}
// An absent argument, or the pass counter of a LOOP as it starts.
L_PushDefault:
  push(0);
  ZF_NEXT();
L_Pop: {
  const uint32_t n = index();
  if (sp + n > ssize) Fail("Stack Underflow");
  sp += n;
  ZF_NEXT();
}
L_Enter: {
  const uint32_t n = index();
  push(static_cast<uint32_t>(bp));
  bp = sp;
  ZF_FRAME();
  if (sp - n < 0) Fail("Stack Overflow");
  sp -= n;
  if (n) std::memset(ss + sp, 0, n);
  enterFor();
  ZF_NEXT();
}
L_Return:
L_ReturnRes:
  retN = index();
L_ReturnStep: {
  const uint32_t n = retN;
  knownBp_ = -1;
  step();
  uint32_t ret, mod;
  // The saved BP, return position and module with the arguments above
  // them all inside the stack: one check for the four that the plain
  // path makes (the first frame's RETURN, which ends the run, never is).
  if (bp + 12 + int64_t{n} <= ssize) [[likely]] {
    const int64_t at = bp;
    bp = Load<uint32_t>(ss + at);
    ret = Load<uint32_t>(ss + at + 4);
    mod = Load<uint32_t>(ss + at + 8);
    sp = at + 12 + n;
    ZF_FRAME();
    returnFor();
  } else {
    if (bp > ssize) Fail("Stack Underflow");
    sp = bp;
    bp = pop();
    ZF_FRAME();
    returnFor();
    if (op == opReturn && sp == ssize) goto L_Done;
    ret = pop(), mod = pop();
    if (sp + n > ssize) Fail("Stack Underflow");
    sp += n;
  }
  // The current module's own number needs no check.
  if (mod - 1 != cur_) {
    if (mod == 0 || mod > mods_.size()) Fail("Invalid module reference");
    SwitchTo(mod - 1);
    ZF_MODULE();
  }
  pos = ret;
  ZF_NEXT();
}
L_Call: {
  const uint32_t t = index();
  step();
  push(cur_ + 1);
  push(static_cast<uint32_t>(pos));
  pos = t;
  ZF_NEXT();
}
// A value parameter copied into its frame variable.
L_CopyParamData: {
  const uint32_t n = index(), from = address(), to = address();
  const uint8_t* p = mem(get32(from), n, false);
  std::memmove(mem(to, n, true), p, n);
  ZF_NEXT();
}
// A string temporary released after a call.
L_FreeStr: {
  const uint32_t a = address();
  const uint32_t h = get32(a);
  put32(a, 0);
  pool_->Release(h);
  ZF_NEXT();
}
// Calls of other modules: a library module's native stubs.
L_LongCall: {
  const uint32_t m = index(), t = index();
  step();
  TZCPUModule* mod = mods_[cur_].Module->UsedModule(static_cast<int>(m));
  if (!mod) throw EPrintwick(Format(Trans("Used module %d is not available"), {m}));
  if (op == opLongCall) {
    push(cur_ + 1);
    push(static_cast<uint32_t>(pos));
  }
  SwitchTo(UsedSlotOf(mod));
  ZF_MODULE();
  pos = t;
  ZF_NEXT();
}
L_Jump: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  step();
  pos = base + s;
  ZF_NEXT();
}
L_Assign:
L_LeftAssign:
L_RightAssign: {
  const uint32_t n = index();
  uint32_t src = pop(), dst = pop();
  if (op == opRightAssign) std::swap(src, dst);
  const uint8_t* p = mem(src, n, false);
  // A call's integer or extended result, most often: copied inline.
  CopyBytes(mem(dst, n, true), p, n);
  if (op != opAssign) push(dst);
  ZF_NEXT();
}
// String constants, string value parameters, string assignments and
// concatenations, which scripts that build text run in their loops: here
// rather than through Execute, whose way out of the loop and back costs
// more than the instruction's own work.
L_PushStr: {
  const uint32_t x = op == opPushMethodStr ? pop() : 0;
  const uint32_t n = index(), a = address();
  if (pos + n > csize) Fail("Code position out of range");
  const char* text = reinterpret_cast<const char*>(cs + pos);
  uint32_t slot = get32(a);
  pool_->Set(slot, text, strnlen(text, n));
  put32(a, slot);
  pos += n;
  push(a);
  if (op == opPushMethodStr) push(x);
  ZF_NEXT();
}
L_CopyParamStr: {
  const uint32_t from = address(), to = address();
  const uint32_t def = op == opCopyParamStrDef ? index() : 0;
  const uint32_t src = get32(from);
  uint32_t slot = get32(to);
  if (src == 0 && op == opCopyParamStrDef) {
    if (def >= csize) Fail("Code position out of range");
    const char* text = reinterpret_cast<const char*>(cs + def);
    pool_->Set(slot, std::string(text, strnlen(text, static_cast<size_t>(csize - def))));
  } else {
    pool_->Assign(slot, get32(src));
  }
  put32(to, slot);
  ZF_NEXT();
}
L_AssignStr: {
  uint32_t src = pop(), dst = pop();
  if (op == opRightAssignStr) std::swap(src, dst);
  uint32_t slot = get32(dst);
  pool_->Assign(slot, get32(src));
  put32(dst, slot);
  if (op != opAssignStr) push(dst);
  ZF_NEXT();
}
L_AddStr: {
  const uint32_t r = pop(), l = pop(), a = address();
  push(a);
  TStringPool& pool = *pool_;
  const std::string& left = pool.Get(get32(l));
  const std::string& right = pool.Get(get32(r));
  uint32_t slot = get32(a);
  if (slot == get32(l)) {
    pool.Append(slot, left, right);
  } else {
    std::string s;
    if (left.size() + right.size() > pool.MaxLength) TStringPool::TooLong();
    s.reserve(left.size() + right.size());
    s += left;
    s += right;
    pool.Set(slot, std::move(s));
  }
  put32(a, slot);
  ZF_NEXT();
}
L_ForTo:
L_ForDownTo: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  step();
  const uint32_t v = pop(), l = pop();
  const auto limit = static_cast<int32_t>(get32(l));
  const bool up = op == opBeginForTo;
  if (reentry) {
    reentry = false;
    const auto cur = static_cast<int32_t>(get32(v));
    if (up ? cur < limit : cur > limit)
      put32(v, static_cast<uint32_t>(up ? cur + 1 : cur - 1));
    else
      pos = base + s;
  } else {
    const auto start = static_cast<int32_t>(get32(pop()));
    put32(v, static_cast<uint32_t>(start));
    if (up ? start > limit : start < limit) pos = base + s;
  }
  ZF_NEXT();
}
L_EndFor: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  reentry = true;
  step();
  pos = base + s;
  ZF_NEXT();
}
// LOOP n TIMES: the count's address over the pass counter, which goes up
// by one while the count allows another pass.
L_LoopTest: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  step();
  const uint32_t countAddr = pop();
  const auto k = static_cast<int32_t>(pop());
  const auto count = static_cast<int32_t>(get32(countAddr));
  if (int64_t{count} < int64_t{k} + 1)
    pos = base + s;
  else
    push(static_cast<uint32_t>(k + 1));
  ZF_NEXT();
}
L_IfTest: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  if (*mem(pop(), 1, false) == 0) {
    step();
    pos = base + s;
  }
  ZF_NEXT();
}

#define ZF_INT_BINARY(Label, Expr)                        \
  Label : {                                               \
    const uint32_t r = pop(), l = pop(), a = address();   \
    push(a);                                              \
    const uint32_t x = get32(l), y = get32(r);            \
    put32(a, Expr);                                       \
    ZF_NEXT();                                            \
  }
  ZF_INT_BINARY(L_AddInt, x + y)
  ZF_INT_BINARY(L_SubInt, x - y)
  ZF_INT_BINARY(L_MulInt, x * y)
  ZF_INT_BINARY(L_OrInt, x | y)
  ZF_INT_BINARY(L_XorInt, x ^ y)
  ZF_INT_BINARY(L_AndInt, x & y)
  ZF_INT_BINARY(L_ShlInt, x << (y & 31))
  ZF_INT_BINARY(L_ShrInt, x >> (y & 31))
#undef ZF_INT_BINARY

// The right operand is read first, as it always was: a comparison of two
// bad addresses names the right one.
#define ZF_INT_COMPARE(Label, Rel)                                             \
  Label : {                                                                    \
    const uint32_t r = pop(), l = pop(), a = address();                        \
    const auto y = static_cast<int32_t>(get32(r)), x = static_cast<int32_t>(get32(l)); \
    push(a);                                                                   \
    *mem(a, 1, true) = (x Rel y) ? 1 : 0;                                      \
    ZF_NEXT();                                                                 \
  }
  ZF_INT_COMPARE(L_EqInt, ==)
  ZF_INT_COMPARE(L_NeInt, !=)
  ZF_INT_COMPARE(L_LtInt, <)
  ZF_INT_COMPARE(L_GtInt, >)
  ZF_INT_COMPARE(L_LeInt, <=)
  ZF_INT_COMPARE(L_GeInt, >=)
#undef ZF_INT_COMPARE

  // Native calls and the staging of their arguments: what scripts that
  // call the components' methods run most.
L_LoadVar:
  stage(get32(address()));
  ZF_NEXT();
L_LoadData: {
  const uint32_t a = address(), n = index();
  const uint8_t* p = mem(get32(a), n, false);
  if (n == 4) {
    // A 4-byte value (an integer, a string's or object's handle): one slot.
    stage(Load<uint32_t>(p));
    ZF_NEXT();
  }
  // One check for the whole value; mem above bounds n by its region.
  if (staged + int64_t{n / 4} + (n % 4 ? 1 : 0) > kStageDwords) Fail("Too many native arguments");
  if (n % 4) {
    uint32_t tail = 0;
    std::memcpy(&tail, p + n - n % 4, n % 4);
    stage_[staged++] = tail;
  }
  for (uint32_t i = n / 4; i-- > 0;) stage_[staged++] = Load<uint32_t>(p + 4 * i);
  places.Staged = 1;
  ZF_NEXT();
}
  {
    uint8_t kind;
    bool hasResult;
    uint32_t dest;
  L_CallFunc:
    kind = byte();
    hasResult = kind < 14;
    {
      const uint32_t a = address();
      dest = hasResult ? get32(a) : 0;
    }
    goto L_Native;
  L_CallProc:
    kind = 0;
    hasResult = false;
    dest = 0;
  L_Native:
    const int64_t slotPos = pos;
    if (slotPos + 4 > csize) Fail("Code position out of range");
    const uint32_t slot = Load<uint32_t>(cs + slotPos);
    pos += 4;
    static const TNativeTable* const natives = &TNativeTable::Instance();
    const TZefaNativeAdapter fn = slot ? natives->At(slot - 1) : nullptr;
    if (!fn) NativeMissing(slotPos);
    step();
    ZF_SAVE();
    const int count = staged;
    staged = 0;
    places.Staged = 0;
    CallNative(fn, kind, hasResult, dest, count);
    ZF_NEXT();
  }

L_Terminate:
  goto L_Done;

// The rarer instructions stay in their module (calls of other modules run
// in the loop): only the registers come back, and the module's view when
// one did move.
L_Other: {
  const uint32_t was = cur_;
  ZF_SAVE();
  Execute(op);
  if (cur_ != was) ZF_MODULE();
  pos = pos_, sp = sp_, bp = bp_, reentry = reentry_;
  ZF_FRAME();
  if (steps_ != check - left) {
    check = NextCheckAt(maxSteps, steps_);
    left = check - steps_;
  }
  ZF_NEXT();
}

L_Done:
  ZF_SAVE();
  stop_ = true;
#undef inCode
#undef byte
#undef index
#undef mem
#undef get32
#undef put32
#undef address
#undef push
#undef pop
#undef step
#undef stage
#undef enterFor
#undef returnFor
#undef memAbove
#undef operand
#undef ZF_NEXT
#undef ZF_AT
#undef ZF_ADDR
#undef ZF_VIEW
#undef ZF_STATIC_OK
#undef ZF_FRAME
#undef ZF_CONTINUE
#undef ZF_PLAIN
#undef ZF_MODULE
#undef ZF_SAVE
#undef ZF_LOAD
}

}  // namespace zefa
