// What the interpreter makes of a module's code once, before running it:
// the compiler's common instruction sequences (an operation on two pushed
// addresses with its assignment, a comparison with its IF test, a copy, a
// FOR loop's head), each found at the position of its first instruction,
// with its operands decoded and the checks whose outcome the code alone
// decides already made. The loop runs such a sequence as one step when
// every check that depends on the run (stack room, frame, data area) holds,
// and its plain instructions otherwise, so that a sequence ends as the
// plain instructions would: same memory, same stack, same error.
//
// Fusing is correct at any position, inside another sequence or another
// instruction too: a sequence is straight-line code, and a jump into its
// middle finds that position's own entry or none.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zefa {

// Where the address that a push of a sequence pushes comes from.
struct TFusedOperand {
  enum TKind : uint8_t {
    Frame,  // BP + Offset
    Stack,  // SP + Offset, SP as it is when the push runs
    Data,   // the current module's data area at Offset
    Code,   // the inline constant at code offset Offset (PUSHCONST)
    Var,    // the address held in the 4 bytes at Frame/Stack/Data Slot (PUSHVAR)
    // In an fkExpr run's steps: the place of the run's first to fourth
    // PUSHVAR, found as the push runs (RunVar + its number).
    RunVar,
    // A leave step's sequence at its position (the index Offset in Ops,
    // -1 for none), whose address its bound bytes entry holds likewise.
    Seq = 0xFE,
    // A control step's way on (TControlStep): the step Offset bytes away,
    // whose address its bound bytes entry holds from PrepareBinding on.
    Link = 0xFF,
  };
  TKind Kind = Frame;
  TKind Slot = Frame;
  int32_t Offset = 0;
};

// The VAR places an fkExpr run takes, and the kinds of place a run finds
// by kind (frame, stack, data, code, -, its VAR places).
constexpr int kRunVarPlaces = 4;
constexpr int kPlaceKinds = TFusedOperand::RunVar + kRunVarPlaces;

// In the operations below an operand that the sequence does not push is
// the address a push before it left on the stack (D under L under R).
enum TFusedKind : uint8_t {
  fkMove,         // PUSH D; PUSH S; ASSIGN n
  fkIntBinary,    // [[[PUSH D;] PUSH L;] PUSH R;] <integer operation> T [; ASSIGN 4]
  fkExtBinary,    // [[[PUSH D;] PUSH L;] PUSH R;] <extended operation> T [; ASSIGN 10]
  fkIntTest,      // [[PUSH L;] PUSH R;] <integer comparison> T; IFTEST s
  fkExtTest,      // [[PUSH L;] PUSH R;] <extended comparison> T; IFTEST s
  fkIntToExt,     // [[PUSH D;] PUSH L;] INT2EXT T [; ASSIGN 10], or DBL2EXT/EXT2DBL T [; ASSIGN n] (fhStackConv)
  fkForHead,      // PUSH L (the limit); PUSH R (the variable); BEGINFORTO/BEGINFORDOWNTO s
  fkEndFor,       // ENDFOR s whose target is a FOR head: straight on into it
  fkPushes,       // two to four pushes of frame, data and code places (D, L, R, T in turn), or one before a sequence
  fkCopyParam,    // COPYPARAMDATA n from L (the slot of the value's address) to D; COPYPARAMSTR (Op) shares a string
  fkExpr,         // a run of pushes, operations, comparisons, conversions, ASSIGNs and compound assignments on
                  // frame, data and code places (TExprStep), ended by an IFTEST, a LOOPTEST or a JUMP (Op) or by none
  fkCallEnter,    // CALL t where t holds ENTER n: the call and its callee's frame (Size n)
  fkReturn,       // RETURN n or RETURNRES n (Size n)
  fkJump,         // JUMP s: straight on into the sequence at its target
  fkLongCall,     // LONGCALL m, t: into a native stub of module m at t, run as one step (TNativeStub)
  fkNativeStub,   // ENTER n; LOADDATA/LOADVAR of frame slots; CALLEXTERNALFUNC/PROC; RETURN(RES) m
  fkPushStr,      // PUSHSTR n, T, x: T made the text at x (Target), or emptied for an empty text
  fkFreeStr,      // FREESTR T: a string temporary released after a call
  fkCount
};

