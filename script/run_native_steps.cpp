// A native function's call that the step runner makes as it goes from the
// run that pushed its arguments to the run after the ASSIGN of its result
// (a kCaseNativeCall step): the LONGCALL, the stub's frame, the staging of
// its arguments, the native, the RETURN and the ASSIGN, as L_FusedLongCall
// makes them, with no way back into the loop between the runs.
#include "script/cpu_module.h"
#include "script/natives.h"
#include "script/runner_internal.h"

namespace zefa {

using namespace vmrun;

int TZCPURunner::CallNativeInRuns(const TExprStep& E, uint8_t* S0, TPlaceBases& Bases) {
  const TCodeTranslation& t = *Bases.Translation;
  const TFusedOp& f = t.Ops[t.At[E.At] - 1];
  uint8_t* const ss = ss_;
  const int64_t sp = S0 - ss;
  const auto bp = static_cast<int64_t>(Bases.Addr[TFusedOperand::Frame] & (kMaxRegionSize - 1));
  const TRegion* const regs = regs_;
  if (!f.HasDest || sp < 8 || Bases.Staged != 0) return 0;
  TNativeCallSite& site = *f.Site;
  if (site.Generation != ModuleBindings.load(std::memory_order_relaxed) || site.Runner != this) return 0;
  const TModSlot& ms = mods_[site.Slot];
  const TFusedOp& n = *site.Stub;
  const TNativeStub& st = *n.Stub;
  // The RETURN and the ASSIGN bring the SP where the step runner's next
  // run starts; a stub that pops other bytes goes through the loop, and
  // so does a call within the ASSIGN's 8 bytes of the site's highest SP.
  const int64_t nbp = sp - 12;
  if (st.Var || int64_t{st.ReturnBytes} + 8 != E.Sp || sp < site.MinSp || sp + 8 > site.MaxSp ||
      int64_t{st.StagedDwords} > kStageDwords)
    return 0;
  const uint32_t entry = Load<uint32_t>(ms.Code + st.NativeSlot);
  if (entry != site.Entry || !site.Fn) return 0;
  // The native writes its result's place alone (no VAR arguments, st.Var):
  // where that place lies in the three slots the RETURN reads, the loop
  // makes it.
  uint8_t* to = nullptr;
  const uint32_t dest = n.HasDest ? Load<uint32_t>(ss + nbp + n.D.Offset) : 0;
  if (n.HasDest) {
    if (st.ResultKind == tkCpx) return 0;
    to = MemAbove(regs, dest, 1, true, 0);
    if (!to || (to < ss + nbp + 12 && to + kExtendedSize > ss + nbp)) return 0;
  }
  const TZefaNativeAdapter fn = site.Fn;
  Store(ss + sp - 4, cur_ + 1);
  Store(ss + sp - 8, f.Return);
  Store(ss + nbp, static_cast<uint32_t>(bp));
  ZeroBytes(ss + nbp - n.Size, n.Size);
  // The arguments in the order LOADDATA stages them (see L_FusedLongCall).
  int count = 0;
  if (st.Words) {
    // Every argument a 4-byte value (an integer, a string, an object).
    for (const TNativeArg *a = st.Args, *end = a + st.ArgCount; a != end; ++a) {
      const uint8_t* const p = MemAbove(regs, Load<uint32_t>(ss + nbp + a->Offset), 4, false, 0);
      if (!p) return 0;
      stage_[count++] = Load<uint32_t>(p);
    }
  }
  for (const TNativeArg *a = st.Args, *end = a + (st.Words ? 0 : st.ArgCount); a != end; ++a) {
    const uint32_t v = Load<uint32_t>(ss + nbp + a->Offset);
    const uint8_t* const p = MemAbove(regs, v, a->Len, false, 0);
    if (!p) return 0;
    StageBytes(p, a->Len, stage_, count);
  }
  // An integer result's place, written here: the ASSIGN reads it again
  // without a look at its address where it takes at most its 4 bytes.
  const uint8_t* stored = nullptr;
  if (n.HasDest && (st.ResultKind == tkInt || st.ResultKind == tkPtr)) {
    const int32_t v = CallIntNative(fn, count);
    uint8_t* const p = RegionMem(regs, dest, 4, true);
    Store(p, v);
    stored = p;
  } else {
    CallNative(fn, st.ResultKind, n.HasDest, dest, count);
  }
  // The RETURN: the three slots hold what was stored above (the native
  // wrote nothing else of the stack), so it comes back to the ASSIGN.
  const int64_t back = nbp + 12 + st.ReturnBytes;
  const auto len = static_cast<uint32_t>(f.Depth);
  const uint32_t source = Load<uint32_t>(ss + back);
  const uint8_t* const from =
      stored && source == dest && len <= 4 ? stored : MemAbove(regs, source, len, false, 0);
  uint8_t* const into = MemAbove(regs, Load<uint32_t>(ss + back + 4), len, true, 0);
  if (!from || !into) {
    Bases.S0 = ss + back;
    Bases.Pos = f.Return;
    return 2;
  }
  CopyBytes(into, from, len);
  return 1;
}

}  // namespace zefa
