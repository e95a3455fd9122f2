// Currency steps of the translated runs: which of the step runner's cases
// runs each (one per operation, so that a step makes no choice of its
// own), and the ASSIGN 8 that a currency result's step takes with it.
#include "script/code_translation.h"
#include "script/opcodes.h"

namespace zefa {

int CurrencyCase(const TExprStep& E) {
  const uint8_t run = LoudRun(E.Run);
  const int quiet = E.Run >= kQuietRuns ? 1 : 0;
  switch (run) {
    case xsCur:
      if (E.Op < opAddCur || E.Op > opDivCur) return -1;
      return kCaseCurrency + (E.Size == 8 ? 8 : 0) + 4 * quiet + (E.Op - opAddCur);
    case xsCmp:
      // Comparisons of currency values: the fourth group of six.
      if ((E.Op - opEqBol) / 6 != 3) return -1;
      return kCaseCurrency + 16 + quiet;
    case xsAssign: return E.Size == 8 ? kCaseCurrency + 18 : -1;
    case xsIntToCur: return E.Size == 8 && E.Op == opInt2Cur ? kCaseCurrency + 19 + quiet : -1;
    case xsExtToCur: return E.Size == 8 && E.Op == opExt2Cur ? kCaseCurrency + 21 + quiet : -1;
    case xsCurCompound:
      if (E.Op < opAddCurAssign || E.Op > opDivCurAssign) return -1;
      return kCaseCurrency + 23 + (E.Op - opAddCurAssign);
    default: return -1;
  }
}

bool JoinCurrencyStore(TExprStep& E, const TExprStep& Next) {
  const uint8_t run = LoudRun(E.Run);
  if (run != xsCur && E.Op != opInt2Cur && E.Op != opExt2Cur) return false;
  if (Next.Run != xsAssign || Next.Size != 8 || Next.L.Kind != E.T.Kind || Next.L.Offset != E.T.Offset) return false;
  E.D = Next.T;
  E.Size = 8;
  return true;
}

}  // namespace zefa
