// DOUBLE statements and tests of the translated runs: which of them the
// step runner makes from their widening step as one (kCaseDouble). The
// compiler widens a double (DBL2EXT), operates on the extended value and
// narrows the result (EXT2DBL, with the ASSIGN 8 of it), or widens one or
// two doubles for an extended comparison that an IFTEST tests; the x87
// chain of the run's layout already tells which operands take the widened
// value (TChainFlags), and the case makes those steps in their order with
// no choice of its own.
#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/translation_passes.h"

namespace zefa {

namespace {

bool IsWidening(const TExprStep& E) { return E.Kind == esConv && E.Op == opDbl2Ext; }

// A push of a place the case stores as the push's own case does (no VAR,
// no PUSHDEFAULT).
bool PlainPush(const TExprStep& E) {
  const uint8_t run = LoudRun(E.Run);
  return E.Kind == esPush && (run == xsPush || run == xsPush2 || run == xsPush3);
}

bool SamePlace(const TFusedOperand& A, const TFusedOperand& B) { return A.Kind == B.Kind && A.Offset == B.Offset; }

}  // namespace

void MarkDoubleSteps(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  for (const TFusedOp& f : T.Ops) {
    if (f.Kind != fkExpr) continue;
    const size_t first = f.FirstStep, end = first + f.StepCount;
    // The case a widening at I takes as the head of its chain, or -1.
    const auto headCase = [&](size_t I) -> int {
      const TExprStep& w = T.Steps[I];
      if (!IsWidening(w) || w.Chain != kChainHead || w.Handler != cases[w.Run]) return -1;
      size_t j = I + 1;
      while (j < end && PlainPush(T.Steps[j])) ++j;
      if (j >= end) return -1;
      const TExprStep& n = T.Steps[j];
      // The widened value on one side (each operand has its own widening).
      const int side = n.Chain & (kChainLQ | kChainRQ);
      if (side != kChainLQ && side != kChainRQ) return -1;
      if (n.Kind == esExt && n.Op >= opAddExt && n.Op <= opDivExt && LoudRun(n.Run) == xsExtThen &&
          (n.Chain & kChainThen) && !(n.Chain & kChainSet) && j + 1 < end) {
        const TExprStep& c = T.Steps[j + 1];
        if (c.Kind != esConv || c.Op != opExt2Dbl || c.Chain != kChainLQ || c.Handler != cases[c.Run]) return -1;
        return kCaseDouble + 2 * (n.Op - opAddExt) + side - 1;
      }
      // The comparison made with its IFTEST (LinkRuns), the run's last step.
      if (n.Kind == esCmp && LoudRun(n.Run) == xsCmpExt && j + 1 == end && n.Size <= relGE &&
          n.Handler == cases[kCaseExtIf + n.Size])
        return kCaseDoubleIf + 6 * (side - 1) + static_cast<int>(n.Size);
      return -1;
    };
    const auto give = [&](size_t I, int C) { T.Steps[I].Handler = cases[C]; };
    for (size_t i = first; i < end; ++i) {
      TExprStep& e = T.Steps[i];
      if (const int c = headCase(i); c >= 0) {
        give(i, c);
        continue;
      }
      // A widening whose value the comparison of a widened double that
      // follows takes as its other operand.
      if (!IsWidening(e) || e.Chain != 0 || e.Handler != cases[e.Run]) continue;
      size_t j = i + 1;
      while (j < end && PlainPush(T.Steps[j])) ++j;
      if (j >= end) continue;
      const int c = headCase(j);
      if (c < kCaseDoubleIf || c >= kCaseDoubleIfPair) continue;
      size_t k = j + 1;
      while (PlainPush(T.Steps[k])) ++k;
      const TExprStep& n = T.Steps[k];
      const TFusedOperand& other = c < kCaseDoubleIf + 6 ? n.R : n.L;
      if (!SamePlace(other, e.T) || SamePlace(e.T, T.Steps[j].T)) continue;
      give(i, kCaseDoubleIfPair + (c - kCaseDoubleIf));
      T.Steps[j].Handler = cases[c];
      i = j;
    }
  }
}

}  // namespace zefa