// The handler that runs a sequence: its kind's, or one made for a common
// static case (TFusedOp::Static).
enum TFusedHandler : uint8_t {
  fhStaticAddInt = fkCount,  // fkIntBinary, static, ADDINT with its ASSIGN
  fhStaticSubInt,            // fkIntBinary, static, SUBINT with its ASSIGN
  fhStaticLoop,              // fkEndFor whose FOR head is static (BEGINFORTO)
  fhStackIntAssign,          // fkIntBinary, ADDINT or SUBINT with its ASSIGN, pushing nothing, T a frame place
  fhStaticIntOp,             // fkIntBinary, static, without an ASSIGN
  fhStaticIntTest,           // fkIntTest, static
  fhStaticLoopDown,          // fhStaticLoop of a BEGINFORDOWNTO head
  fhPush,                    // fkPushes of one push, a sequence after it
  fhMoveVar,                 // fkMove to a VAR whose slot is a frame or data place, from such a place or a constant
  fhCallEnterCopy,           // fkCallEnter whose callee starts with static fkCopyParams within its frame
  fhLoopIntAssign,           // fhStaticLoop or fhStaticLoopDown whose loop body is one fhStaticAddInt or
                             // fhStaticSubInt that goes straight on into this ENDFOR
  fhLoopExpr,                // fhStaticLoop or fhStaticLoopDown whose loop body is one fkExpr leaving SP as it
                             // found it, which goes straight on into this ENDFOR
  fhExprEnd,                 // fkExpr ended by an IFTEST, a LOOPTEST or a JUMP
  fhExprInline,              // fkExpr of static places whose steps are integer ones (InlineSteps), at most
                             // kMaxInlineSteps: the loop runs them itself, with no call into the step runner
  fhStaticIntAssign,         // fkIntBinary, static, with its ASSIGN: the operations fhStaticAddInt and
                             // fhStaticSubInt leave
  fhCallPushes,              // fkPushes of a call's arguments straight before an fkCallEnter, or an
                             // fhCallEnterCopy whose copies all read their values' addresses from these
                             // pushes, with the fhStaticIntOps among them (TCallPart)
  fhStackExtAssign,          // fkExtBinary with its ASSIGN, pushing nothing, T a frame place
  fhStaticExtTest,           // fkExtTest, static
  fhAssignFreeStr,           // fkFreeStr made at an ASSIGNSTR (Op) that the FREESTR T of its source follows:
                             // the string moves from T into the destination
  fhCallEnterShare,          // fhCallEnterCopy with a string value parameter's copy (COPYPARAMSTR) among its copies
  fhResultIntAssign,         // fhStackIntAssign straight after a call whose slots hold its three addresses: those
                             // places (L, R, D) known, as the call's pushes leave them (see KnowResultPlaces)
  fhResultExtAssign,         // fhStackExtAssign so
  fhCallPushWords,           // fhCallPushes with kMinCachedPushes pushes of places or more: their address words
                             // copied as a run with the same bases wrote them last (see TFusedOp::Bind)
  fhExprReturn,              // fkExpr ended by none, linking no other run (not Chains), that goes straight on into
                             // the RETURN(RES) at its Next: a function's body of one statement's run, say; the
                             // run and the RETURN as one sequence
  fhExprJumpReturn,          // fhExprEnd ended by a JUMP to a RETURN(RES), not Chains: the run, the JUMP and the
                             // RETURN as one sequence (an arm of an IF that ends its function)
  fhJumpReturn,              // fkJump to a RETURN(RES): both as one sequence
  fhHeldBody,                // fkExpr that Chains, the body of a static FOR loop whose passes the held-value
                             // passes make (MarkHeldBodies): offered to them first, then as fkExpr
  fhStackPushIntAssign,      // fkIntBinary ADDINT, SUBINT or MULINT with its ASSIGN 4, pushing only R, a static
                             // place, L and D on the stack (a function's result in a sum), T a frame place
  fhFreeStrReturn,           // fkFreeStr straight into a RETURN(RES): both as one sequence (a function with a
                             // string parameter or variable ending)
  fhPushesLongCall,          // fkPushes of two to four pushes straight before an fkLongCall (a native's result's
                             // place and arguments): the pushes, then the call's step entered directly
  fhPushLongCall,            // fhPush straight before an fkLongCall: the push, then the call's step entered directly
  fhVarExtAssign,            // fkExtBinary with its ASSIGN 10, pushing D (a VAR whose slot is a frame or data
                             // place), L and R, each a frame, data or code place, as T (MarkVarAssigns)
  fhStackConv,               // fkIntToExt of a DBL2EXT or EXT2DBL (Op) pushing nothing: its operand's address on
                             // the stack (a called function's result), with its ASSIGN if one follows
  fhResultDblOp,             // fhStackConv widening a DOUBLE function's result straight after its call, with the
                             // extended operation that takes it and the narrowing with its ASSIGN 8 after that,
                             // the places known (TDoubleResult, KnowDoubleResult)
  fhVarDblAssign,            // fkExpr or fhExprReturn, not Chains, ended by none: PUSHVAR D; PUSH L; [DBL2EXT T1;]
                             // PUSH R; [DBL2EXT T2;] OP T3; EXT2DBL T4; ASSIGN 8 (a DOUBLE function's result or VAR
                             // parameter made of two DOUBLE places or extended ones), as one step
                             // (MarkVarDoubleAssigns), both operands widened
  fhVarDblMixed,             // fhVarDblAssign with an operand taken as it is (an extended place or constant)
  fhStrTest,                 // a string's comparison with a constant and its FREESTR, with the IFTEST that tests
                             // its result or none, made at its first push or at its PUSHSTR (MarkStringTests)
  fhResultAssign,            // fkMove made at the ASSIGN n straight after a call (Return its position), whose
                             // slots hold the result's place R and the place assigned, D (a frame or data place,
                             // or Var for one checked by its address): those known (KnowResultStep)
  fhResultIfTest,            // fhResultAssign made at an IFTEST testing the result's place R
  fhExprCall,                // fkExpr, not Chains, leading into the fhCallPushes of no pushes that TranslateRunCalls
                             // made: its checks cover that sequence's too (JoinRunCalls), the run goes straight on
                             // into the call and its copies
  fhClosedReturn,            // fkReturn that a closed callee reaches (ClosedCallees): the frame of a closed call
                             // looked for first (see TClosedCall)
  fhStaticIntOpTest,         // fhStaticIntOp straight into the fkIntTest comparing its result (MarkIntStepJoins)
  fhVarIntAssign,            // fhVarExtAssign's integer twin: ASSIGN 4 (MarkIntStepJoins)
  fhCount
};

// The result steps entered from a closed call's RETURN with their slots
// known (TClosedCall::Go), at kKnownResults on in the loop's table.
inline constexpr uint8_t kKnownResultHandlers[] = {fhResultIntAssign, fhResultExtAssign, fhResultDblOp,
                                                   fhResultAssign, fhResultIfTest};
constexpr int kKnownResults = fhCount;
// Where a closed call's RETURN goes on with no sequence at its return
// position (TClosedCall::Go): the loop's next instruction.
constexpr int kClosedNext = kKnownResults + sizeof kKnownResultHandlers;

// Room for the steps of an fkExpr run, which RunExprLoop keeps on its stack.
constexpr int kMaxLoopExprSteps = 48;
// The most steps of an fhExprInline run: the loop saves a short run the
// call into the step runner, but runs each step with more work than the
// step runner does, so a longer run is better off there.
constexpr int kMaxInlineSteps = 6;

