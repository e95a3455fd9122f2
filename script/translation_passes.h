// The passes TranslateCode (code_translation.cpp) runs over a module's
// sequences after finding them, each defined in the file its comment names
// or in the translation file of its kind: laying out runs, linking them
// into one another, joining calls with their pushes and results, and the
// marks of the steps that the loop runs in longer strides (held passes,
// DOUBLE and integer joins, VAR assignments); and the ranges of places
// that such a pass notes for a sequence's frame check.

#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "script/code_translation.h"
#include "script/runner.h"

namespace zefa {

// The frame and data ranges of a sequence's places, noted one by one; a
// place of another kind, or a data or code place out of its area, fails.
struct TPlaceRanges {
  int64_t Lo = int64_t{1} << 30, Hi = -(int64_t{1} << 30), DataEnd = 0;
  int64_t CodeSize = 0;

  bool Note(TFusedOperand::TKind K, int32_t Off, uint32_t Len, bool Write) {
    const int64_t end = int64_t{Off} + Len;
    switch (K) {
      case TFusedOperand::Frame:
        Lo = std::min<int64_t>(Lo, Off);
        Hi = std::max<int64_t>(Hi, end);
        return true;
      case TFusedOperand::Data:
        if (Off < 0) return false;
        DataEnd = std::max<int64_t>(DataEnd, end);
        return true;
      case TFusedOperand::Code: return !Write && Off >= 0 && end <= CodeSize;
      default: return false;
    }
  }