// One instruction of an fkExpr run, its operands found by following the
// run's pushes at translation.
// esLogic is a boolean OR, XOR or AND of two one-byte operands; esUnary a
// NOT or a negation of one operand (its result's address in the operand's
// slot, as a conversion's); esStrCmp a comparison of two strings by their
// handles. The kinds from esLogic on run by LogicStep (runner_internal.h).
enum TExprStepKind : uint8_t {
  esPush, esInt, esExt, esIntToExt, esAssign, esCmp, esCur, esConv, esCompound, esLogic, esUnary, esStrCmp
};
// How the loop runs a step: its kind, with the common operations and sizes
// each a case of their own; a run's steps are followed by one xsEnd.
enum TExprStepRun : uint8_t {
  xsPush, xsAddInt, xsSubInt, xsMulInt, xsInt, xsAddExt, xsSubExt, xsMulExt, xsDivExt, xsIntToExt,
  xsAssign4, xsAssign10, xsAssign, xsEnd,
  xsPush2, xsPush3,  // a push with the one or two pushes after it (run from the first only)
  xsCmpInt, xsCmp,                           // comparisons: of integers; of booleans, chars, extended, currency
  xsCur,                                     // currency sum, difference, product, quotient
  xsIntToCur, xsCurToExt,                    // conversions
  xsIntCompound, xsExtCompound, xsCurCompound,  // compound assignments (T op= L)
  xsPushVar,                                 // a PUSHVAR, its place checked for what the run does with it
  xsPushZero,                                // a PUSHDEFAULT: the value 0, which no step of the run takes
  xsExtToCur,                                // a conversion
  // An integer operation with the ASSIGN 4 of its result after it, D the
  // ASSIGN's place: its sum, difference, product, or other operation.
  xsAddIntSet, xsSubIntSet, xsMulIntSet, xsIntSet,
  // An extended comparison; an extended sum, difference, product or
  // quotient with the ASSIGN 10 of its result after it (D its place); an
  // extended operation (Op) that makes the extended operation of the step
  // after it too, which takes its result as an operand, on the x87.
  xsCmpExt, xsAddExtSet, xsSubExtSet, xsMulExtSet, xsDivExtSet, xsExtThen,
  xsCount
};
// A step whose address slot below the stack top a later step of its run
// always writes again runs as its kind + xsCount, which leaves that store
// out (see TExprStep::Record); the kinds that write no slot run the same
// either way.
constexpr int kQuietRuns = xsCount;
// A chain step's operand taken from the register, as the step before's
// result, rather than from its place: the first (L, or a compound
// assignment's T) or the second (R, or a compound assignment's L); and
// whether the step copies its result to D (an operation with its ASSIGN).
// A conversion to an extended (of an integer, a currency or a double)
// whose result the next operation takes begins a chain (kChainHead), and a
// conversion of an extended to a double ends one, taking its operand from
// the register where kChainLQ tells.
enum TChainFlags : uint8_t { kChainLQ = 1, kChainRQ = 2, kChainSet = 4, kChainHead = 8, kChainThen = 0x10, kChainOp = 0x20 };
// An extended operation's step of a chain is a case of its own in the chain
// by its operation and where its operands come from (kChainOp, then the
// operation less opAddExt in the two bits kChainOpAt up, with kChainLQ and
// kChainRQ), and tells with kChainThen whether the chain goes on after it.
constexpr int kChainOpAt = 6;
constexpr uint8_t ChainForm(int Op, uint8_t From) {
  return static_cast<uint8_t>(kChainOp | (Op << kChainOpAt) | From);
}
constexpr uint8_t kChainFormMask = static_cast<uint8_t>(kChainOp | (3 << kChainOpAt) | kChainLQ | kChainRQ);
inline uint8_t LoudRun(uint8_t Run) { return Run >= xsCount ? static_cast<uint8_t>(Run - xsCount) : Run; }
struct TExprStep {
  TExprStepKind Kind = esPush;
  TExprStepRun Run = xsEnd;
  uint8_t Op = 0;        // its opcode
  // A PUSHVAR: the kind (RunVar + its number) by which the steps after it
  // name the place it pushes, and whether they write it; its Size is the
  // most bytes they read or write there (0 for none: nothing checked).
  uint8_t Place = 0;
  bool Write = false;
  // A step of an x87 chain (see xsExtThen): where its operands come from
  // and what it keeps (TChainFlags).
  uint8_t Chain = 0;
  // Where this step stands in its run's record, counted from the record's
  // first step (see Record).
  uint16_t RecordAt = 0;
  uint32_t At = 0;       // its code position
  int32_t Sp = 0;        // SP before it, less the SP the run started at
  // A push pushes T; an operation or comparison reads L (and R) and writes
  // T; a conversion reads L; ASSIGN copies Size bytes from L to T; a
  // compound assignment updates T by L. A comparison's Size is its
  // relation (TRelation). A PUSHVAR's T is its slot (a Var operand). An
  // operation with its ASSIGN (xsAddIntSet to xsIntSet, xsAddExtSet to
  // xsDivExtSet) copies T to D.
  TFusedOperand L, R, T, D;
  uint32_t Size = 0;
  // The distance from this step to its own entry in its run's record: the
  // run's steps as the code has them, after the run's xsEnd. The steps that
  // run leave out the pushes whose slot a later step writes again, and
  // the stores of such slots (quiet runs); a run that stops early writes
  // the slots of the record's steps before the one it stopped at
  // (ReplaySlots), so that the stack is exactly as the plain instructions
  // leave it there. The last write of each slot is always made.
  int32_t Record = 0;
  // Where the step runner runs it: its case for Run (ExprStepCases).
  const void* Handler = nullptr;
};
static_assert(sizeof(TExprStep) == 64);
// A step's own entry in its run's record, and that record's first step.
inline const TExprStep* RecordOf(const TExprStep* E) { return E + E->Record; }
inline const TExprStep* RecordStart(const TExprStep* E) { return E + E->Record - E->RecordAt; }
// The address slot below a run's start that the step E writes, off the
// run's start (as its plain instruction leaves it); false for none.
inline bool StepSlot(const TExprStep& E, int32_t& At) {
  switch (E.Kind) {
    case esPush: At = E.Sp - 4; return true;
    case esInt:
    case esExt:
    case esCmp:
    case esCur:
    case esLogic:
    case esStrCmp: At = E.Sp + 4; return true;
    case esIntToExt:
    case esConv:
    case esUnary: At = E.Sp; return true;
    default: return false;
  }
}