  // Sets F's ranges (a data place beyond the area: the frame bound that no
  // run meets), false where they lie out of any region's reach.
  bool Set(TFusedOp& F, uint32_t DataSize) const {
    if (DataEnd > kMaxRegionSize || Lo < -int64_t{kMaxRegionSize} || Hi > int64_t{kMaxRegionSize}) return false;
    F.FrameLo = static_cast<int32_t>(Lo);
    F.FrameHi = static_cast<int32_t>(Hi);
    F.DataEnd = static_cast<uint32_t>(DataEnd);
    if (F.DataEnd > DataSize) F.FrameHi = std::numeric_limits<int32_t>::max();
    return true;
  }
};

// Lays out the steps of the run F, as the code has them (with their
// operands; run_layout.cpp), after the others in Steps: F's steps, their
// count and whether it is dynamic.
void LayOutRun(std::vector<TExprStep>& Run, TFusedOp& F, std::vector<TExprStep>& Steps);

// Adds the runs in Shorts (found at the positions ShortAt, their steps
// not laid out), which no sequence would take alone (a statement of one
// operation or ASSIGN, a test with its IFTEST), where each lies on a loop
// whose every statement and jump the step runner makes
// (region_translation.cpp): its passes then never leave the step runner.
// LayOut finds such a run at a position again with its steps, after the
// others in T.Steps. Made on the resolved sequences, before their handlers
// are chosen; resolves them again.
void AddLoopRuns(TCodeTranslation& T, std::vector<TFusedOp>& Shorts, const std::vector<int64_t>& ShortAt,
                 const std::function<void(int64_t At, TFusedOp& F)>& LayOut);

// Gives each run's end its control step and the places it leads to theirs,
// and marks the runs whose end leads on in the step runner (Chains), their
// checks then those of every run and FOR head it may reach, so that the
// step runner goes from one to the next with no check of its own
// (region_translation.cpp). Made once the handlers are chosen.
void LinkRuns(TCodeTranslation& T);

// Gives the first step of one or two pushes in a row that go straight on
// into a step of kJoinOne or kJoinTwo the case that makes both
// (kCaseJoined); made once the steps' handlers are chosen and the runs
// linked (LinkRuns).
void JoinPushes(TCodeTranslation& T);
// Gives each DOUBLE statement and test its kCaseDouble case where its
// steps are as that case makes them: made once the runs are linked and
// their pushes joined (LinkRuns, JoinPushes).
void MarkDoubleSteps(TCodeTranslation& T);
// Whether the loop runs an fkExpr run's Count steps itself (fhExprInline).
bool InlineSteps(const TExprStep* Steps, uint32_t Count);

// Makes each run of pushes that goes straight into a call into an ENTER,
// whose callee may copy its value parameters first (fhCallEnterCopy), one
// sequence with the call and its copies (fhCallPushes), in place of the
// pushes' own sequence; an integer operation on two static places that
// computes an argument among the pushes (fhStaticIntOp) joins it. The
// last step of TranslateCode, on its finished sequences.
void TranslateCallPushes(TCodeTranslation& T);

// Makes the call that a run of steps (fkExpr) computing its arguments
// leads into one sequence with the callee's copies of value parameters
// (fhCallPushes, with no pushes of its own), which only that run enters:
// each copy reads its value from the place the run left its address for,
// as the run settles it. Runs on the finished sequences, before their
// pointers are set.
void TranslateRunCalls(TCodeTranslation& T);

// Makes each plain run (fkExpr, not Chains) that leads into a call's
// fhCallPushes of no pushes an fhExprCall: the run's stack depth and frame
// range widened by that sequence's, taken at the SP where the run leaves
// it, so that the run's check settles both. The last step of
// TranslateCode, on its finished sequences.
void JoinRunCalls(TCodeTranslation& T);

// Proves for each call into an ENTER whether its callee is closed
// (TClosedCall) and points the call at what it proved (TFusedOp::Closed);
// marks the fhCallPushes that settle what that asks of their call
// (Known).
// Runs on the finished sequences, after their pointers are set
// (closed_call_translation.cpp).
void ClosedCallees(TCodeTranslation& T);

// Makes the ASSIGN straight after a LONGCALL into a native stub (a native
// function's result taken into its variable) part of the call's step
// (fkLongCall with HasDest), where it begins no sequence of its own. Runs
// on the finished sequences, after their pointers are set.
void JoinNativeResultAssigns(TCodeTranslation& T);
// Whether the LONGCALL F (fkLongCall) is followed by the ASSIGN of its
// result that its step makes (see JoinNativeResultAssigns): the ASSIGN's
// byte count in Len and the position after it (and the NOPs after it) in
// After.
bool NativeResultAssign(const TCodeTranslation& T, const TFusedOp& F, uint32_t& Len, uint32_t& After);
// Gives fhHeldBody to each static FOR loop's body that the held-value
// passes make (run_held_passes.cpp): runs joined by IFTESTs after extended
// comparisons, JUMPs and run ends that come back to the loop's ENDFOR pass
// by every path, with no other way out and no loop of their own, every step
// of a kind the passes make.
void MarkHeldBodies(TCodeTranslation& T);
// Gives the N ENDFOR pass steps Passes of such a body (csPassUp,
// csPassDown, csNextPassUp or csNextPassDown) their kCaseHeldPass case,
// which hands the pass to the loop where more than Left steps (and the
// pass's two) are left to its next check (held_pass_steps.cpp).
void MarkHeldPasses(TCodeTranslation& T, const TExprStep* const* Passes, int N, int64_t Left);
// Gives fhHeldBody to the head of each LOOP n TIMES loop whose body the
// held-value passes make (run_held_passes.cpp), and the ways into that
// head (the body's JUMPs back, and the run's end that goes on into it)
// their kCaseHeldJump cases, with Size the steps a pass of the body makes
// at most times kHeldMinPasses.
void MarkHeldLoops(TCodeTranslation& T);
// Gives fhStackPushIntAssign to each operation it takes,
// fhFreeStrReturn to each FREESTR straight into a RETURN(RES), and
// fhPushesLongCall or fhPushLongCall to pushes straight before a native's
// LONGCALL (result_translation.cpp). Runs on the finished sequences, after
// their pointers are set.
void MarkStackPushAssigns(TCodeTranslation& T);
// Makes an fhResultAssign or fhResultIfTest at each ASSIGN n and IFTEST
// straight after a call into an ENTER where no sequence starts, before the
// call sequences are made; KnowResultStep gives it the places that the
// call's slots hold there (R the result's, D the one above it, null
// where unknown), false where they do not fit; DropUnknownResults takes
// those without places out of the code's positions again
// (result_translation.cpp).
void AddCallResultSteps(TCodeTranslation& T);
bool KnowResultStep(const TCodeTranslation& T, TFusedOp& G, const TFusedOperand* R, const TFusedOperand* D);
void DropUnknownResults(TCodeTranslation& T);
// Makes G, a DBL2EXT of a function's result straight after its call
// (fhStackConv pushing nothing), an fhResultDblOp where the code after it is
// an extended operation taking the widened value and the narrowing of its
// result with its ASSIGN 8 (see TDoubleResult), with the places that the
// call's slots hold there: Slots[0] the result's, then the two above it
// (null where unknown). False where it does not fit
// (double_result_translation.cpp).
bool KnowDoubleResult(TCodeTranslation& T, TFusedOp& G, const TFusedOperand* const Slots[3]);
// Points each fhResultDblOp at its TDoubleResult and that at the sequence
// after it; made once the sequences are final.
void BindDoubleResults(TCodeTranslation& T);
// Gives fhVarExtAssign to each extended operation with its ASSIGN that
// pushes a VAR's place as D (var_assign_translation.cpp), with the frame
// and data ranges of its other places and of the VAR's slot in FrameLo,
// FrameHi and DataEnd. Runs last, on the finished sequences.
void MarkVarAssigns(TCodeTranslation& T);
// Gives fhVarDblAssign to each run that is one DOUBLE operation of two
// operands (each a DOUBLE place widened, or an extended place or
// constant), narrowed and assigned through a VAR's place, whose
// places lie within its run's frame and data ranges
// (var_assign_translation.cpp). Runs last, on the finished sequences.
void MarkVarDoubleAssigns(TCodeTranslation& T);
// Gives fhStaticIntOpTest and fhVarIntAssign, with the ranges of all their
// places (int_step_translation.cpp). Runs last, on the finished sequences.
void MarkIntStepJoins(TCodeTranslation& T);

}  // namespace zefa