// The step runner's case for each TExprStepRun, then for each quiet run
// (from kQuietRuns), then those of an xsInt or xsIntSet step's DIV and MOD
// (DivModCase), then (from kCaseControl) the control steps of runs that go
// on into one another (TControlStep).
constexpr int kCaseDivMod = 2 * xsCount;
inline int DivModCase(uint8_t Run, bool Mod) {
  return kCaseDivMod + (Mod ? 1 : 0) + (Run >= kQuietRuns ? 2 : 0) + (LoudRun(Run) == xsIntSet ? 4 : 0);
}
// The end of each run (its xsEnd step) is a control step by what ends it,
// and the places a run's end leads to that are no run have steps of their
// own (LinkRuns): a JUMP, an ENDFOR with the re-entry of its static FOR
// head, or any other place, where the step runner leaves the runs. A
// control step that leads on names its next step by an operand of kind
// Link (the distance in its Offset, the step's address in its bound bytes
// entry): an end step in L (where the run goes on after its end) and R
// (where its IFTEST, LOOPTEST or JUMP jumps), At the position of its
// IFTEST, LOOPTEST or JUMP, Sp the run's SP there and T the place tested
// or counted by; a JUMP's step in L; an ENDFOR's in T (the next pass) and
// D (the loop done), At the ENDFOR, L and R the head's limit and
// variable; the step that leaves, At where the loop goes on
// (kLeaveOutOfCode for a position outside the code).
// The ends of a run that the loop also enters outside the step runner's
// region mode (see RunExprSteps) look at the mode first; those of a run
// that Chains need not (the Go ends). An integer comparison that ends a
// run that Chains, whose result its IFTEST tests, makes the test itself:
// its step runs as csIfEq + its relation, with the end step after it.
enum TControlStep : uint8_t {
  csNext, csIf, csLoopTest, csJump,          // run ends: none, IFTEST, LOOPTEST, JUMP
  csNextGo, csIfGo, csLoopTestGo, csJumpGo,  // the same, in region mode only
  csJumpNode, csPassUp, csPassDown, csLeave,
  csIfEq, csIfNe, csIfLt, csIfGt, csIfLe, csIfGe,
  // A run's end that goes on into an ENDFOR with its static head's
  // re-entry (csNextGo, then csPassUp or csPassDown), made as one step:
  // the end step then has the pass step's operands (L, R, T, D), with
  // its own At and Sp.
  csNextPassUp, csNextPassDown,
  csCount
};
constexpr int kCaseControl = kCaseDivMod + 8;
constexpr uint32_t kLeaveOutOfCode = UINT32_MAX;
const void* const* ExprStepCases();
// The pass that a kCaseHeldPass step makes (a TControlStep), or -1 for a
// step of another case (Cases: ExprStepCases).
int HeldPassControl(const TExprStep* E, const void* const* Cases);

// After the control steps (at kCaseCurrency), the currency steps' own
// cases, each of one operation: the sum, difference, product and quotient
// (loud, then quiet), the same with the ASSIGN 8 of their result (Size 8,
// D its place: see JoinCurrencyStore), then a comparison (loud, quiet), an
// ASSIGN 8, a conversion of an integer and of an extended into a currency
// with their ASSIGN 8 (loud, quiet each), and the four compound
// assignments. CurrencyCase gives a step's case among them, or -1 for the
// case of its Run.
constexpr int kCaseCurrency = kCaseControl + csCount;
constexpr int kCurrencyCases = 27;
// After them (at kCaseExtIf), an extended comparison that ends a run that
// Chains, whose result its IFTEST tests, made with the test, by relation
// (as csIfEq to csIfGe for integers).
constexpr int kCaseExtIf = kCaseCurrency + kCurrencyCases;
// After those (at kCaseJoined), the cases of a push (an xsPush step) or
// two pushes in a row (an xsPush2 step) with the step after them, run
// from the pushes' step as one: the pushes' stores, then the case of that
// step straight on, with no dispatch between. The cases of the steps that
// a push may go on into so (kJoinOne), and two pushes (kJoinTwo): the
// step after the pushes as the compiler's statements and tests have
// them. A push's joined case is kCaseJoined + its step's index in
// kJoinOne, two pushes' kCaseJoinedTwo + its index in kJoinTwo
// (JoinPushes).
inline constexpr int16_t kJoinOne[] = {
    xsAddInt, xsSubInt, xsMulInt, xsAddIntSet, xsSubIntSet,
    kQuietRuns + xsMulInt, kQuietRuns + xsAddIntSet, kQuietRuns + xsSubIntSet,
    kCaseDivMod + 0, kCaseDivMod + 1, kCaseDivMod + 2, kCaseDivMod + 3, kCaseDivMod + 6, kCaseDivMod + 7,
    xsCmpInt, kCaseControl + csIfGo, kCaseControl + csLoopTestGo,
    kCaseControl + csIfEq, kCaseControl + csIfNe, kCaseControl + csIfLt,
    kCaseControl + csIfGt, kCaseControl + csIfLe, kCaseControl + csIfGe};
inline constexpr int16_t kJoinTwo[] = {xsMulInt,        xsAddIntSet,     xsSubIntSet,     xsMulIntSet,
                                       xsAssign4,       kCaseDivMod + 0, kCaseDivMod + 4, kCaseDivMod + 5};
constexpr int kJoinOneCount = static_cast<int>(sizeof(kJoinOne) / sizeof(kJoinOne[0]));
constexpr int kJoinTwoCount = static_cast<int>(sizeof(kJoinTwo) / sizeof(kJoinTwo[0]));
constexpr int kCaseJoined = kCaseExtIf + 6;
constexpr int kCaseJoinedTwo = kCaseJoined + kJoinOneCount;
// After them (at kCaseLogicIf), an ORBOL, XORBOL or ANDBOL that ends a
// run that Chains, whose result its IFTEST tests, made with the test; then
// (at kCaseStrCmp) a string comparison (esStrCmp), loud and quiet; then
// (at kCaseLogic) the cases of the boolean and unary steps (esLogic,
// esUnary): one per opcode from ORBOL to ANDBOL and from NOTBOL to NEGCUR
// (kLogicOps of them), loud then quiet. The Run of each of these kinds is
// xsCmp. LogicCase gives a step's case, or -1 for a step of another kind.
constexpr int kLogicOps = 8;
constexpr int kCaseLogicIf = kCaseJoinedTwo + kJoinTwoCount;
constexpr int kCaseStrCmp = kCaseLogicIf + 3;
constexpr int kCaseLogic = kCaseStrCmp + 2;
// After them (at kCaseNativeCall), a LONGCALL into a native stub with the
// ASSIGN of its result that a run's end leads into, made by the runner as
// the step runner goes from that run to the one after the ASSIGN (At the
// LONGCALL, Sp the SP after the ASSIGN off the SP at the LONGCALL, L the
// way on; TZCPURunner::CallNativeInRuns).
constexpr int kCaseNativeCall = kCaseLogic + 2 * kLogicOps;
// After it (at kCaseHeldPass + k, k the pass's TControlStep less
// csPassUp: csPassUp, csPassDown, then csNextPassUp - 2 and csNextPassDown
// - 2), an ENDFOR's pass into a FOR body whose passes the held-value
// runner makes (MarkHeldBodies): where more than its Size steps are left
// to the loop's next check, the step runner leaves at the ENDFOR, so that
// the loop enters that runner, else it makes the pass as the other.
constexpr int kCaseHeldPass = kCaseNativeCall + 1;
constexpr int kHeldPassCases = 4;
// After them (at kCaseDouble), a DOUBLE statement or test made from its
// widening step (MarkDoubleSteps): a double widened, the pushes after it
// and the extended operation that takes it, with the narrowing of the
// result to a double (and its ASSIGN 8) after that, by the operation and
// the side that takes the widened value (kCaseDouble + 2 * operation +
// side - 1, the side kChainLQ or kChainRQ); then a double widened,
// the pushes after it and the extended comparison that takes it, made
// with its IFTEST (kCaseDoubleIf + 6 * (side - 1) + its relation); then a
// double widened for such a comparison's other operand, the pushes after
// it and that test (kCaseDoubleIfPair + 6 * (side - 1) + its relation, the
// side where the second widening goes).
constexpr int kCaseDouble = kCaseHeldPass + kHeldPassCases;
constexpr int kCaseDoubleIf = kCaseDouble + 8;
constexpr int kCaseDoubleIfPair = kCaseDoubleIf + 12;
// After them (at kCaseHeldJump + k), a way into the head of a LOOP n TIMES
// body whose passes the held-value runner makes (MarkHeldLoops): a JUMP
// step (k 0), a run's end by a JUMP (k 1) or going on (k 2), or a run's
// end by the head's LOOPTEST (k 3: a run that goes on through the head,
// its D the head's first step). Where more than its Size steps are left
// to the loop's next check, the step runner enters that runner there (at
// the head, or after the LOOPTEST where it goes into the body), else it
// goes on as the other.
constexpr int kCaseHeldJump = kCaseDoubleIfPair + 12;
constexpr int kHeldJumpCases = 4;
// After them (at kCaseForEnter + k), the first entry into a static FOR
// head that a run's end goes on into (LinkRuns): At the head, Sp 0, L and
// R the head's limit and variable, T the body's first step and D the step
// after the loop; the head pops the start value's address where the run
// left it (k 0 for TO, 1 for DOWNTO). Where the held-value runner makes
// the body's passes (MarkHeldBodies: k 2 and 3), the step runner enters
// that runner after the head where more than Size steps are left to the
// loop's next check.
constexpr int kCaseForEnter = kCaseHeldJump + kHeldJumpCases;
constexpr int kForEnterCases = 4;
constexpr int kStepCases = kCaseForEnter + kForEnterCases;
int LogicCase(const TExprStep& E);
// The kind of step (esLogic, esUnary, esStrCmp) of an ORBOL to ANDBOL, a
// NOTBOL to NEGCUR or a string comparison, with Len the bytes it reads of
// each operand; esPush for any other opcode.
TExprStepKind LogicKind(uint8_t Op, uint32_t& Len);
int CurrencyCase(const TExprStep& E);
// Whether the ASSIGN 8 Next copies the result of E, a currency operation
// or a conversion into a currency, straight after it: then E takes it,
// with Next's place as its D and Size 8, and runs as one step.
bool JoinCurrencyStore(TExprStep& E, const TExprStep& Next);

// One argument a native stub stages: the dword in the frame slot at Offset
// (LOADVAR), or the Len bytes at the address that slot holds (LOADDATA).
struct TNativeArg {
  int32_t Offset = 0;
  uint32_t Len = 0;
  bool Direct = false;
};

// A native stub: its arguments in the order they are staged (in the
// translation's Args), the result kind of CALLEXTERNALFUNC (HasDest of its
// op, D its frame slot) or 0 (a procedure), the code position of the
// native's 4-byte slot, the RETURN's argument bytes and the dwords the
// arguments stage. The op's FrameLo and FrameHi bound the frame slots it
// reads, off its BP, and Size is the ENTER's frame.
struct TNativeStub {
  uint8_t ResultKind = 0;
  bool Words = false;  // every argument a LOADDATA of 4 bytes
  uint32_t NativeSlot = 0, ReturnBytes = 0, StagedDwords = 0;
  uint32_t FirstArg = 0, ArgCount = 0;
  const TNativeArg* Args = nullptr;
  bool Var = false;  // an argument staged by LOADVAR (a VAR's address)
};

// A part of an fhCallPushes sequence: first the integer operations that
// compute arguments (Op, an fhStaticIntOp whose result's place the
// sequence pushes), then its pushes of places (Place,
// never a VAR), then those of VARs (Place a Var operand), each written At
// bytes off the SP before the sequence; then the callee's copies in their
// order, each of Size bytes into its frame To bytes off its BP, from the
// value of the push whose slot lies At bytes off that BP. A copy whose
// source the sequence settles (Fixed: that push's Place, never a VAR, and
// for a code place within the code) reads Place; any other reads the
// address in its slot and checks it as its own instruction does.
struct TFusedOp;
struct TClosedCall;
struct TCallPart {
  TFusedOperand Place;
  bool Fixed = false;
  bool Str = false;  // a string value parameter's copy: its handle shared
  int32_t At = 0, To = 0;
  uint32_t Size = 0;
  union {
    const TFusedOp* Op = nullptr;  // an integer operation computing an argument
    // The part after the copies (the frame bytes no copy writes): the
    // callee's proof that the sequence settles (TFusedOp::Known), else null.
    const TClosedCall* Known;
  };
};

struct TNativeCall;

// What an fhResultDblOp knows beyond its own operands. The code after the
// call: DBL2EXT T (the result widened); then either OP To with the other
// operand's address pushed before the call (the result on the right), or
// PUSH O [; DBL2EXT W] then OP To (on the left); then EXT2DBL Narrow;
// ASSIGN 8. The sequence's L and R are the places the operation reads (T
// on the result's side), its D the ASSIGN's place; Result is the result's
// place, Other the pushed O (read as a double where Widened, into R). The
// slots the call's pushes leave hold the addresses of Result, of L (when
// not Pushed) and of D. OpAt and NarrowAt are the operation's and the
// narrowing's positions, After the position after the ASSIGN and AfterPtr
// the sequence there.
struct TDoubleResult {
  TFusedOperand Result, Other, To, Narrow;
  uint8_t Op = 0;
  bool Pushed = false, Widened = false;
  uint32_t OpAt = 0, NarrowAt = 0, After = 0;
  const TFusedOp* AfterPtr = nullptr;
};

// What a LONGCALL into a native stub (fkLongCall) found when it last ran
// as one step: the run's slot of the stub's module, the stub's sequence
// there, and the native that the stub's slot named (Entry, its value). It
// holds for the run that found it while ModuleBindings stands; the stub's
// slot is read on every call and compared with Entry.
struct TNativeCallSite {
  uint64_t Generation = 0;
  const void* Runner = nullptr;
  const TFusedOp* Stub = nullptr;
  void (*Fn)(TNativeCall&) = nullptr;
  uint32_t Slot = 0, Entry = 0;
  // The SPs at the LONGCALL from MinSp to MaxSp at which the call's slots,
  // the stub's frame, the frame slots it reads and the bytes its RETURN
  // pops all lie within that run's stack (none where MaxSp < MinSp).
  int64_t MinSp = 0, MaxSp = -1;
};

// What the translation proved of the callee of a call into an ENTER
// (ClosedCallees): its translated code, every sequence its entry reaches,
// calls nothing, leaves its frame only by RETURNs of Bytes bytes, and
// stores only below its BP, into the data area and through the VAR
// parameters whose slots VarSlots names (bit k: the slot 12 + 4k bytes
// above BP, an argument's or the result's above them); its pushes keep
// below its BP. So where the call's pushes put into each of those slots a
// place at or above the SP they started at, or outside the stack, none of
// the saved slots, the arguments and the slots pushed before them changes
// between the call and its RETURN: the RETURN then goes back to Return
// (the sequence After there, null for none) with no look at what the
// stack saved, and a result step there finds its slots as the pushes
// left them. A call's TFusedOp::Closed points at one of these, which the
// RETURN uses only after sequences of pushes that settle all that (Known):
// its Go is After's entry that leaves the compares of its slots out where
// it is a result step (kKnownResults + its place in kKnownResultHandlers),
// else After's own handler, or kClosedNext where there is no After.
struct TClosedCall {
  uint32_t Return = 0, Bytes = 0;
  uint64_t VarSlots = 0;
  const TFusedOp* After = nullptr;
  uint8_t Go = 0;
};

struct TFusedOp {
  TFusedKind Kind;
  uint8_t Handler = 0;     // TFusedHandler, or the kind
  uint8_t Op = 0;          // the operation's or FOR's opcode
  bool HasDest = false;    // ends with ASSIGN to D
  // Which operands the sequence pushes (1 D, 2 L, 4 R), and how many;
  // for fhCallEnterCopy, the callee's copies that it makes (PushCount).
  uint8_t Pushed = 0, PushCount = 0;
  TFusedOperand D, L, R, T;
  uint32_t Size = 0;       // the ASSIGN's byte count
  uint32_t Next = 0;       // the position after the sequence
  uint32_t Return = 0;     // fkCallEnter: the position after the CALL, which it pushes
  // fkExpr: where the groups of steps whose places it may reach lie in
  // the translation's Reach (see TCodeTranslation::Bound), or with
  // kBindOne its own group, where it reaches no other.
  uint32_t Bind = 0;
  int64_t Target = 0;      // where IFTEST or FOR jumps (may lie outside the code)
  // 1 + the index of the sequence that starts at Next and at Target, 0 for
  // none, and the sequence itself (in the same translation).
  uint32_t NextOp = 0, TargetOp = 0;
  const TFusedOp* NextPtr = nullptr;
  const TFusedOp* TargetPtr = nullptr;
  // Set when the sequence pushes every operand it takes and each is a
  // frame, data or code place (no stack-relative address, no VAR): then
  // the run's checks come down to one range of the frame, from FrameLo to
  // FrameHi bytes off BP (FrameLo > FrameHi for no frame operand), and the
  // end of its data operands, DataEnd (0 for none); where DataEnd lies
  // beyond the data area the translation was made for, FrameHi is out of
  // any frame's reach, so that the frame check alone settles both. Pushes have these
  // ranges too: of their frame places and of the data their VARs read;
  // fhMoveVar of its source and of the slot its VAR reads. For
  // fhCallEnterCopy, FrameHi is the highest of its copies' FrameHi less
  // 12: how far above the SP before the call the copies' places reach.
  bool Static = false;
  // fkExpr: it has a PUSHVAR step, whose place the run finds, or a
  // PUSHDEFAULT (steps that only RunExprSteps runs).
  bool Dynamic = false;
  // fkExpr: its end (or, with none, its Next) leads on into other runs or
  // ENDFORs, straight or through JUMPs, which the step runner then makes
  // (RunExprSteps, LinkRuns); its FrameLo, FrameHi and Depth are then
  // those of all it may reach, off its own SP.
  bool Chains = false;
  // fhCallPushes: its call's callee is closed (TFusedOp::Closed), and it
  // settles what that proof asks of the call (ClosedCallees): the call's
  // RETURN then goes back as the call knows (TClosedCall), into a result
  // step at its return position that leaves out its slots' compares.
  bool Known = false;
  int32_t FrameLo = 0, FrameHi = 0;
  uint32_t DataEnd = 0;
  // fkExpr: the steps that run (in the translation's Steps, followed by
  // an xsEnd and the run's record; see TExprStep::Record), how deep its pushes
  // go below the SP it starts at, and where it leaves SP (both in bytes)
  // before the IFTEST, LOOPTEST or JUMP that ends it (Op, 0 for none;
  // Target where it jumps; Return its position; T the place IFTEST tests
  // or LOOPTEST counts by).
  uint32_t FirstStep = 0, StepCount = 0;
  int32_t Depth = 0, EndSp = 0;
  // fkExpr: its first step; fkNativeStub: the stub (FirstStep its index
  // in the translation's Stubs); fkLongCall: what it found when it last
  // ran (FirstStep its index in the translation's Sites). The loop indexes
  // the sequences by their size, a power of two while it is 128 bytes.
  union {
    const TExprStep* StepPtr = nullptr;
    const TNativeStub* Stub;
    TNativeCallSite* Site;
    const TCallPart* Parts;
    const TDoubleResult* Double;  // fhResultDblOp (FirstStep its index in the translation's Doubles)
    const TClosedCall* Closed;    // fkCallEnter whose callee is closed, else null
  };
  // fhCallPushes: its integer operations in Size, its pushes in
  // PushCount, of which Pushed are of VARs, and its copies in StepCount,
  // its parts from FirstStep on (in the translation's CallParts); Depth
  // the stack it needs, pushes, return slots and the callee's frame; Next
  // and NextPtr the call; Return and TargetPtr where its last copy goes
  // on; Dynamic when a copy checks its value's address or shares a string,
  // HasDest when one copies other than 4 bytes, Op opCopyParamStr when one
  // shares a string (TCallPart::Str) and every one reads a place the
  // sequence settles (Fixed), 0 otherwise.
  // fkLongCall: the used module's index in Size, its code position in
  // Target, the return position in Return; HasDest when the ASSIGN of
  // Depth bytes at Return is made in the same step (Next then past it).
  // fhCallPushes with kMinCachedPushes pushes of places or more: where its
  // words lie in the translation's PushWords (0 for none): the pushes'
  // address words as the stack holds them, in a whole number of 16-byte
  // blocks that end here, where the frame, data and code bases they were
  // made for follow (and a fourth word).
};
// The fewest pushes of places that an fhCallPushes keeps the words of:
// fewer are written faster one by one than looked up.
constexpr uint32_t kMinCachedPushes = 4;
static_assert(sizeof(TFusedOp) == 128);

// A step's operands bound to the memory of a run (see
// TCodeTranslation::Bound): in one entry the places' bytes, each at its
// operand's offset in the step (TExprStep::L to D), in the other their
// addresses there. The address entry of a PUSHVAR step also lists the
// steps after it that take its place (from its start, their count at
// kBoundCountAt: kBoundUsers of them at most, or kBoundWalk where the
// steps up to its run's end are looked through); its bytes entry holds
// the place it bound last and its address (from its start, kBoundLastSet
// telling that there is one).
struct alignas(64) TBoundStep {
  uint8_t Bytes[64];
};
static_assert(sizeof(TBoundStep) == sizeof(TExprStep));
constexpr int kBoundUsers = 8;
constexpr uint8_t kBoundWalk = 0xFF;
constexpr int kBoundCountAt = 48;
constexpr int kBoundLastSet = 12;
constexpr uint32_t kBindOne = uint32_t{1} << 31;
constexpr uint32_t kBoundSpread = 64;
// What a group of steps was bound for: the view of a runner's module slot
// (its data area, its code and their regions; 0 for none yet) and the
// frame's bytes in that runner's stack.
struct TBindKey {
  uint64_t View = 0;
  const uint8_t* Frame = nullptr;
};
// For a run's whole reach (TCodeTranslation::ReachKeys): the key all its
// groups had, with the number of binds the translation had made then.
struct TReachKey : TBindKey {
  uint64_t Binds = 0;
};
// A group of steps bound together: a run's steps with its end, or the
// step of an ENDFOR's pass.
struct TBindGroup {
  uint32_t First = 0, Count = 0;
};

// A number no translation made before in this process has (from 1 up).
uint64_t NextTranslationSerial();

struct TCodeTranslation {
  // Its sequences point into Ops: not copied.
  TCodeTranslation() = default;
  TCodeTranslation(const TCodeTranslation&) = delete;
  TCodeTranslation& operator=(const TCodeTranslation&) = delete;
  // The code it was made from, and its module's code version then.
  std::vector<uint8_t> Source;
  uint64_t Version = 0;
  // Its own number (NextTranslationSerial), by which runners keep what
  // they made of its steps.
  const uint64_t Serial = NextTranslationSerial();
  // The size of the data area it was made for: a sequence with a data
  // place beyond it never runs as one step (its FrameHi is out of reach).
  uint32_t DataSize = 0;
  // Runs that use it (scripts run on one thread), and whether its module
  // has let go of it: a parked translation lives until its last run ends.
  mutable int Users = 0;
  mutable bool Parked = false;
  // Per code position, 1 + the index in Ops of the sequence starting
  // there, 0 for none; empty when the code is too large to translate.
  std::vector<uint32_t> At;
  std::vector<TFusedOp> Ops;
  std::vector<TExprStep> Steps;
  std::vector<TNativeArg> Args;
  std::vector<TNativeStub> Stubs;
  std::vector<TCallPart> CallParts;
  std::vector<TDoubleResult> Doubles;
  std::vector<TClosedCall> ClosedCalls;
  // One per fkLongCall, which the runs fill.
  mutable std::vector<TNativeCallSite> Sites;
  // The address words that an fhCallPushes with kMinCachedPushes pushes
  // of places or more wrote last, with what they were made from (see
  // TFusedOp::Bind), which the runs fill.
  mutable std::vector<uint32_t> PushWords;
  // The steps' operands bound to the places of the run that last ran
  // them (a place's bytes in BoundAt, its address in BoundAddr, at the
  // step's own index), by groups, each with the bases it was bound for:
  // the step runner takes an operand's place with one load, where its
  // kind's base would cost a second load first. A run binds the groups it
  // may reach (Reach from TFusedOp::Bind: their count, then the groups)
  // again where its bases differ (BindRun). AtDelta and AddrDelta lead
  // from a step's operand to its entries.
  mutable std::vector<TBoundStep> BoundAt, BoundAddr;
  // Where the steps' entries start in BoundAt and BoundAddr: so placed
  // that a step and its two entries, which its case reads together, lie
  // apart in the offsets within a 4 KiB page (kBoundSpread), away from one
  // another's cache sets.
  uint32_t AtFirst = 0, AddrFirst = 0;
  std::vector<TBindGroup> Groups;
  mutable std::vector<TBindKey> Keys;
  std::vector<uint32_t> Reach;
  // By a reach's start in Reach, the key its groups all had when a run
  // last found them so; Binds counts the groups BindGroup bound (from 1).
  mutable std::vector<TReachKey> ReachKeys;
  mutable uint64_t Binds = 1;
  uintptr_t AtDelta = 0, AddrDelta = 0;
};

// Sets up the bound entries of the translation's steps, their groups and
// each run's reach (from the reach LinkRuns found, in Reach as noted
// there); the last step of TranslateCode.
void PrepareBinding(TCodeTranslation& T);

// Binds the group G of T's steps to the places whose bases by operand
// kind are Bytes and Addr, in the module slot's view View.
void BindGroup(const TCodeTranslation& T, uint32_t G, uint8_t* const* Bytes, const uint32_t* Addr, uint64_t View);

// The string comparisons with a constant (string_test_translation.cpp):
// PUSH V; PUSHSTR n, C, x; <string relation> B; FREESTR C [; IFTEST s],
// the same with the constant first (PUSHSTR; PUSH V), or from the
// PUSHSTR on with V's address pushed before: fhStrTest at its first
// instruction, which compares V's text with the constant's bytes in the
// code and leaves the pool as the constant made and released leaves it.
// Such a step has the variable as L (a frame or data place, a VAR's place,
// or Stack where its address stands on the stack), the constant's place
// as T, the relation's result place as D, the relation in Op, the
// PUSHSTR's count in Size and its text's position in Target; Pushed
// holds kStrConstFirst where the constant is the left operand and
// kStrPushesVar where the step pushes V, kStrWideConst where the count is
// at most 16 and 16 bytes of code stand from the text on (an fkPushStr's
// Pushed holds it so too; such a text is read as two words, see
// ShortConstLength); EndSp is 0 where its IFTEST ends it (Return where
// that jumps, TargetPtr the sequence there) and -4 where the result's
// address stays pushed. Runs last, on the finished sequences.
constexpr uint8_t kStrConstFirst = 1, kStrPushesVar = 2, kStrWideConst = 4;
void MarkStringTests(TCodeTranslation& T);

// Code larger than this runs without fused sequences.
constexpr uint32_t kMaxTranslatedCode = uint32_t{1} << 22;

std::shared_ptr<const TCodeTranslation> TranslateCode(const std::vector<uint8_t>& Code, uint64_t Version = 0,
                                                      uint32_t DataSize = 0);

// Keeps a translation that runs still use once its module has a new one;
// the last run to let go of it frees it.
void ParkTranslation(std::shared_ptr<const TCodeTranslation> Translation);
void DropParkedTranslation(const TCodeTranslation* Translation);
inline void ReleaseTranslation(const TCodeTranslation* Translation) {
  if (--Translation->Users > 0 || !Translation->Parked) return;
  DropParkedTranslation(Translation);
}

}  // namespace zefa
